/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "filedata.h"
#include "fixtures.h"
#include "flamegraphexport.h"
#include "foldedstacks.h"
#include "formatting.h"
#include "report.h"
#include "reportwriter.h"
#include "snapshotitem.h"

#include <QBuffer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>

using namespace Massif;

namespace {

// Checks how a report built from valgrind xtree files, in massif or callgrind form, presents each
// event in JSON, plain text, Markdown and flame-graph SVG. eventsOfText reads event names, titles
// and totals straight from the fixture text with regular expressions, apart from the parser, and
// its results are the expected values. Each data function lists fixtures under the xtree directory
// and the events to check. The matching test loads the fixture, builds a Report through
// optionsFor, renders it with a ReportWriter or flameGraphSvg and inspects the output. A plain
// massif run must give a null xtree and real peak and last snapshots.
struct EventText
{
    QString name;
    QString title;
    quint64 total = 0;
};

// The events and totals as the file writes them, read apart from the parser:
// massif's form names them in its roots, callgrind's in "event:" and "totals:" lines.
QList<EventText> eventsOfText(const QString &path)
{
    QFile file(path);
    // An unreadable file gives an empty list, so the callers' size comparisons fail rather than
    // index past the end.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QString text = QString::fromUtf8(file.readAll());
    QList<EventText> events;
    // Captures come out as total, name, title and are stored reordered: a line "n2: 4096 curB :
    // Current bytes" becomes name curB, title "Current bytes", total 4096.
    static const QRegularExpression root(QStringLiteral("^n\\d+: (\\d+) (\\w+) : (.*)$"), QRegularExpression::MultilineOption);
    for (auto it = root.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        events.append({match.captured(2), match.captured(3), match.captured(1).toULongLong()});
    }
    // The callgrind form's event lines carry no number, so the total starts at 0 and is filled
    // from the totals line below.
    static const QRegularExpression event(QStringLiteral("^event: (\\w+) : (.*)$"), QRegularExpression::MultilineOption);
    for (auto it = event.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        events.append({match.captured(1), match.captured(2), 0});
    }
    static const QRegularExpression totals(QStringLiteral("^totals: (.*)$"), QRegularExpression::MultilineOption);
    // Only the first totals line is read, and its values are assigned to events by position.
    const QStringList values = totals.match(text).captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Bounded by both sizes. A massif-form file with no totals line splits to an empty list, so
    // the totals taken from its roots stay as they are.
    for (qsizetype i = 0; i < values.size() && i < events.size(); ++i) {
        events[i].total = values.at(i).toULongLong();
    }
    return events;
}

QJsonObject jsonOf(const Report &report)
{
    // The JSON writer's bytes are parsed back. Output that is not a JSON object gives an empty
    // object, so every later value check fails.
    return QJsonDocument::fromJson(ReportWriter::create(ReportWriter::Json)->write(report)).object();
}

ReportOptions optionsFor(const QString &event)
{
    ReportOptions options;
    options.event = event;
    // The site-sum check in eventsInJson adds up every listed row, so topSites is set far above
    // the row counts these fixtures are expected to have.
    options.topSites = 1000;
    return options;
}

} // namespace

class XtreeReportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void eventsInJson_data();
    void eventsInJson();
    void unitsInEveryFormat_data();
    void unitsInEveryFormat();
    void flameGraphUnits_data();
    void flameGraphUnits();
    void massifRunHasNoXtree();
};

void XtreeReportTest::eventsInJson_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("event");
    const QString dir = fixturePath(QStringLiteral("xtree"));
    const QStringList names = QDir(dir).entryList(QDir::Files, QDir::Name);
    // The fixture count is pinned, so adding or removing a file under xtree fails here until the
    // expected rows are reconsidered.
    QCOMPARE(names.size(), 12);
    for (const QString &name : names) {
        // Every file is run once with a byte event and once with a block event: 12 files times 2
        // gives 24 rows, plus the two freed-block rows below.
        for (const char *event : {"curB", "curBk"}) {
            QTest::addRow("%s %s", qPrintable(name), event) << dir + QLatin1Char('/') + name << QString::fromLatin1(event);
        }
    }
    // A freed-block event is checked only on full fixtures, the ones that carry six events.
    QTest::newRow("freed blocks") << dir + QStringLiteral("/helgrind-full.ms") << QStringLiteral("totFdBk");
    QTest::newRow("freed blocks, callgrind form") << dir + QStringLiteral("/helgrind-full.kcg") << QStringLiteral("totFdBk");
}

void XtreeReportTest::eventsInJson()
{
    QFETCH(QString, path);
    QFETCH(QString, event);
    // loadFixture takes a path relative to the fixture root, so the absolute path from the data
    // row is made relative first.
    const std::unique_ptr<FileData> data = loadFixture(QDir(fixturePath(QString())).relativeFilePath(path));
    QVERIFY(data);
    const bool callgrindForm = path.endsWith(QLatin1String(".kcg"));
    const QJsonObject json = jsonOf(Report::build(*data, path, optionsFor(event)));
    // An xtree report has no snapshot timeline, so peak and last must be JSON null.
    QVERIFY(json.value(QStringLiteral("peak")).isNull());
    QVERIFY(json.value(QStringLiteral("last")).isNull());

    const QJsonObject xtree = json.value(QStringLiteral("xtree")).toObject();
    QCOMPARE(xtree.value(QStringLiteral("form")).toString(), callgrindForm ? QStringLiteral("callgrind") : QStringLiteral("massif"));
    QCOMPARE(xtree.value(QStringLiteral("event")).toString(), event);
    const QJsonArray events = xtree.value(QStringLiteral("events")).toArray();
    const QList<EventText> expected = eventsOfText(path);
    QCOMPARE(events.size(), expected.size());
    QCOMPARE(events.size(), path.contains(QLatin1String("-full")) ? 6 : 2);
    QHash<QString, QString> units;
    QHash<QString, qint64> totals;
    for (qsizetype i = 0; i < events.size(); ++i) {
        const QJsonObject object = events.at(i).toObject();
        QCOMPARE(object.value(QStringLiteral("name")).toString(), expected.at(i).name);
        QCOMPARE(object.value(QStringLiteral("title")).toString(), expected.at(i).title);
        QCOMPARE(object.value(QStringLiteral("total")).toInteger(), qint64(expected.at(i).total));
        // The unit follows the name suffix: curBk ends in "Bk" and expects "blocks", while curB
        // expects "bytes".
        const bool blocks = expected.at(i).name.endsWith(QLatin1String("Bk"));
        QCOMPARE(object.value(QStringLiteral("unit")).toString(), blocks ? QStringLiteral("blocks") : QStringLiteral("bytes"));
        // The freed flag must match whether the title mentions "Freed".
        QCOMPARE(object.value(QStringLiteral("freed")).toBool(), expected.at(i).title.contains(QLatin1String("Freed")));
        units.insert(expected.at(i).name, object.value(QStringLiteral("unit")).toString());
        totals.insert(expected.at(i).name, qint64(expected.at(i).total));
    }

    // Every site or every function's self value, added up, is the event's total.
    const QString rows = callgrindForm ? QStringLiteral("functions") : QStringLiteral("sites");
    // Massif-form rows are sites keyed by "values"; callgrind-form rows are functions keyed by
    // "self".
    const QString values = callgrindForm ? QStringLiteral("self") : QStringLiteral("values");
    QHash<QString, qint64> sums;
    // Starting at the largest qint64 lets the first row pass the ranking check whatever its value.
    qint64 previous = std::numeric_limits<qint64>::max();
    const QJsonArray list = xtree.value(rows).toArray();
    QVERIFY(!list.isEmpty());
    for (const QJsonValue &row : list) {
        const QJsonObject byEvent = row.toObject().value(values).toObject();
        // Each row must hold a value for every event, not only the chosen one.
        QCOMPARE(byEvent.size(), events.size());
        for (auto it = byEvent.constBegin(); it != byEvent.constEnd(); ++it) {
            sums[it.key()] += it.value().toInteger();
        }
        // Ranked by the chosen event, most first.
        const qint64 rank = row.toObject().value(callgrindForm ? QStringLiteral("inclusive") : values).toObject().value(event).toInteger();
        // Equal neighbours pass, so ties may appear in any order.
        QVERIFY(rank <= previous);
        previous = rank;
    }
    // QHash equality also compares keys, so an event name absent from every row or unknown to the
    // file fails here.
    QCOMPARE(sums, totals);

    const QJsonValue tree = json.value(QStringLiteral("tree"));
    if (callgrindForm) {
        // Only the massif form yields a tree; for callgrind files the JSON tree is null and the
        // test ends.
        QVERIFY(tree.isNull());
        return;
    }
    // The tree is the chosen event's, in its unit; its folded stacks add up to the event's total.
    QCOMPARE(tree.toObject().value(QStringLiteral("unit")).toString(), units.value(event));
    // The root's amount sits under the key "bytes" even when the chosen event counts blocks.
    QCOMPARE(tree.toObject().value(QStringLiteral("root")).toObject().value(QStringLiteral("bytes")).toInteger(), totals.value(event));
    const SnapshotItem *snapshot = Report::chooseSnapshot(*data, optionsFor(event));
    QVERIFY(snapshot);
    QBuffer folded;
    folded.open(QIODevice::WriteOnly);
    QVERIFY(writeFoldedStacks(*snapshot, &folded));
    // The folded output names the event in a header of the form "curBk : ...".
    QVERIFY(folded.data().contains(QByteArray(event.toUtf8() + " : ")));
    qint64 foldedSum = 0;
    for (const QByteArray &line : folded.data().split('\n')) {
        // The number after the last space is added. The header and the trailing empty line parse
        // to 0, and "main;alloc 40" adds 40.
        foldedSum += line.mid(line.lastIndexOf(' ') + 1).toLongLong();
    }
    QCOMPARE(foldedSum, totals.value(event));
}

void XtreeReportTest::unitsInEveryFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("format");
    const QStringList names = QDir(fixturePath(QStringLiteral("xtree"))).entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        // Only Text and Markdown are rendered here; JSON is covered by eventsInJson.
        for (const int format : {int(ReportWriter::Text), int(ReportWriter::Markdown)}) {
            QTest::addRow("%s %s", qPrintable(name), format == ReportWriter::Text ? "text" : "markdown") << QStringLiteral("xtree/") + name << format;
        }
    }
}

// Counts read as counts, never as sizes, in the events, the tree of a block event, the sites and the functions.
void XtreeReportTest::unitsInEveryFormat()
{
    QFETCH(QString, name);
    QFETCH(int, format);
    const std::unique_ptr<FileData> data = loadFixture(name);
    QVERIFY(data);
    // curBk is chosen so the tree and the rankings are those of a block event.
    const Report report = Report::build(*data, name, optionsFor(QStringLiteral("curBk")));
    const QString out = QString::fromUtf8(ReportWriter::create(ReportWriter::Format(format))->write(report));
    // Every total in its unit, as the file gives it; no block count as a size.
    const bool full = name.contains(QLatin1String("-full"));
    const QList<EventText> events = eventsOfText(fixturePath(name));
    QCOMPARE(events.size(), full ? 6 : 2);
    for (const EventText &event : events) {
        if (event.name.endsWith(QLatin1String("Bk"))) {
            // A block total must appear as a block count and never as a size.
            QVERIFY2(out.contains(formatBlockCount(event.total)), qPrintable(event.name));
            // The leading space keeps the size check from matching digits inside a longer figure.
            QVERIFY2(!out.contains(QLatin1Char(' ') + formatCost(event.total)), qPrintable(event.name));
        } else {
            QVERIFY2(out.contains(formatCost(event.total)), qPrintable(event.name));
        }
    }
    // The note on freed stacks appears exactly when the file is a full fixture.
    QCOMPARE(out.contains(QStringLiteral("stacks where memory was freed")), full);
    // keep_record holds 10 of the 11 blocks: in its site, its function's self cost and the tree of curBk.
    const qsizetype keep = out.indexOf(QStringLiteral("10 blocks"));
    QVERIFY(keep > 0);
    // keep_record must come after the first "10 blocks" in the output.
    QVERIFY(out.indexOf(QStringLiteral("keep_record"), keep) > keep);
    if (name.endsWith(QLatin1String(".kcg"))) {
        // Callgrind-form reports point the reader to the option that writes the massif form, and
        // they have no tree section to check.
        QVERIFY(out.contains(QStringLiteral("--xtree-memory-file=NAME.ms")));
        return;
    }
    QVERIFY(out.contains(QStringLiteral("Tree of event curBk")));
}

void XtreeReportTest::flameGraphUnits_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("event");
    for (const char *name : {"massif-full.ms", "memcheck-full.ms", "helgrind-allocs.ms"}) {
        // Events are read through the parser here to make the rows, so a fixture that fails to
        // load fails the data function itself.
        const std::unique_ptr<FileData> data = loadFixture(QStringLiteral("xtree/") + QLatin1String(name));
        QVERIFY(data);
        for (const XtreeEvent &event : data->xtreeEvents()) {
            QTest::addRow("%s %s", name, qPrintable(event.name)) << QStringLiteral("xtree/") + QLatin1String(name) << event.name;
        }
    }
}

// The flame graph SVG of an event's tree gives every cost in the event's
// unit, in the frames' texts and in their tooltips, and says when it was freed.
void XtreeReportTest::flameGraphUnits()
{
    QFETCH(QString, name);
    QFETCH(QString, event);
    const std::unique_ptr<FileData> data = loadFixture(name);
    QVERIFY(data);
    const Report report = Report::build(*data, name, optionsFor(event));
    const XtreeEvent chosen = report.xtree.chosen();
    QCOMPARE(chosen.name, event);
    // The SVG is drawn from the snapshot the report logic picks for this event, with the chosen
    // event giving the unit and labels.
    const QString svg = QString::fromUtf8(flameGraphSvg(*data, Report::chooseSnapshot(*data, optionsFor(event)), chosen));
    QStringList texts;
    // The backreference makes the closing tag match the opening one. An element holding nested
    // tags is not captured, because its text may not contain "<".
    static const QRegularExpression element(QStringLiteral("<(text|title)[^>]*>([^<]*)</\\1>"));
    for (auto it = element.globalMatch(svg); it.hasNext();) {
        texts.append(it.next().captured(2));
    }
    // More than the root's text and title must be present, so at least one frame below the root is
    // checked.
    QVERIFY(texts.size() > 3);
    // The first frame is the tree's root, which holds the event's total.
    const QString value = chosen.unit == XtreeEvent::Unit::Blocks ? formatBlockCount(chosen.total) : formatCost(chosen.total);
    const QString all = texts.join(QLatin1Char('\n'));
    // For a block event the root shows "name: N blocks"; otherwise it shows the cost formatted as
    // a size.
    QVERIFY2(all.contains(chosen.displayName() + QLatin1String(": ") + value), qPrintable(all));
    QCOMPARE(all.contains(QLatin1String("freed at the stacks shown")), chosen.freed);
    if (chosen.unit == XtreeEvent::Unit::Blocks) {
        // A digit followed by a size unit, with or without a space, counts as a size; a block
        // event's SVG must contain none.
        static const QRegularExpression size(QStringLiteral("\\d ?(B|KiB|MiB|GiB)\\b"));
        QVERIFY2(!size.match(all).hasMatch(), qPrintable(size.match(all).captured()));
        // At least three " blocks" mentions, across frame texts and tooltips.
        QVERIFY(all.count(QLatin1String(" blocks")) >= 3);
    }
}

void XtreeReportTest::massifRunHasNoXtree()
{
    const std::unique_ptr<FileData> data = loadFixture(QStringLiteral("simple.massif"));
    QVERIFY(data);
    const QJsonObject json = jsonOf(Report::build(*data, QStringLiteral("simple.massif"), ReportOptions()));
    // The key must be present with a null value, which tells a non-xtree run apart from a writer
    // that omits the section.
    QVERIFY(json.contains(QStringLiteral("xtree")));
    QVERIFY(json.value(QStringLiteral("xtree")).isNull());
    QVERIFY(json.value(QStringLiteral("peak")).isObject());
    QVERIFY(json.value(QStringLiteral("last")).isObject());
}

// The test runs without a GUI application object, since it only loads files and renders text.
QTEST_GUILESS_MAIN(XtreeReportTest)

#include "xtreereporttest.moc"
