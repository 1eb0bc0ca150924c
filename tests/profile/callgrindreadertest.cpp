/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "callgrindxtree.h"
#include "fixtures.h"

#include <QBuffer>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace Massif;

namespace {

// Everything one parse leaves behind: the owned result, or a null result with the line that was
// blamed or a message refusing the whole format. errorLine stays -1 when no line was blamed.
struct Outcome
{
    std::unique_ptr<FileData> data;
    int errorLine = -1;
    QString formatError;
};

// Runs a new Parser over an in-memory buffer and gathers its result and both error reports into
// one value. Each data row therefore starts from a parser with nothing left over from an earlier
// row.
Outcome parseText(const QByteArray &text)
{
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    Parser parser;
    Outcome outcome;
    // The raw pointer from parse() goes straight into the unique_ptr, so it is freed even when a
    // later QCOMPARE ends the test early.
    outcome.data.reset(parser.parse(&buffer));
    outcome.errorLine = parser.errorLine();
    outcome.formatError = parser.formatError();
    return outcome;
}

QByteArray readFixture(const QString &name)
{
    QFile file(fixturePath(name));
    // A missing or unreadable fixture gives an empty array. The tests then see this as a failed
    // parse or a failed emptiness check.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The words after "KEY:" on the file's line of that key, read apart from the reader.
QList<QByteArray> headerWords(const QByteArray &text, const QByteArray &key)
{
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith(QByteArray(key + ':'))) {
            // For the line "events: curB  curBk" and the key "events", mid() drops "events:",
            // simplified() trims and collapses the spaces, and split gives {"curB", "curBk"}. Only
            // the first line that starts with the key counts.
            return line.mid(key.size() + 1).simplified().split(' ');
        }
    }
    // With no such line the list is empty. value(0) then gives an empty array, and its
    // toLongLong() is 0.
    return {};
}

// Linear search that returns a pointer into xtree->functions, or null when no function has that
// name. The pointer stays valid only while that list is unchanged.
const CallgrindXtree::Function *functionNamed(const CallgrindXtree *xtree, const QByteArray &name)
{
    for (const CallgrindXtree::Function &function : xtree->functions) {
        if (function.name == name) {
            return &function;
        }
    }
    return nullptr;
}

const QByteArray header = "# callgrind format\nversion: 1\ncreator: xtree-1\ncmd: ./x\n\npositions: line\nevents: curB curBk\n";

} // namespace

class CallgrindReaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void xtreeFiles_data();
    void xtreeFiles();
    void refusedOrBroken_data();
    void refusedOrBroken();
    void randomDamage();
};

void CallgrindReaderTest::xtreeFiles_data()
{
    QTest::addColumn<QString>("name");
    // Every *.kcg file in the xtree fixture folder becomes one row. The count check makes an added
    // or lost fixture fail here instead of going untested.
    const QStringList names = QDir(fixturePath(QStringLiteral("xtree"))).entryList({QStringLiteral("*.kcg")}, QDir::Files);
    QCOMPARE(names.size(), 6);
    for (const QString &name : names) {
        QTest::addRow("%s", qPrintable(name)) << QStringLiteral("xtree/") + name;
    }
}

void CallgrindReaderTest::xtreeFiles()
{
    QFETCH(QString, name);
    const QByteArray text = readFixture(name);
    const Outcome outcome = parseText(text);
    QVERIFY(outcome.data);
    // An xtree file has no massif snapshots; its costs exist only in callgrindXtree().
    QVERIFY(outcome.data->snapshots().isEmpty());
    QCOMPARE(outcome.data->command(), QStringLiteral("./xtree"));
    const CallgrindXtree *xtree = outcome.data->callgrindXtree();
    QVERIFY(xtree);
    // The pid is checked against the header's own pid line, which headerWords reads independently
    // of the parser.
    QCOMPARE(xtree->pid, headerWords(text, "pid").value(0).toLongLong());

    const QList<QByteArray> names = headerWords(text, "events");
    const QList<QByteArray> totals = headerWords(text, "totals");
    // Fixtures whose names contain "-full" record six events; the others record two.
    QCOMPARE(names.size(), name.contains(QLatin1String("-full")) ? 6 : 2);
    QCOMPARE(xtree->events.size(), names.size());
    QCOMPARE(totals.size(), names.size());
    const CallgrindXtree::Function *main = functionNamed(xtree, "main");
    QVERIFY(main);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const XtreeEvent &event = xtree->events.at(i);
        QCOMPARE(event.name.toUtf8(), names.at(i));
        QCOMPARE(event.total, totals.at(i).toULongLong());
        // Unit and freed flag follow from the event name alone: a name ending in "Bk", such as
        // curBk, counts blocks, and a name starting with "totFd" counts freed memory.
        QCOMPARE(event.unit, names.at(i).endsWith("Bk") ? XtreeEvent::Unit::Blocks : XtreeEvent::Unit::Bytes);
        QCOMPARE(event.freed, names.at(i).startsWith("totFd"));
        // The expected title is the text after "event: NAME : " up to the end of that line. For
        // the first event it must read "currently allocated Bytes", which is checked after the
        // loop.
        const QByteArray titleLine = "event: " + names.at(i) + " : ";
        const qsizetype at = text.indexOf(titleLine);
        QVERIFY(at > 0);
        QCOMPARE(event.title.toUtf8(), text.mid(at + titleLine.size(), text.indexOf('\n', at) - at - titleLine.size()));
        // Every cost is some function's own: the self costs add up to the totals.
        quint64 self = 0;
        for (const CallgrindXtree::Function &function : xtree->functions) {
            QCOMPARE(function.self.size(), names.size());
            QCOMPARE(function.inclusive.size(), names.size());
            // A function's inclusive cost covers its own cost plus that of its callees, so it can
            // never be below its self cost.
            QVERIFY(function.inclusive.at(i) >= function.self.at(i));
            self += function.self.at(i);
        }
        QCOMPARE(self, event.total);
        // Everything happens below main.
        QCOMPARE(main->inclusive.at(i), event.total);
    }
    QCOMPARE(xtree->events.at(0).title, QStringLiteral("currently allocated Bytes"));

    const CallgrindXtree::Function *keep = functionNamed(xtree, "keep_record");
    QVERIFY(keep);
    // keep_record's own cost is 2000 in the first event and 10 in the second, in every fixture.
    QCOMPARE(keep->self.at(0), quint64(2000));
    QCOMPARE(keep->self.at(1), quint64(10));
    // main calls keep_record from one line: one call, whose cost is keep_record's.
    int keepCalls = 0;
    for (const CallgrindXtree::Call &call : xtree->calls) {
        // In these fixtures every call edge starts in main.
        QCOMPARE(xtree->functions.at(call.caller).name, QByteArray("main"));
        if (xtree->functions.at(call.callee).name == "keep_record") {
            ++keepCalls;
            // The whole per-event lists are compared, so the single call costs exactly
            // keep_record's inclusive cost in every event.
            QCOMPARE(call.inclusive, keep->inclusive);
        }
    }
    QCOMPARE(keepCalls, 1);
    // A negative index means the file records no such event, so the checks on freed memory run
    // only for the files that have it.
    if (xtree->eventIndex(QStringLiteral("totFdB")) >= 0) {
        // Freed where it was freed: main frees half the records itself.
        QCOMPARE(main->self.at(xtree->eventIndex(QStringLiteral("totFdBk"))), quint64(10));
        QCOMPARE(functionNamed(xtree, "release_scratch")->self.at(xtree->eventIndex(QStringLiteral("totFdBk"))), quint64(200));
    }
}

void CallgrindReaderTest::refusedOrBroken_data()
{
    // Each row gives an input and the expected report: errorLine -1 with a message when the whole
    // format is refused, or a positive line with an empty message when one line is malformed.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("errorLine");
    QTest::addColumn<QString>("formatError");

    const QString refused = QStringLiteral("Quillmap reads massif files and valgrind's xtree memory files.");
    // When the creator line is present, the refusal names the program that wrote the profile.
    QTest::newRow("callgrind profile") << readFixture(QStringLiteral("other/callgrind.out")) << -1
                                       << QStringLiteral("This is a callgrind profile written by callgrind-3.19.0, not a heap profile. ") + refused;
    QTest::newRow("no creator") << QByteArray("# callgrind format\nevents: Ir\nfn=main\n1 5\n") << -1
                                << QStringLiteral("This is a callgrind profile, not a heap profile. ") + refused;
    QTest::newRow("bad cost") << readFixture(QStringLiteral("malformed/xtree-bad-cost.kcg")) << 24 << QString();
    QTest::newRow("no events") << readFixture(QStringLiteral("malformed/xtree-no-events.kcg")) << 14 << QString();
    QTest::newRow("more costs than events") << header + "fn=f\n1 2 3 4\n" << 9 << QString();
    QTest::newRow("cost before a function") << header + "1 2 3\n" << 8 << QString();
    // "fn=(1) f" defines name number 1, and "cfn=(7)" refers to a number that was never defined.
    QTest::newRow("undefined name") << header + "fn=(1) f\ncfn=(7)\n" << 9 << QString();
    QTest::newRow("calls without cfn") << header + "fn=f\ncalls=1 3\n" << 9 << QString();
    QTest::newRow("call without its cost") << header + "fn=f\ncfn=g\ncalls=1 3\n" << 10 << QString();
    QTest::newRow("line between call and cost") << header + "fn=f\ncfn=g\ncalls=1 3\nfn=h\n2 1 1\n" << 11 << QString();
    // 18446744073709551616 is 2^64, one more than a quint64 can hold.
    QTest::newRow("cost too large") << header + "fn=f\n1 18446744073709551616\n" << 9 << QString();
    QTest::newRow("bad position") << header + "fn=f\n+x 1\n" << 9 << QString();
    QTest::newRow("unknown position kind") << QByteArray("# callgrind format\ncreator: xtree-1\npositions: line bb\n") << 3 << QString();
}

void CallgrindReaderTest::refusedOrBroken()
{
    QFETCH(QByteArray, text);
    QFETCH(int, errorLine);
    QFETCH(QString, formatError);
    // Only line errors log a warning that starts with "invalid line". ignoreMessage both silences
    // that warning and fails the row if it never arrives.
    if (errorLine > 0) {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^invalid line")));
    }
    const Outcome outcome = parseText(text);
    QVERIFY(!outcome.data);
    QCOMPARE(outcome.errorLine, errorLine);
    QCOMPARE(outcome.formatError, formatError);
}

// Whatever the damage, the reader ends with a result or an error, never in a crash or a hang.
void CallgrindReaderTest::randomDamage()
{
    // The full fixture, with all six events, gives the damage the most to hit.
    const QByteArray original = readFixture(QStringLiteral("xtree/memcheck-full.kcg"));
    QVERIFY(!original.isEmpty());
    const QByteArray alphabet = "0123456789+-*=() \n:abcfilnsx";
    // The fixed seed 23 damages the same bytes on every run, so a failure can be reproduced.
    QRandomGenerator random(23);
    // Any warning that does not start with "invalid line" fails the test; the negative lookahead
    // matches every other message.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!invalid line)")));
    for (int round = 0; round < 300; ++round) {
        QByteArray text = original;
        // Each round changes between 1 and 8 bytes of a fresh copy.
        const int changes = 1 + random.bounded(8);
        for (int i = 0; i < changes; ++i) {
            // The first 19 bytes, as long as the "# callgrind format" line with its line feed, are
            // never changed.
            const int at = 19 + random.bounded(int(text.size()) - 19);
            text[at] = alphabet.at(random.bounded(int(alphabet.size())));
        }
        const Outcome outcome = parseText(text);
        if (!outcome.data) {
            // A null result must always come with either a blamed line or a refusal message.
            QVERIFY(outcome.errorLine > 0 || !outcome.formatError.isEmpty());
            continue;
        }
        const CallgrindXtree *xtree = outcome.data->callgrindXtree();
        QVERIFY(xtree);
        for (const CallgrindXtree::Call &call : xtree->calls) {
            // Whatever survives parsing must not hold call edges that index outside the function
            // list.
            QVERIFY(call.caller >= 0 && call.caller < xtree->functions.size());
            QVERIFY(call.callee >= 0 && call.callee < xtree->functions.size());
        }
    }
}

QTEST_GUILESS_MAIN(CallgrindReaderTest)

#include "callgrindreadertest.moc"
