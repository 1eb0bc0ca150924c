/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "recordoptions.h"
#include "recordresult.h"

#include <QDir>
#include <QTest>

// Registers RecordOptions with Qt's meta-type system; without it QTest::addColumn<RecordOptions>
// and QFETCH(RecordOptions, ...) in the toArguments test would not compile.
Q_DECLARE_METATYPE(Massif::RecordOptions)

using namespace Massif;

// Data-driven tests: each slot ending in _data fills a table of named rows, and QTest runs the
// slot of the same name once per row, fetching the columns by name with QFETCH.
class RecordOptionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void splitArguments_data();
    void splitArguments();
    void commandLineSplitsBack_data();
    void commandLineSplitsBack();
    void toArguments_data();
    void toArguments();
    void outputPath();
    void describe_data();
    void describe();
    void commandLineRecord_data();
    void commandLineRecord();
};

// The rows pin down the shell-like splitting rules. Single quotes keep everything literally.
// Inside double quotes a backslash escapes only a double quote or a backslash. Outside quotes a
// backslash escapes the next character. Adjacent quoted and bare parts join into one word, and
// empty quotes still make a word. Nothing is expanded, and ; and | are ordinary characters.
void RecordOptionsTest::splitArguments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");

    // valid defaults to true; invalid rows pass an empty list because splitArguments() does not
    // compare the words when the input is invalid.
    const auto row = [](const char *name, const QString &text, const QStringList &arguments, bool valid = true) {
        QTest::newRow(name) << text << arguments << valid;
    };
    row("empty", QString(), {});
    row("blanks only", QStringLiteral(" \t\n "), {});
    row("words", QStringLiteral("  -n  3\tfile "), {QStringLiteral("-n"), QStringLiteral("3"), QStringLiteral("file")});
    row("single quotes keep blanks and backslashes", QStringLiteral("'a b\\n' c"), {QStringLiteral("a b\\n"), QStringLiteral("c")});
    row("double quotes", QStringLiteral("\"a 'b' \\\"c\\\" \\\\ \\x\""), {QStringLiteral("a 'b' \"c\" \\ \\x")});
    row("backslash keeps a blank", QStringLiteral("a\\ b c"), {QStringLiteral("a b"), QStringLiteral("c")});
    row("quotes join a word", QStringLiteral("pre'fix'\"ed\"post"), {QStringLiteral("prefixedpost")});
    row("empty quotes are a word", QStringLiteral("'' \"\" x"), {QString(), QString(), QStringLiteral("x")});
    row("no expansion",
        QStringLiteral("$HOME * ~ ~/x \"$PATH\" `ls` $(ls) a;b |"),
        {QStringLiteral("$HOME"),
         QStringLiteral("*"),
         QStringLiteral("~"),
         QStringLiteral("~/x"),
         QStringLiteral("$PATH"),
         QStringLiteral("`ls`"),
         QStringLiteral("$(ls)"),
         QStringLiteral("a;b"),
         QStringLiteral("|")});
    // Backslash followed by a newline disappears entirely rather than acting as a blank, so
    // "a\<newline>b" is the single word "ab".
    row("line continuation", QStringLiteral("a\\\nb"), {QStringLiteral("ab")});
    row("unicode", QStringLiteral("'grüße' 日本"), {QStringLiteral("grüße"), QStringLiteral("日本")});
    row("open single quote", QStringLiteral("a 'b c"), {}, false);
    // The \" is an escaped quote, not the closing one, so the double quote is still open at the
    // end.
    row("open double quote", QStringLiteral("a \"b\\\" c"), {}, false);
    // A backslash with nothing after it has nothing to escape, which makes the input invalid.
    row("trailing backslash", QStringLiteral("a b\\"), {}, false);
}

// Valid rows must split into exactly the expected words. Invalid rows only need some error text;
// its wording is not checked.
void RecordOptionsTest::splitArguments()
{
    QFETCH(QString, text);
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);

    const SplitArguments split = Massif::splitArguments(text);
    QCOMPARE(split.isValid(), valid);
    if (valid) {
        QCOMPARE(split.arguments, arguments);
    } else {
        QVERIFY(!split.error.isEmpty());
    }
}

// Each row holds arguments that are hard to quote: blanks, an empty string, both kinds of quote,
// shell metacharacters, a lone backslash and an embedded newline.
void RecordOptionsTest::commandLineSplitsBack_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("plain") << QStringList {QStringLiteral("-v"), QStringLiteral("input.txt")};
    QTest::newRow("blanks") << QStringList {QStringLiteral("two words"), QStringLiteral("  "), QString()};
    QTest::newRow("quotes") << QStringList {QStringLiteral("it's"), QStringLiteral("say \"hi\""), QStringLiteral("'''")};
    QTest::newRow("shell characters") << QStringList {
        QStringLiteral("$HOME"), QStringLiteral("*.c"), QStringLiteral("a;b&&c"), QStringLiteral("~"), QStringLiteral("\\")};
    QTest::newRow("line break") << QStringList {QStringLiteral("a\nb")};
}

// Round trip: whatever commandLine() produces for a user to copy must split back, with
// splitArguments(), into exactly the words that toArguments() hands to valgrind.
void RecordOptionsTest::commandLineSplitsBack()
{
    QFETCH(QStringList, arguments);

    RecordOptions options;
    // The program path and the alloc function both contain blanks, and the function also has
    // parentheses, so both must be quoted too, not only the row's arguments.
    options.program = QStringLiteral("/opt/my program/run");
    options.arguments = arguments;
    options.allocFunctions = {QStringLiteral("my_alloc(unsigned long)")};

    // What a user copies reads back as what runs.
    const SplitArguments split = Massif::splitArguments(options.commandLine());
    QVERIFY2(split.isValid(), qPrintable(split.error));
    // With no working directory and no environment, the command starts directly with valgrind, so
    // the split words are "valgrind" followed by toArguments() and nothing else.
    QCOMPARE(split.arguments, QStringList {QStringLiteral("valgrind")} + options.toArguments());

    // The blank in the directory and in one value forces quoting, and EMPTY= checks that an empty
    // value is written as '' rather than dropped.
    options.workingDirectory = QStringLiteral("/tmp/a b");
    options.environment = {QStringLiteral("GREETING=hello world"), QStringLiteral("EMPTY=")};
    const QString command = options.commandLine();
    // The environment assignments go after the cd and before valgrind, each value single-quoted.
    QVERIFY2(command.startsWith(QLatin1String("cd '/tmp/a b' && GREETING='hello world' EMPTY='' valgrind ")), qPrintable(command));
    // The prefix splits into six words: cd, "/tmp/a b", &&, "GREETING=hello world", "EMPTY=" and
    // valgrind. The && is not special to splitArguments, so mid(6) leaves just the valgrind
    // arguments.
    QCOMPARE(Massif::splitArguments(command).arguments.mid(6), options.toArguments());
}

// Each row lists only the massif options expected between the fixed prefix and the program. All
// rows copy the same base options, so every row ends with ./prog x.
void RecordOptionsTest::toArguments_data()
{
    QTest::addColumn<RecordOptions>("options");
    QTest::addColumn<QStringList>("massifArguments");

    RecordOptions options;
    options.program = QStringLiteral("./prog");
    options.arguments = {QStringLiteral("x")};
    // Options left at their defaults write no flag at all.
    QTest::newRow("defaults stay off") << options << QStringList {};

    RecordOptions stacks = options;
    stacks.measure = RecordMeasure::HeapAndStacks;
    QTest::newRow("stacks") << stacks << QStringList {QStringLiteral("--stacks=yes")};

    RecordOptions pages = options;
    pages.measure = RecordMeasure::Pages;
    QTest::newRow("pages") << pages << QStringList {QStringLiteral("--pages-as-heap=yes")};

    RecordOptions all = options;
    // This row fixes the output order: detailed-freq, max-snapshots, depth, threshold,
    // peak-inaccuracy, time-unit, one --alloc-fn per function, --ignore-fn, --massif-out-file,
    // then the extra valgrind options verbatim at the end. Doubles are written without trailing
    // zeros, e.g. 0.5 and 2.25. The %p in the output file is passed through unexpanded.
    all.detailedFrequency = 1;
    all.maxSnapshots = 50;
    all.depth = 5;
    all.threshold = 0.5;
    all.peakInaccuracy = 2.25;
    all.timeUnit = RecordTimeUnit::Milliseconds;
    all.allocFunctions = {QStringLiteral("pool_alloc"), QStringLiteral("xmalloc")};
    all.ignoreFunctions = {QStringLiteral("cache_new")};
    all.outputFile = QStringLiteral("out/run.%p.massif");
    all.extraValgrindOptions = {QStringLiteral("--heap-admin=16")};
    QTest::newRow("every option") << all
                                  << QStringList {QStringLiteral("--detailed-freq=1"),
                                                  QStringLiteral("--max-snapshots=50"),
                                                  QStringLiteral("--depth=5"),
                                                  QStringLiteral("--threshold=0.5"),
                                                  QStringLiteral("--peak-inaccuracy=2.25"),
                                                  QStringLiteral("--time-unit=ms"),
                                                  QStringLiteral("--alloc-fn=pool_alloc"),
                                                  QStringLiteral("--alloc-fn=xmalloc"),
                                                  QStringLiteral("--ignore-fn=cache_new"),
                                                  QStringLiteral("--massif-out-file=out/run.%p.massif"),
                                                  QStringLiteral("--heap-admin=16")};

    RecordOptions bytes = options;
    bytes.timeUnit = RecordTimeUnit::Bytes;
    // Byte time units are written as "B", while milliseconds are written as "ms" in the row above.
    QTest::newRow("time in bytes") << bytes << QStringList {QStringLiteral("--time-unit=B")};
}

// Every row's arguments start with --tool=massif and --vgdb=yes and end with the program and its
// arguments.
void RecordOptionsTest::toArguments()
{
    QFETCH(RecordOptions, options);
    QFETCH(QStringList, massifArguments);

    const QStringList expected = QStringList {QStringLiteral("--tool=massif"), QStringLiteral("--vgdb=yes")} + massifArguments +
        QStringList {QStringLiteral("./prog"), QStringLiteral("x")};
    QCOMPARE(options.toArguments(), expected);
}

// outputPath(pid) finds the massif file valgrind will write. With no output file it uses
// massif.out.<pid> in the working directory. A %p is replaced by the pid, e.g. out/%p.massif with
// pid 77 in /work/run gives /work/run/out/77.massif. A relative name resolves against the working
// directory, and an absolute one is used as it is.
void RecordOptionsTest::outputPath()
{
    RecordOptions options;
    options.workingDirectory = QStringLiteral("/work/run");
    QCOMPARE(options.outputPath(1234), QStringLiteral("/work/run/massif.out.1234"));
    options.outputFile = QStringLiteral("out/%p.massif");
    QCOMPARE(options.outputPath(77), QStringLiteral("/work/run/out/77.massif"));
    options.outputFile = QStringLiteral("/elsewhere/x.massif");
    QCOMPARE(options.outputPath(77), QStringLiteral("/elsewhere/x.massif"));
    // Resetting clears both the working directory and the output file, so the default name
    // resolves against the test process's current directory.
    options = RecordOptions();
    QCOMPARE(options.outputPath(5), QDir::current().absoluteFilePath(QStringLiteral("massif.out.5")));
}

void RecordOptionsTest::describe_data()
{
    // The ending enum is stored as a plain int and cast back in describe(), keeping the data table
    // to types QTest already handles.
    QTest::addColumn<int>("ending");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("milliseconds");
    QTest::addColumn<QString>("expected");

    // Durations print in seconds with one decimal, e.g. 12300 ms gives 12.3 s. A normal exit with
    // status 0 after a long run does not mention the status.
    QTest::newRow("ended") << int(RecordResult::Ending::Exited) << 0 << qint64(12300) << QStringLiteral("The program ended after 12.3 s.");
    // Very short runs (200 ms here, 10 ms below) are described as ending "at once" and show the
    // status instead of the time.
    QTest::newRow("at once") << int(RecordResult::Ending::Exited) << 0 << qint64(200) << QStringLiteral("The program ended at once, with status 0.");
    QTest::newRow("failed") << int(RecordResult::Ending::Failed) << 3 << qint64(5000) << QStringLiteral("The program ended with status 3 after 5.0 s.");
    QTest::newRow("failed at once") << int(RecordResult::Ending::Failed) << 1 << qint64(10) << QStringLiteral("The program ended at once, with status 1.");
    // A signal ending names the signal number together with its description.
    QTest::newRow("signal") << int(RecordResult::Ending::Signalled) << 11 << qint64(4000)
                            << QStringLiteral("The program was ended by signal 11 (Segmentation fault) after 4.0 s.");
    // A stopped recording leaves the status (15 here) out of the text and is not worded as a
    // failure. At 300 ms it still gets a duration rather than "at once".
    QTest::newRow("stopped early is no failure") << int(RecordResult::Ending::Stopped) << 15 << qint64(300)
                                                 << QStringLiteral("The recording was stopped after 0.3 s.");
}

void RecordOptionsTest::describe()
{
    QFETCH(int, ending);
    QFETCH(int, status);
    QFETCH(qint64, milliseconds);
    QFETCH(QString, expected);

    RecordResult result;
    result.ending = RecordResult::Ending(ending);
    result.status = status;
    result.milliseconds = milliseconds;
    QCOMPARE(result.describe(), expected);
}

// parseRecordCommandLine() takes --record and everything after it out of the argument list. What
// is left is returned as remaining, and the options are built from the rest. Without --record
// nothing is removed and requested is false.
void RecordOptionsTest::commandLineRecord_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<QStringList>("remaining");
    QTest::addColumn<QStringList>("valgrindArguments");
    QTest::addColumn<bool>("valid");

    const QString quillmap = QStringLiteral("quillmap");
    const QString massif = QStringLiteral("--tool=massif");
    const QString vgdb = QStringLiteral("--vgdb=yes");
    QTest::newRow("no recording") << QStringList {quillmap, QStringLiteral("a.massif")} << false << QStringList {quillmap, QStringLiteral("a.massif")}
                                  << QStringList {} << true;
    // Everything after -- belongs to the program, so --depth=3 there reaches ./prog and produces
    // no massif --depth flag.
    QTest::newRow("program and arguments after --")
        << QStringList {quillmap, QStringLiteral("--record"), QStringLiteral("--"), QStringLiteral("./prog"), QStringLiteral("--depth=3"), QStringLiteral("x")}
        << true << QStringList {quillmap} << QStringList {massif, vgdb, QStringLiteral("./prog"), QStringLiteral("--depth=3"), QStringLiteral("x")} << true;
    // Options before -- are parsed into RecordOptions, so the output follows toArguments() order,
    // not the input order. --stacks=yes moves ahead of --depth, and --heap-admin=16, not a
    // recognised option, is kept as an extra valgrind option after --massif-out-file.
    QTest::newRow("massif options") << QStringList {quillmap,
                                                    QStringLiteral("--record"),
                                                    QStringLiteral("--depth=3"),
                                                    QStringLiteral("--threshold=0.5"),
                                                    QStringLiteral("--stacks=yes"),
                                                    QStringLiteral("--time-unit=B"),
                                                    QStringLiteral("--alloc-fn=my_alloc"),
                                                    QStringLiteral("--heap-admin=16"),
                                                    QStringLiteral("--massif-out-file=out.%p"),
                                                    QStringLiteral("--"),
                                                    QStringLiteral("prog")}
                                    << true << QStringList {quillmap}
                                    << QStringList {massif,
                                                    vgdb,
                                                    QStringLiteral("--stacks=yes"),
                                                    QStringLiteral("--depth=3"),
                                                    QStringLiteral("--threshold=0.5"),
                                                    QStringLiteral("--time-unit=B"),
                                                    QStringLiteral("--alloc-fn=my_alloc"),
                                                    QStringLiteral("--massif-out-file=out.%p"),
                                                    QStringLiteral("--heap-admin=16"),
                                                    QStringLiteral("prog")}
                                    << true;
    // Without --, the first word after the options starts the program, and the words after it
    // (here -v) are its arguments.
    QTest::newRow("program without --")
        << QStringList {quillmap, QStringLiteral("--record"), QStringLiteral("--max-snapshots=20"), QStringLiteral("prog"), QStringLiteral("-v")} << true
        << QStringList {quillmap} << QStringList {massif, vgdb, QStringLiteral("--max-snapshots=20"), QStringLiteral("prog"), QStringLiteral("-v")} << true;
    // A -- with no program after it is an error, yet --record is still recognised and removed from
    // remaining.
    QTest::newRow("no program") << QStringList {quillmap, QStringLiteral("--record"), QStringLiteral("--depth=3"), QStringLiteral("--")} << true
                                << QStringList {quillmap} << QStringList {} << false;
    // A non-numeric value for a numeric option is an error.
    QTest::newRow("not a number") << QStringList {quillmap, QStringLiteral("--record"), QStringLiteral("--depth=deep"), QStringLiteral("prog")} << true
                                  << QStringList {quillmap} << QStringList {} << false;
}

// remaining and the error state are checked for every row. The valgrind arguments are only
// compared when recording was requested and parsing succeeded.
void RecordOptionsTest::commandLineRecord()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, requested);
    QFETCH(QStringList, remaining);
    QFETCH(QStringList, valgrindArguments);
    QFETCH(bool, valid);

    const RecordCommandLine commandLine = parseRecordCommandLine(arguments);
    QCOMPARE(commandLine.requested, requested);
    QCOMPARE(commandLine.remaining, remaining);
    QCOMPARE(commandLine.error.isEmpty(), valid);
    if (requested && valid) {
        QCOMPARE(commandLine.options.toArguments(), valgrindArguments);
        // Command-line parsing never sets a working directory, so outputPath() falls back to the
        // current directory.
        QVERIFY(commandLine.options.workingDirectory.isEmpty());
    }
}

QTEST_GUILESS_MAIN(RecordOptionsTest)

#include "recordoptionstest.moc"
