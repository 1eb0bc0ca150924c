/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "callgrinddotgenerator.h"
#include "callgrindxtree.h"
#include "filedata.h"
#include "fixtures.h"
#include "formatting.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

using namespace Massif;

namespace {

// Parsed view of the generator's DOT text: node labels keyed by node id, edges in file order, and
// edge labels keyed by "from to" with a single space.
struct Graph
{
    QHash<QString, QString> labels; // node id -> label
    QList<std::pair<QString, QString>> edges; // from, to
    QHash<QString, QString> edgeLabels; // "from to" -> label
};

// Reads the DOT text line by line and ignores any line that matches neither pattern, such as the
// header, rank lines or the closing brace; an edge without a label is still recorded, with an
// empty label text.
Graph readGraph(const QByteArray &dot)
{
    // The label capture accepts any character but a quote or backslash, or a backslash followed by
    // anything, so escapes are kept as written: a line break in a label shows up here as backslash
    // and "n", which is why later checks search for "\\n".
    static const QRegularExpression node(QStringLiteral("^\"([^\"]+)\" \\[shape=\\w+,label=\"((?:[^\"\\\\]|\\\\.)*)\""));
    static const QRegularExpression edge(QStringLiteral("^\"([^\"]+)\" -> \"([^\"]+)\"(?: \\[label = \"((?:[^\"\\\\]|\\\\.)*)\"\\])?;$"));
    Graph graph;
    for (const QString &line : QString::fromUtf8(dot).split(QLatin1Char('\n'))) {
        if (const QRegularExpressionMatch match = edge.match(line); match.hasMatch()) {
            graph.edges.append({match.captured(1), match.captured(2)});
            // A second edge between the same two nodes appends to the list but replaces the stored
            // label.
            graph.edgeLabels.insert(match.captured(1) + QLatin1Char(' ') + match.captured(2), match.captured(3));
        } else if (const QRegularExpressionMatch match = node.match(line); match.hasMatch()) {
            graph.labels.insert(match.captured(1), match.captured(2));
        }
    }
    return graph;
}

} // namespace

class CallgrindDotGeneratorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every row, so the generator and the expected texts built with
    // formatEventValue below share the same formatting settings.
    void initTestCase()
    {
        setFormattingOptions({});
    }

    // One row per event of each of the six fixtures (three tools, two modes), named like
    // "memcheck-full" followed by the event name; a fixture that fails to load fails the data step
    // itself.
    void graphOfEachEvent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("event");
        for (const char *tool : {"massif", "memcheck", "helgrind"}) {
            for (const char *mode : {"allocs", "full"}) {
                const QString file = QStringLiteral("xtree/%1-%2.kcg").arg(QLatin1String(tool), QLatin1String(mode));
                const auto data = loadFixture(file);
                QVERIFY2(data && data->callgrindXtree(), qPrintable(file));
                for (const XtreeEvent &event : data->callgrindXtree()->events) {
                    QTest::addRow("%s-%s %s", tool, mode, qPrintable(event.name)) << file << event.name;
                }
            }
        }
    }

    // Graphviz reads it, every edge joins drawn nodes, every cost is in the
    // event's unit, and the function on top holds the event's total.
    void graphOfEachEvent()
    {
        QFETCH(QString, file);
        QFETCH(QString, event);
        // The data step passes only the file name, so each row loads the fixture again.
        const auto data = loadFixture(file);
        const CallgrindXtree *xtree = data->callgrindXtree();
        const int index = xtree->eventIndex(event);
        const XtreeEvent &shown = xtree->events.at(index);
        CallgrindDotGenerator generator(xtree, index);
        const QByteArray dot = generator.generate();

        // The Graphviz check runs only when dot is on the path; the structure checks below run
        // either way.
        const QString dotProgram = QStandardPaths::findExecutable(QStringLiteral("dot"));
        if (!dotProgram.isEmpty()) {
            QTemporaryFile dotFile;
            QVERIFY(dotFile.open());
            dotFile.write(dot);
            dotFile.flush();
            QProcess process;
            // Plain output from dot begins with "graph " on success; any text on stderr, warnings
            // included, fails the row, and the wait gives up after 60 seconds.
            process.start(dotProgram, {QStringLiteral("-Tplain"), dotFile.fileName()});
            QVERIFY(process.waitForFinished(60000));
            const QByteArray errors = process.readAllStandardError();
            QVERIFY2(errors.isEmpty(), errors.constData());
            QCOMPARE(process.exitCode(), 0);
            QVERIFY(process.readAllStandardOutput().startsWith("graph "));
        }

        const Graph graph = readGraph(dot);
        // The event's own box is drawn even when the event has no cost at all.
        QVERIFY(graph.labels.contains(CallgrindDotGenerator::eventNodeId()));
        QStringList tops;
        // Every edge must join two drawn nodes; the nodes with an edge into the event box are the
        // top functions.
        for (const auto &[from, to] : graph.edges) {
            QVERIFY2(graph.labels.contains(from) && graph.labels.contains(to), qPrintable(from + QLatin1String(" -> ") + to));
            if (to == CallgrindDotGenerator::eventNodeId()) {
                tops.append(from);
            }
        }

        // A digit, an optional space, then a byte unit: block-counted events must never show such
        // a text.
        static const QRegularExpression byteUnit(QStringLiteral("\\d\\s?(B|KiB|MiB|GiB|bytes?)\\b"));
        // Cost texts are every edge label and every node label except the event box's.
        QStringList costTexts = graph.edgeLabels.values();
        for (auto it = graph.labels.cbegin(); it != graph.labels.cend(); ++it) {
            if (it.key() != CallgrindDotGenerator::eventNodeId()) {
                costTexts.append(it.value());
            }
        }
        for (const QString &text : std::as_const(costTexts)) {
            if (shown.unit == XtreeEvent::Unit::Blocks) {
                QVERIFY2(text.contains(QLatin1String("block")), qPrintable(text));
                QVERIFY2(!byteUnit.match(text).hasMatch(), qPrintable(text));
            }
            // "freed" must appear in every cost text of a freed event and in none of the others.
            QCOMPARE(text.contains(QLatin1String("freed")), shown.freed);
        }

        if (shown.total == 0) {
            // Nothing of the event to draw but its box.
            QCOMPARE(graph.labels.size(), 1);
            return;
        }
        // valgrind's programs start in main, which holds everything.
        QCOMPARE(tops.size(), 1);
        // For example a freed event gives the formatted total followed by " freed"; the top node
        // must show it after "inclusive: " and before an escaped line break.
        const QString total = formatEventValue(shown.total, shown.unit) + (shown.freed ? QLatin1String(" freed") : QLatin1String());
        QVERIFY2(graph.labels.value(tops.first()).contains(QLatin1String("inclusive: ") + total + QLatin1String("\\n")),
                 qPrintable(graph.labels.value(tops.first())));
        QVERIFY2(graph.labels.value(tops.first()).startsWith(QLatin1String("main\\n")), qPrintable(graph.labels.value(tops.first())));
        // The edge from the top function into the event box carries exactly the event's total,
        // with no other text.
        QCOMPARE(graph.edgeLabels.value(tops.first() + QLatin1Char(' ') + CallgrindDotGenerator::eventNodeId()), total);
        // The generator reports the single top function as its most expensive node.
        QCOMPARE(generator.mostExpensiveNodeId(), tops.first());
    }

    // A large file stays drawable: the costliest functions hanging from the
    // top are kept, and the graph says how many it left out.
    void keepsTheMostExpensive_data()
    {
        // 1000 is above the number of costly functions in the fixture, so that row draws them all.
        QTest::addColumn<int>("maximum");
        QTest::addRow("top only") << 1;
        QTest::addRow("two") << 2;
        QTest::addRow("all") << 1000;
    }

    void keepsTheMostExpensive()
    {
        QFETCH(int, maximum);
        const auto data = loadFixture(QStringLiteral("xtree/memcheck-full.kcg"));
        const CallgrindXtree *xtree = data->callgrindXtree();
        const int event = xtree->eventIndex(QStringLiteral("totB"));
        QList<int> costly;
        // Only functions with a positive inclusive cost for the event count as candidates to draw.
        for (int i = 0; i < xtree->functions.size(); ++i) {
            if (xtree->functions.at(i).inclusive.at(event) > 0) {
                costly.append(i);
            }
        }
        // More than two, so the rows with 1 and 2 both leave some out.
        QVERIFY(costly.size() > 2);
        CallgrindDotGenerator generator(xtree, event);
        generator.setMaximumNodes(maximum);
        const Graph graph = readGraph(generator.generate());
        // For example maximum 2 with 5 costly functions gives 2 drawn and 3 left out.
        const int drawn = std::min<int>(maximum, costly.size());
        QCOMPARE(generator.leftOutNodes(), costly.size() - drawn);
        QCOMPARE(graph.labels.contains(QStringLiteral("left-out")), drawn < costly.size());
        // The event box, each drawn function, and the left-out note when anything was left out.
        QCOMPARE(graph.labels.size(), 1 + drawn + (drawn < costly.size() ? 1 : 0));
        // The kept ones are the most expensive, and each below a kept caller or the event.
        quint64 cheapestKept = std::numeric_limits<quint64>::max();
        quint64 costliestLeft = 0;
        for (const int function : std::as_const(costly)) {
            const quint64 cost = xtree->functions.at(function).inclusive.at(event);
            if (graph.labels.contains(CallgrindDotGenerator::functionNodeId(function))) {
                cheapestKept = std::min(cheapestKept, cost);
            } else {
                costliestLeft = std::max(costliestLeft, cost);
            }
        }
        // No left-out function may cost more than the cheapest kept one.
        QVERIFY(cheapestKept >= costliestLeft);
        // Walks edges backwards from the event box; repeating the pass as many times as there are
        // nodes reaches chains of any length whatever the edge order.
        QStringList reached {CallgrindDotGenerator::eventNodeId()};
        for (int round = 0; round < graph.labels.size(); ++round) {
            for (const auto &[from, to] : graph.edges) {
                if (reached.contains(to) && !reached.contains(from)) {
                    reached.append(from);
                }
            }
        }
        // Every drawn function reaches the event box, and the left-out note has no path to it.
        QCOMPARE(reached.size(), 1 + drawn);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(CallgrindDotGeneratorTest)

#include "callgrinddotgeneratortest.moc"
