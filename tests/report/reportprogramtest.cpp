/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// quillmap-report run as a CI job runs it: without a display, judged by its
// exit status, its standard streams and the files it leaves.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QSvgRenderer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

namespace {

// Builds a fixture's path by appending the name to QUILLMAP_FIXTURES_DIR, a string literal the
// build must define. Nothing here checks that the file exists, so a missing fixture shows up later
// as the program's own read error.
QString fixture(const QString &name)
{
    return QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name;
}

// Outcome of one run of the program. Both streams are filled only after a normal exit.
struct Run
{
    // Stays -1 when the program timed out or crashed. No row expects -1, so such a run fails every
    // status comparison.
    int status = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

// Runs the quillmap-report program as a separate process for each data row and judges it only from
// outside: its exit status, its standard output and error, and the files left in one shared
// temporary folder.
class ReportProgramTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void exitStatus_data();
    void exitStatus();
    void chartImages_data();
    void chartImages();
    void callGraphFiles_data();
    void callGraphFiles();
    void flameGraphFiles_data();
    void flameGraphFiles();
    void baselineInEveryFormat_data();
    void baselineInEveryFormat();
    void reportToFile();
    void hostileProfileInEveryFile();
    void customAllocators();
    void remoteFiles_data();
    void remoteFiles();
    void standardOptions_data();
    void standardOptions();

private:
    Run run(const QStringList &arguments);

    // Working directory of every run and the folder that relative output names land in. exitStatus
    // empties and recreates it for every row, so no test may rely on files an earlier one left.
    QTemporaryDir m_dir;
};

// Stops the whole test case early if the temporary folder could not be made, or if
// QUILLMAP_REPORT_PROGRAM, the path given by the build, names no file.
void ReportProgramTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFile::exists(QStringLiteral(QUILLMAP_REPORT_PROGRAM)));
}

// Starts the program with the given arguments and waits up to two minutes. It returns the exit
// code and both streams. A timeout or crash is logged with qWarning and returns status -1 with
// empty streams.
Run ReportProgramTest::run(const QStringList &arguments)
{
    QProcess process;
    // No display of any kind, and no platform chosen: the program draws offscreen by itself.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these gone, a program that needed a display or a chosen platform plugin would fail here
    // just as it would on a headless CI machine.
    for (const QString &name : {QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM")}) {
        environment.remove(name);
    }
    // Fixes the locale so that the grouping and decimal marks in expected texts such as 142,384
    // and 139.0 do not depend on the machine running the tests.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
    // Relative output names such as chart.svg, and the bare argument hostile.massif, resolve
    // against the temporary folder.
    process.setWorkingDirectory(m_dir.path());
    // Waiting in the event loop: the test's own web server answers meanwhile.
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(QUILLMAP_REPORT_PROGRAM), arguments);
    Run result;
    // A run counts only if finished fires within 120,000 ms and the exit was a normal one rather
    // than a crash.
    if (!finished.wait(120000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning() << "did not end normally:" << arguments << process.readAllStandardError();
        return result;
    }
    // The streams are read only once the process has ended, so they hold everything it wrote.
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Each row gives the arguments, the exit status and the text expected on standard error. Status 0
// means success, 2 any error, 3 a limit exceeded. An empty text means standard error must stay
// empty.
void ReportProgramTest::exitStatus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QString simple = fixture(QStringLiteral("simple.massif"));
    const QString malformed = fixture(QStringLiteral("malformed/bad-time.massif"));
    // simple.massif peaks at 142,384 bytes.
    QTest::newRow("report") << QStringList {simple} << 0 << QString();
    QTest::newRow("compressed") << QStringList {fixture(QStringLiteral("templates.massif.xz"))} << 0 << QString();
    // The limit equals the 142,384-byte peak exactly and the run passes, so only a peak strictly
    // above the limit fails.
    QTest::newRow("below the limit") << QStringList {simple, QStringLiteral("--fail-if-peak"), QStringLiteral("142384")} << 0 << QString();
    // 139KiB is read as 139 × 1024 = 142,336 bytes, 48 below the peak, hence status 3. Both values
    // print as 139.0 KiB, which is why the exact byte counts follow in brackets.
    QTest::newRow("above the limit") << QStringList {simple, QStringLiteral("--fail-if-peak"), QStringLiteral("139KiB")} << 3
                                     << QStringLiteral(
                                            "quillmap-report: the peak, 139.0 KiB (142,384 B) at snapshot #41, is above the limit of 139.0 KiB (142,336 B).\n");
    // A run that never frees peaks at its last snapshot, which massif gives no tree.
    QTest::newRow("above the limit at a snapshot without tree")
        << QStringList {fixture(QStringLiteral("grows.massif")), QStringLiteral("--fail-if-peak"), QStringLiteral("550000")} << 3
        << QStringLiteral("quillmap-report: the peak, 547.6 KiB (560,728 B) at snapshot #65, is above the limit of 537.1 KiB (550,000 B).\n");
    // growth.massif's last snapshot, #87, holds 204,500 bytes; of its two growth
    // suspects leak_steady grew by 40,000 bytes, leak_noisy by 25,000.
    const QString growing = fixture(QStringLiteral("growth.massif"));
    const QString held = QStringLiteral("--fail-if-held-at-end");
    const QString suspect = QStringLiteral("--fail-if-growth-suspect");
    // 204,500 equals the amount held at the last snapshot and passes, so the held-at-end limit is
    // also strict.
    QTest::newRow("held below the limit") << QStringList {growing, held, QStringLiteral("204500")} << 0 << QString();
    // 199KiB is 203,776 bytes, 724 below the 204,500 held at snapshot #87.
    QTest::newRow("held above the limit") << QStringList {growing, held, QStringLiteral("199KiB")} << 3
                                          << QStringLiteral("quillmap-report: 199.7 KiB (204,500 B) held at the last snapshot, #87, is above the limit of "
                                                            "199.0 KiB (203,776 B).\n");
    QTest::newRow("nothing held") << QStringList {simple, held, QStringLiteral("0")} << 0 << QString();
    // A size with an unknown unit is a usage error, status 2, and the message quotes the value as
    // given.
    QTest::newRow("bad held limit") << QStringList {simple, held, QStringLiteral("1 MiBs")} << 2 << QStringLiteral("not \"1 MiBs\"");
    // 40,000 equals leak_steady's growth, the larger of the two suspects, so neither is above the
    // limit.
    QTest::newRow("suspects within the limit") << QStringList {growing, suspect, QStringLiteral("40000")} << 0 << QString();
    // At 39,999 only leak_steady's 40,000 is above the limit. leak_noisy's 25,000 is not, so the
    // verdict names one suspect and gives its steps and the amount still held.
    QTest::newRow("one suspect above the limit")
        << QStringList {growing, suspect, QStringLiteral("39999")} << 3
        << QStringLiteral("quillmap-report: the growth suspect leak_steady (growth.c:22) grew by 39.1 KiB (40,000 B), more than the limit of 39.1 KiB "
                          "(39,999 B): grew for good in 8 of the 8 steps in which it changed, from 19.5 KiB to 58.6 KiB; all of it still held at the last "
                          "snapshot.\n");
    // At 0 both suspects are above the limit. The verdict counts them and leads with the largest.
    // Only its start is compared, since the text lacks the program prefix.
    QTest::newRow("two suspects above the limit") << QStringList {growing, suspect, QStringLiteral("0")} << 3
                                                  << QStringLiteral("2 growth suspects grew by more than the limit of 0 B, the most "
                                                                    "leak_steady (growth.c:22), by 39.1 KiB (40,000 B): grew for good in ");
    // A peak freed before the end, and too few heap trees to judge: no suspects.
    QTest::newRow("no suspects") << QStringList {simple, suspect, QStringLiteral("0")} << 0 << QString();
    // pages.massif yields no suspects, so even a limit of 0 passes.
    QTest::newRow("growth not judged") << QStringList {fixture(QStringLiteral("pages.massif")), suspect, QStringLiteral("0")} << 0 << QString();
    // A negative limit is refused as a usage error, status 2, not judged as a limit.
    QTest::newRow("bad suspect limit") << QStringList {growing, suspect, QStringLiteral("-5")} << 2 << QStringLiteral("not \"-5\"");
    // Read either way, 0.1MB is about 100,000 bytes, below the 142,384-byte peak. Only the
    // verdict's middle is checked.
    QTest::newRow("above a decimal limit") << QStringList {simple, QStringLiteral("--fail-if-peak=0.1MB")} << 3 << QStringLiteral("is above the limit of");
    // Read as far as it goes, and said so.
    QTest::newRow("cut short") << QStringList {fixture(QStringLiteral("malformed/truncated-in-tree.massif"))} << 0
                               << QStringLiteral("warning: The file ends early, in line ");
    // An unreadable file is status 2, with the path quoted as given.
    QTest::newRow("missing file") << QStringList {QStringLiteral("/nonexistent/massif.out.1")} << 2
                                  << QStringLiteral("quillmap-report: Read Failed: Could not open file /nonexistent/massif.out.1 for reading.\n");
    QTest::newRow("malformed") << QStringList {malformed} << 2
                               << QStringLiteral("quillmap-report: Parser Failed: Could not parse file %1.\nParse error in line 7:\ntime=12x\n")
                                      .arg(QUrl::fromLocalFile(malformed).toString());
    // Only a substring is checked here, because the full message also carries the file's path.
    QTest::newRow("empty") << QStringList {fixture(QStringLiteral("malformed/empty.massif"))} << 2 << QStringLiteral("Empty Data File: Empty data file ");
    QTest::newRow("not massif") << QStringList {fixture(QStringLiteral("malformed/not-massif.txt"))} << 2
                                << QStringLiteral("Parse error in line 1:\nversion: 1\n");
    // xtree memory files: an event of the file, and only the outputs their form has.
    const QString xtreeMassif = fixture(QStringLiteral("xtree/memcheck-full.ms"));
    const QString xtreeCallgrind = fixture(QStringLiteral("xtree/memcheck-full.kcg"));
    // totBk is one of the event names listed in the next row. --folded is an output this form
    // allows, and the /xtree/ path keeps exitStatus from appending its own outputs.
    QTest::newRow("xtree event") << QStringList {xtreeMassif, QStringLiteral("--event"), QStringLiteral("totBk"), QStringLiteral("--folded=x.folded")} << 0
                                 << QString();
    // An unknown event is refused, and the message lists every event the file has.
    QTest::newRow("xtree unknown event") << QStringList {xtreeMassif, QStringLiteral("--event=peak")} << 2
                                         << QStringLiteral("has no event \"peak\"; its events are curB, curBk, totB, totBk, totFdB, totFdBk.\n");
    QTest::newRow("xtree allocs lacks totB") << QStringList {fixture(QStringLiteral("xtree/massif-allocs.kcg")), QStringLiteral("--event=totB")} << 2
                                             << QStringLiteral("its events are curB, curBk.\n");
    // An xtree file has no snapshots over time, so asking for a chart is a usage error.
    QTest::newRow("xtree has no chart") << QStringList {xtreeMassif, QStringLiteral("--chart=c.svg")} << 2 << QStringLiteral("no chart to draw");
    // What an xtree file holds at the end is its curB event, 6,096 bytes here; it has no peak.
    QTest::newRow("xtree held above the limit") << QStringList {xtreeCallgrind, held, QStringLiteral("6000")} << 3
                                                << QStringLiteral(
                                                       "quillmap-report: 6.0 KiB (6,096 B) held at the end is above the limit of 5.9 KiB (6,000 B).\n");
    // 6,096 equals the curB total exactly, so this passes, matching the strict comparison of
    // massif files.
    QTest::newRow("xtree held below the limit") << QStringList {xtreeMassif, held, QStringLiteral("6096")} << 0 << QString();
    // A peak limit on an xtree file is a usage error, status 2, not a failed limit.
    QTest::newRow("xtree has no peak") << QStringList {xtreeMassif, QStringLiteral("--fail-if-peak=1")} << 2 << QStringLiteral("no peak or growth to limit");
    // --event is refused for a massif run, which has no events to pick from.
    QTest::newRow("event of a massif run") << QStringList {simple, QStringLiteral("--event=curB")} << 2 << QStringLiteral("is a massif run.\n");
    // The .kcg form still gives a text report when an event it holds is picked.
    QTest::newRow("xtree callgrind form") << QStringList {xtreeCallgrind, QStringLiteral("--event=totFdB")} << 0 << QString();
    // Each of the three stack outputs is refused for the .kcg form, pointing to the .ms form.
    // addRow puts the option into the row name so the three rows stay distinct.
    for (const char *output : {"--folded=x.folded", "--flamegraph=x.svg", "--callgraph=x.dot"}) {
        QTest::addRow("xtree callgrind form %s", output)
            << QStringList {xtreeCallgrind, QString::fromLatin1(output)} << 2 << QStringLiteral("run valgrind with --xtree-memory-file=NAME.ms.\n");
    }
    // A profile from another valgrind tool is named with the writer recorded in the file and
    // refused with status 2.
    QTest::newRow("other callgrind file") << QStringList {fixture(QStringLiteral("other/callgrind.out"))} << 2
                                          << QStringLiteral("This is a callgrind profile written by callgrind-3.19.0, not a heap profile. Quillmap reads "
                                                            "massif files and valgrind's xtree memory files.\n");
    // simple.massif's snapshots are numbered 0 to 53, so 54 is one past the end.
    QTest::newRow("unknown snapshot") << QStringList {simple, QStringLiteral("--snapshot"), QStringLiteral("54")} << 2
                                      << QStringLiteral("has no snapshot number 54; its snapshots are numbered 0 to 53.");
    // Zero files and two files share the same message; the second row shows it also gives the
    // count found.
    QTest::newRow("no file") << QStringList() << 2 << QStringLiteral("expected one massif file or URL");
    QTest::newRow("two files") << QStringList {simple, simple} << 2 << QStringLiteral("expected one massif file or URL, got 2");
    QTest::newRow("unknown option") << QStringList {simple, QStringLiteral("--colour")} << 2 << QStringLiteral("colour");
    QTest::newRow("unknown format") << QStringList {simple, QStringLiteral("--format"), QStringLiteral("xml")} << 2 << QStringLiteral("unknown format \"xml\"");
    QTest::newRow("bad limit") << QStringList {simple, QStringLiteral("--fail-if-peak"), QStringLiteral("64M")} << 2 << QStringLiteral("not \"64M\"");
    // A negative depth is refused.
    QTest::newRow("bad depth") << QStringList {simple, QStringLiteral("--depth"), QStringLiteral("-1")} << 2 << QStringLiteral("depth");
    // A share of 101 is above 100% and refused.
    QTest::newRow("bad share") << QStringList {simple, QStringLiteral("--min-share"), QStringLiteral("101")} << 2 << QStringLiteral("minimum share");
    // The chart's suffix decides its format. .txt is refused, and the message names the file.
    QTest::newRow("bad chart type") << QStringList {simple, QStringLiteral("--chart"), QStringLiteral("chart.txt")} << 2 << QStringLiteral("chart.txt");
    // A size of zero width is refused before anything is drawn.
    QTest::newRow("bad chart size")
        << QStringList {simple, QStringLiteral("--chart"), QStringLiteral("c.png"), QStringLiteral("--size"), QStringLiteral("0x10")} << 2
        << QStringLiteral("not \"0x10\"");
    QTest::newRow("bad call graph type") << QStringList {simple, QStringLiteral("--callgraph"), QStringLiteral("graph.png")} << 2
                                         << QStringLiteral("graph.png");
    // The chart's folder is missing: the files staged before it go too.
    QTest::newRow("unwritable chart") << QStringList {simple,
                                                      QStringLiteral("--folded=stacks.txt"),
                                                      QStringLiteral("--callgraph=graph.dot"),
                                                      QStringLiteral("--flamegraph=flame.svg"),
                                                      QStringLiteral("--chart=/nonexistent/c.svg")}
                                      << 2 << QStringLiteral("quillmap-report: could not create a file in the folder of /nonexistent/c.svg.\n");
    // The flame graph's folder is missing while the folded stacks and the report come before it.
    // exitStatus then checks that neither of those was left behind.
    QTest::newRow("unwritable flame graph") << QStringList {simple,
                                                            QStringLiteral("--folded=stacks.txt"),
                                                            QStringLiteral("--output=r.txt"),
                                                            QStringLiteral("--flamegraph=/nonexistent/f.svg")}
                                            << 2 << QStringLiteral("quillmap-report: could not create a file in the folder of /nonexistent/f.svg.\n");
    // Same for the report file when a call graph is also asked for.
    QTest::newRow("unwritable report") << QStringList {simple, QStringLiteral("--callgraph=graph.svg"), QStringLiteral("--output=/nonexistent/r.txt")} << 2
                                       << QStringLiteral("in the folder of /nonexistent/r.txt");
    // Compared with a baseline: compare-small.massif peaks at 23,632 bytes,
    // compare-large.massif at 50,752, 114.76% more.
    const QString small = fixture(QStringLiteral("compare-small.massif"));
    const QString large = fixture(QStringLiteral("compare-large.massif"));
    const QString baseline = QStringLiteral("--baseline");
    const QString growth = QStringLiteral("--fail-if-growth");
    // A comparison with no limit given always exits 0.
    QTest::newRow("compared") << QStringList {large, baseline, small} << 0 << QString();
    // 50,752 − 23,632 = 27,120, and 27,120 / 23,632 = 1.1476, a growth of 114.76%, above 114.7.
    // The verdict prints it rounded to 114.8%.
    QTest::newRow("growth above the limit")
        << QStringList {large, baseline, small, growth, QStringLiteral("114.7")} << 3
        << QStringLiteral(
               "quillmap-report: the peak grew by 114.8%, from 23.1 KiB (23,632 B) in the baseline to 49.6 KiB (50,752 B), more than the limit of 114.7%.\n");
    // The same 114.76% is below a limit of 114.8, though both print as 114.8%. A trailing % sign
    // is accepted.
    QTest::newRow("growth below the limit") << QStringList {large, baseline, small, growth, QStringLiteral("114.8%")} << 0 << QString();
    // Compared the other way round the peak shrinks, and a negative growth is never above a limit
    // of 0.
    QTest::newRow("shrunk") << QStringList {small, baseline, large, growth, QStringLiteral("0")} << 0 << QString();
    // Two identical files give growth 0, not above 0, so the growth limit is strict too.
    QTest::newRow("unchanged") << QStringList {small, baseline, fixture(QStringLiteral("compare-small.massif")), growth, QStringLiteral("0")} << 0 << QString();
    // Either limit fails the job; the peak's size is not compared with anything.
    QTest::newRow("growth with a peak limit")
        << QStringList {large, baseline, small, growth, QStringLiteral("200"), QStringLiteral("--fail-if-peak"), QStringLiteral("50000")} << 3
        << QStringLiteral("the peak, 49.6 KiB (50,752 B) at snapshot #64, is above the limit of");
    // The baseline is a .zst copy of the same run. Growth 0 passing shows the compressed copy
    // reads to the same peak.
    QTest::newRow("compressed baseline")
        << QStringList {fixture(QStringLiteral("simple.massif")), baseline, fixture(QStringLiteral("simple.massif.zst")), growth, QStringLiteral("0")} << 0
        << QString();
    // A broken baseline fails with the same parse message, and the same file URL, as a broken main
    // file.
    QTest::newRow("broken baseline") << QStringList {large, baseline, malformed, growth, QStringLiteral("10")} << 2
                                     << QStringLiteral("quillmap-report: Parser Failed: Could not parse file %1.\nParse error in line 7:\ntime=12x\n")
                                            .arg(QUrl::fromLocalFile(malformed).toString());
    // A missing baseline is reported like a missing main file.
    QTest::newRow("missing baseline") << QStringList {large, baseline, QStringLiteral("/nonexistent/base.massif")} << 2
                                      << QStringLiteral("quillmap-report: Read Failed: Could not open file /nonexistent/base.massif for reading.\n");
    QTest::newRow("empty baseline") << QStringList {large, baseline, fixture(QStringLiteral("malformed/empty.massif"))} << 2
                                    << QStringLiteral("Empty Data File: Empty data file ");
    // compare-small.massif is numbered 0 to 97, so 98 is one past the end, and the message names
    // the baseline file.
    QTest::newRow("unknown baseline snapshot") << QStringList {large, baseline, small, QStringLiteral("--baseline-snapshot"), QStringLiteral("98")} << 2
                                               << QStringLiteral("compare-small.massif has no snapshot number 98; its snapshots are numbered 0 to 97.");
    // A snapshot name the program does not know is refused and quoted.
    QTest::newRow("bad baseline snapshot") << QStringList {large, baseline, small, QStringLiteral("--baseline-snapshot=first")} << 2
                                           << QStringLiteral("unknown baseline snapshot \"first\"");
    // Both options that only make sense with a baseline are usage errors without --baseline.
    QTest::newRow("baseline snapshot without baseline")
        << QStringList {large, QStringLiteral("--baseline-snapshot=last")} << 2 << QStringLiteral("give --baseline too");
    QTest::newRow("growth without baseline") << QStringList {large, growth, QStringLiteral("10")} << 2 << QStringLiteral("give --baseline too");
    QTest::newRow("bad growth") << QStringList {large, baseline, small, growth, QStringLiteral("-1")} << 2 << QStringLiteral("not \"-1\"");
    // Flame graphs are refused in any format but the one their suffix allows, here .png.
    QTest::newRow("bad flame graph type") << QStringList {large, QStringLiteral("--flamegraph"), QStringLiteral("flame.png")} << 2
                                          << QStringLiteral("flame.png");
    // A malformed line is shown as text, markup and entities as written.
    QTest::newRow("hostile line") << QStringList {QStringLiteral("hostile.massif")} << 2 << QStringLiteral("Parse error in line 2:\ncmd <b>x</b>&amp;\n");
}

// Whatever goes wrong: status 2, the reason on standard error, nothing on
// standard output, and none of the files asked for, nor a trace of them.
void ReportProgramTest::exitStatus()
{
    // Each row supplies the arguments, the expected status and the expected error text.
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, error);

    // Each row starts from an empty folder. removeRecursively deletes the temporary folder itself,
    // so mkpath must recreate it before anything is written.
    QDir dir(m_dir.path());
    dir.removeRecursively();
    QVERIFY(dir.mkpath(m_dir.path()));
    QFile hostile(dir.filePath(QStringLiteral("hostile.massif")));
    QVERIFY(hostile.open(QIODevice::WriteOnly));
    // Rewritten for each row, because the "hostile line" row names it relative to the working
    // directory and expects its second line quoted byte for byte.
    hostile.write("desc: x\ncmd <b>x</b>&amp;\ntime_unit: i\n");
    hostile.close();

    // Five outputs, one of each kind. Together with hostile.massif they make the six files counted
    // after a run that writes them.
    const QStringList outputs {QStringLiteral("--chart=chart.svg"),
                               QStringLiteral("--folded=stacks.txt"),
                               QStringLiteral("--callgraph=graph.dot"),
                               QStringLiteral("--flamegraph=flame.svg"),
                               QStringLiteral("--output=report.txt")};
    // Joined only for the substring checks below.
    const QString given = arguments.join(QLatin1Char(' '));
    // An xtree file has no chart, and its callgrind form no stacks: it asks for its own outputs.
    const bool asksForFiles = !given.contains(QLatin1String("--chart")) && !given.contains(QLatin1String("--callgraph")) &&
        !given.contains(QLatin1String("--flamegraph")) && !given.contains(QLatin1String("/xtree/"));
    // Outputs are appended only when a row names none of its own and uses no xtree fixture, so
    // rows such as "unwritable chart" keep exactly the set they test.
    const Run result = run(arguments + (asksForFiles ? outputs : QStringList()));
    QCOMPARE(result.status, status);
    const QString err = QString::fromUtf8(result.err);
    // Three ways to match: an empty text means standard error stays empty, a text with the program
    // prefix must match in full, and anything else need only appear.
    if (error.isEmpty()) {
        QVERIFY2(result.err.isEmpty(), result.err.constData());
    } else if (error.startsWith(QLatin1String("quillmap-report: "))) {
        QCOMPARE(err, error);
    } else {
        QVERIFY2(err.contains(error), qPrintable(err));
    }
    // The limit's verdict is one line.
    if (status == 3) {
        // Any limit's verdict, however long, must end with the only newline on standard error.
        QCOMPARE(result.err.count('\n'), 1);
    }

    // Hidden files are listed too, so a staged or partial output left under a dotted name would
    // also show.
    const QStringList left = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    if (status == 2) {
        QVERIFY(result.out.isEmpty());
        // On any error the folder must hold only the hostile profile, with none of the requested
        // files and no partial one.
        QCOMPARE(left, QStringList {QStringLiteral("hostile.massif")});
    } else if (asksForFiles) {
        // The report went to its file; a limit exceeded is no failure to write.
        QVERIFY(result.out.isEmpty());
        // Six is hostile.massif plus the five outputs. This holds for status 3 as well as 0, so a
        // limit verdict does not stop the files being written.
        QCOMPARE(left.size(), 6);
        QFile report(dir.filePath(QStringLiteral("report.txt")));
        QVERIFY(report.open(QIODevice::ReadOnly));
        QVERIFY(report.readAll().startsWith("File:"));
    }
}

// Each row gives the output name, the --size value (empty for none) and the image size expected.
// 1200x800 is what the rows expect when no size is given.
void ReportProgramTest::chartImages_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QSize>("expectedSize");

    QTest::newRow("svg") << QStringLiteral("chart.svg") << QString() << QSize(1200, 800);
    QTest::newRow("svg sized") << QStringLiteral("chart.svg") << QStringLiteral("640x400") << QSize(640, 400);
    QTest::newRow("png") << QStringLiteral("chart.png") << QString() << QSize(1200, 800);
    QTest::newRow("png sized") << QStringLiteral("chart.png") << QStringLiteral("1600x900") << QSize(1600, 900);
    // An upper-case suffix still selects SVG.
    QTest::newRow("upper-case suffix") << QStringLiteral("CHART.SVG") << QString() << QSize(1200, 800);
}

// The chart tab's own drawing, without a display, readable by Qt's SVG and image readers.
void ReportProgramTest::chartImages()
{
    QFETCH(QString, fileName);
    QFETCH(QString, size);
    QFETCH(QSize, expectedSize);

    const QString path = QDir(m_dir.path()).filePath(fileName);
    // Removed first, so that a file from an earlier row cannot pass the checks.
    QFile::remove(path);
    QStringList arguments {fixture(QStringLiteral("many.massif")), QStringLiteral("--chart"), path};
    if (!size.isEmpty()) {
        arguments << QStringLiteral("--size") << size;
    }
    const Run result = run(arguments);
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.isEmpty(), result.err.constData());
    // The chart goes to its file while the text report still goes to standard output.
    QVERIFY(result.out.startsWith("File:"));

    // The suffix is compared case-insensitively so that CHART.SVG takes this branch.
    if (fileName.endsWith(QLatin1String("svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(path);
        QVERIFY(renderer.isValid());
        // The SVG's view box must carry the requested size, or 1200x800 when none was given.
        QCOMPARE(renderer.viewBox().size(), expectedSize);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The stacked functions are in the legend.
        QVERIFY(file.readAll().contains("alloc_site_29"));
    } else {
        QImage image(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), expectedSize);
        // Drawn, not blank.
        QSet<QRgb> colours;
        // Every 8th pixel in each direction is sampled. More than ten distinct colours rules out a
        // blank or single-colour image.
        for (int y = 0; y < image.height(); y += 8) {
            for (int x = 0; x < image.width(); x += 8) {
                colours.insert(image.pixel(x, y));
            }
        }
        QVERIFY(colours.size() > 10);
        // The chart spans the whole width asked for, whatever the screen's
        // size: the size axis stands near the right edge.
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        bool drawnAtRight = false;
        // Scans the band right of 17/20 of the width, below the top tenth, stopping at the first
        // pixel that differs from the bottom-right one. For 1200x800 that is x 1020 to 1199 and y
        // 80 to 799.
        for (int y = image.height() / 10; y < image.height() && !drawnAtRight; ++y) {
            for (int x = image.width() * 17 / 20; x < image.width() && !drawnAtRight; ++x) {
                drawnAtRight = image.pixel(x, y) != background;
            }
        }
        QVERIFY(drawnAtRight);
    }
}

void ReportProgramTest::callGraphFiles_data()
{
    QTest::addColumn<QString>("fileName");
    // The suffix chooses between Graphviz text and a drawn SVG.
    QTest::newRow("dot") << QStringLiteral("graph.dot");
    QTest::newRow("svg") << QStringLiteral("graph.svg");
}

void ReportProgramTest::callGraphFiles()
{
    QFETCH(QString, fileName);
    const QString path = QDir(m_dir.path()).filePath(fileName);
    // Snapshot 39 of custom-alloc.massif is picked explicitly. The file must name it and contain
    // big_direct.
    const Run result =
        run({fixture(QStringLiteral("custom-alloc.massif")), QStringLiteral("--callgraph"), path, QStringLiteral("--snapshot"), QStringLiteral("39")});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.isEmpty(), result.err.constData());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QVERIFY(content.contains("snapshot #39"));
    QVERIFY(content.contains("big_direct"));
    if (fileName.endsWith(QLatin1String(".dot"))) {
        // The dot form is a complete graph: it opens with the digraph header and ends with its
        // closing brace and a newline.
        QVERIFY(content.startsWith("digraph callgraph {\n"));
        QVERIFY(content.endsWith("}\n"));
    } else {
        // The SVG form is parsed straight from the bytes read and must have a non-empty default
        // size.
        QSvgRenderer renderer(content);
        QVERIFY(renderer.isValid());
        QVERIFY(!renderer.defaultSize().isEmpty());
    }
}

void ReportProgramTest::flameGraphFiles_data()
{
    // Rows give a fixture, a --snapshot value, the expected number of groups (-1 to skip the
    // count), the header text and one label that must appear.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("snapshot");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("label");

    // The frame counts are the fixtures' tree nodes; a snapshot without a tree is one frame.
    QTest::newRow("peak") << QStringLiteral("simple.massif") << QStringLiteral("peak") << 9 << QStringLiteral("Snapshot #41: 139.0 KiB (peak)")
                          << QStringLiteral("make_block (simple.c:12)");
    // Snapshot 41 is named by number here rather than by "peak", and is still marked as the peak
    // in the title.
    QTest::newRow("custom allocators' file") << QStringLiteral("custom-alloc.massif") << QStringLiteral("41") << 19
                                             << QStringLiteral("Snapshot #41: 79.3 KiB (peak)") << QStringLiteral("big_direct (custom_alloc.c:49)");
    // simple.massif's last snapshot, #53, has no tree and holds 0 B. That gives one frame and no
    // label to look for.
    QTest::newRow("no tree") << QStringLiteral("simple.massif") << QStringLiteral("last") << 1 << QStringLiteral("Snapshot #53: 0 B") << QString();
    // The count is skipped for this file. The < of a template name must be written as &lt; in the
    // SVG.
    QTest::newRow("compressed") << QStringLiteral("templates.massif.gz") << QStringLiteral("peak") << -1 << QStringLiteral("(peak)")
                                << QStringLiteral("Grid&lt;");
}

// The flame graph tab's SVG, written without a display: valid, one group per
// frame, titled like the tab's header, and the same at every run.
void ReportProgramTest::flameGraphFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, snapshot);
    QFETCH(int, frames);
    QFETCH(QString, title);
    QFETCH(QString, label);

    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("flame.svg"));
    // Removed so the checks below see only this run's file.
    QFile::remove(path);
    const QStringList arguments {fixture(file), QStringLiteral("--snapshot"), snapshot, QStringLiteral("--flamegraph"), path};
    const Run result = run(arguments);
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.isEmpty(), result.err.constData());
    QVERIFY(result.out.startsWith("File:"));

    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    // Width 1200 for every row, whatever the snapshot.
    QCOMPARE(renderer.viewBox().width(), 1200);
    QFile svg(path);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QByteArray content = svg.readAll();
    if (frames >= 0) {
        // Counts literal "<g>" tags, one per frame.
        QCOMPARE(content.count("<g>"), frames);
    }
    QVERIFY2(content.contains(QByteArray("font-size=\"16\">Snapshot #")), content.constData());
    // The title followed directly by the closing text tag, so the header is exactly the title.
    QVERIFY2(content.contains(QByteArray(title.toUtf8() + "</text>")), content.constData());
    if (!label.isEmpty()) {
        QVERIFY(content.contains(label.toUtf8()));
    }
    // Nothing but the file asked for.
    QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*flame*")}, QDir::Files | QDir::Hidden), QStringList {QStringLiteral("flame.svg")});

    // The file is closed, removed and written again by a second run. The bytes must match, so the
    // output is the same at every run.
    svg.close();
    QFile::remove(path);
    QCOMPARE(run(arguments).status, 0);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QCOMPARE(svg.readAll(), content);
}

void ReportProgramTest::baselineInEveryFormat_data()
{
    // Rows give a report format and texts its output must contain. The JSON row is checked field
    // by field instead.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("expected");

    // Worked out from the fixtures' description: peaks of 23,632 and 50,752
    // bytes; record moved from line 72 to 304 and grew from 10,240 to 30,720
    // bytes; only_large is new with 5,000.
    QTest::newRow("text") << QStringLiteral("text")
                          << QStringList {QStringLiteral("\nBaseline peak:    23.1 KiB (23,632 B) at snapshot #49, time "),
                                          QStringLiteral("\nChange:           Peak 23.1 KiB -> 49.6 KiB (+26.5 KiB, +114.8%); "),
                                          QStringLiteral("  +20.0 KiB  +200.0%  10.0 KiB ->  30.0 KiB  ├─ record (compare.c:304), moved from compare.c:72\n"),
                                          QStringLiteral("  1.  +30.0 KiB      new       0 B ->  30.0 KiB  record (compare.c:304)\n"),
                                          QStringLiteral("  2.  -10.0 KiB     gone  10.0 KiB ->       0 B  record (compare.c:72)\n")};
    // In markdown the arrow's > is escaped as \>, names sit in backticks, and a column gives raw
    // bytes such as 30720.
    QTest::newRow("markdown") << QStringLiteral("markdown")
                              << QStringList {QStringLiteral("| Change | Peak 23.1 KiB -\\> 49.6 KiB (+26.5 KiB, +114.8%); "),
                                              QStringLiteral("| 1 | +30.0 KiB | new | 0 B | 30.0 KiB | 30720 | `record (compare.c:304)` |\n"),
                                              QStringLiteral("| 3 | +4.9 KiB | new | 0 B | 4.9 KiB | 5000 | `only_large (compare.c:47)` |\n")};
    // No texts for JSON; the function parses it below.
    QTest::newRow("json") << QStringLiteral("json") << QStringList();
}

void ReportProgramTest::baselineInEveryFormat()
{
    QFETCH(QString, format);
    QFETCH(QStringList, expected);

    const Run result = run({fixture(QStringLiteral("compare-large.massif")),
                            QStringLiteral("--baseline"),
                            fixture(QStringLiteral("compare-small.massif")),
                            QStringLiteral("--format"),
                            format});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.isEmpty(), result.err.constData());
    const QString out = QString::fromUtf8(result.out);
    for (const QString &text : expected) {
        QVERIFY2(out.contains(text), qPrintable(text + QLatin1String("\n----\n") + out));
    }
    if (format != QLatin1String("json")) {
        return;
    }
    // The parsed JSON must carry format version 1.
    const QJsonObject json = QJsonDocument::fromJson(result.out).object();
    QCOMPARE(json.value(QStringLiteral("format")).toInt(), 1);
    const QJsonObject comparison = json.value(QStringLiteral("comparison")).toObject();
    QCOMPARE(comparison.value(QStringLiteral("file")).toString(), fixture(QStringLiteral("compare-small.massif")));
    // 50,752 − 23,632 = 27,120 bytes, given as a whole number.
    QCOMPARE(comparison.value(QStringLiteral("peakChange")).toInteger(), 50752 - 23632);
    // The baseline peak is snapshot 49 and the current one 64, the same snapshots the text report
    // names.
    QCOMPARE(comparison.value(QStringLiteral("baselineSnapshot")).toObject().value(QStringLiteral("snapshot")).toInt(), 49);
    QCOMPARE(comparison.value(QStringLiteral("currentSnapshot")).toInt(), 64);
    // The first top site change is record at its new line, 0 to 30,720 bytes, the same row ranked
    // 1 in the text and markdown outputs.
    const QJsonObject top = comparison.value(QStringLiteral("topSiteChanges")).toArray().at(0).toObject();
    QCOMPARE(top.value(QStringLiteral("function")).toString(), QStringLiteral("record"));
    QCOMPARE(top.value(QStringLiteral("change")).toInteger(), 30720);
}

void ReportProgramTest::reportToFile()
{
    // JSON to a file, then the same to standard output: the same bytes.
    const QString path = QDir(m_dir.path()).filePath(QStringLiteral("report.json"));
    const QStringList arguments {fixture(QStringLiteral("sites.massif")), QStringLiteral("--format"), QStringLiteral("json")};
    // -o is the short form of --output. With it, standard output must stay empty.
    const Run toFile = run(arguments + QStringList {QStringLiteral("-o"), path});
    QCOMPARE(toFile.status, 0);
    QVERIFY(toFile.out.isEmpty());
    const Run toOut = run(arguments);
    QCOMPARE(toOut.status, 0);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file and standard output must hold the same bytes, so writing to a file adds or drops
    // nothing.
    QCOMPARE(file.readAll(), toOut.out);
    // Made like any new file, not private like a temporary one.
    QVERIFY(file.permissions() & QFileDevice::ReadOther);
    QCOMPARE(QJsonDocument::fromJson(toOut.out).object().value(QStringLiteral("format")).toInt(), 1);
}

// Markup, quotes, separators of the formats, control bytes and bytes that are
// no UTF-8, in a label and in the command: text in every file written.
void ReportProgramTest::hostileProfileInEveryFile()
{
    // One label that holds HTML markup, an entity, quotes, a backslash, the characters | ; { }, a
    // control byte, an escape sequence and the byte 0xff, which is not valid UTF-8.
    const QByteArray function = "<b>bold</b>&amp;\"q\"\\x|y;z{r}\x01\x1b[31m\xff";
    // The tree has a root of 3000 with two children: the hostile frame at 2000, with main below it
    // at 2000, and plain at 1000.
    const QByteArray tree = "n2: 3000 (heap allocation functions) malloc/new/new[], --alloc-fns, etc.\n"
                            " n1: 2000 0x1: " +
        function + " (<i>f</i>.c:1)\n  n0: 2000 0x2: main (m.c:1)\n n0: 1000 0x3: plain (p.c:3)\n";
    // The desc and cmd lines also carry markup, quotes, an escape sequence and the invalid byte
    // 0xfe.
    QByteArray profile = "desc: --x=<u>y</u>\ncmd: ./<i>prog</i> \"a\" \x1b[2J\xfe\ntime_unit: i\n";
    // Three identical detailed snapshots at times 0, 10 and 20, each with 3000 heap bytes and the
    // same tree.
    for (int i = 0; i < 3; ++i) {
        profile += "#-----------\nsnapshot=" + QByteArray::number(i) + "\n#-----------\ntime=" + QByteArray::number(i * 10) +
            "\nmem_heap_B=3000\nmem_heap_extra_B=8\nmem_stacks_B=0\nheap_tree=detailed\n" + tree;
    }
    QDir dir(m_dir.path());
    QFile file(dir.filePath(QStringLiteral("hostile-labels.massif")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(profile);
    file.close();

    const Run result = run({file.fileName(),
                            QStringLiteral("--chart=hostile-chart.svg"),
                            QStringLiteral("--callgraph=hostile-graph.svg"),
                            QStringLiteral("--flamegraph=hostile-flame.svg"),
                            QStringLiteral("--folded=hostile.folded")});
    QCOMPARE(result.status, 0);
    QVERIFY2(result.err.isEmpty(), result.err.constData());
    const QString text = QString::fromUtf8(result.out);
    // Markup stays as written in the text report, while the control byte, ESC and 0xff each become
    // U+FFFD. [31m is left only as plain text.
    QVERIFY(text.contains(QStringLiteral("<b>bold</b>&amp;\"q\"\\x|y;z{r}\uFFFD\uFFFD[31m\uFFFD (<i>f</i>.c:1)")));
    QVERIFY(text.contains(QStringLiteral("./<i>prog</i> \"a\" \uFFFD[2J\uFFFD")));
    // No raw escape or control byte reaches standard output.
    QVERIFY(!result.out.contains('\x1b') && !result.out.contains('\x01'));

    // All three SVGs must still parse despite the markup in the labels.
    for (const QString &name : {QStringLiteral("hostile-chart.svg"), QStringLiteral("hostile-graph.svg"), QStringLiteral("hostile-flame.svg")}) {
        QSvgRenderer renderer(dir.filePath(name));
        QVERIFY2(renderer.isValid(), qPrintable(name));
    }
    QFile graph(dir.filePath(QStringLiteral("hostile-graph.svg")));
    QVERIFY(graph.open(QIODevice::ReadOnly));
    // The call graph escapes the label's < and > as entities.
    QVERIFY(graph.readAll().contains("&lt;b&gt;bold&lt;/b&gt;"));
    QFile flame(dir.filePath(QStringLiteral("hostile-flame.svg")));
    QVERIFY(flame.open(QIODevice::ReadOnly));
    const QByteArray flameContent = flame.readAll();
    // In the flame graph the label's &amp; becomes &amp;amp;, so it is escaped as text rather than
    // passed through as an entity.
    QVERIFY(flameContent.contains("&lt;b&gt;bold&lt;/b&gt;&amp;amp;"));
    QVERIFY(!flameContent.contains('\x01') && !flameContent.contains('\x1b'));

    QFile folded(dir.filePath(QStringLiteral("hostile.folded")));
    QVERIFY(folded.open(QIODevice::ReadOnly));
    // Two stack lines plus the empty piece after the final newline make three.
    const QList<QByteArray> lines = folded.readAll().split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0).count(';'), 2);
    // A stack is written starting from main, which sits below the hostile frame in massif's tree,
    // and ends with a space and its 2000 bytes.
    QVERIFY(lines.at(0).startsWith("main (m.c:1);"));
    QVERIFY(lines.at(0).endsWith(" 2000"));
    QVERIFY(lines.at(1).startsWith("plain (p.c:3);"));
    QVERIFY(lines.at(1).endsWith(" 1000"));
}

// Read with custom allocators: their callers take their place, as in the GUI.
void ReportProgramTest::customAllocators()
{
    // --allocator and its short form -a may be given more than once, and both names are used.
    const Run result = run({fixture(QStringLiteral("custom-alloc.massif")),
                            QStringLiteral("--format=json"),
                            QStringLiteral("--allocator"),
                            QStringLiteral("my_pool_alloc"),
                            QStringLiteral("-a"),
                            QStringLiteral("xmalloc")});
    QCOMPARE(result.status, 0);
    const QJsonObject json = QJsonDocument::fromJson(result.out).object();
    // The names given are listed in the JSON in the order given.
    QCOMPARE(json.value(QStringLiteral("allocators")).toVariant().toStringList(), (QStringList {QStringLiteral("my_pool_alloc"), QStringLiteral("xmalloc")}));
    // Only the root's direct children are compared, by function name.
    const QJsonArray children =
        json.value(QStringLiteral("tree")).toObject().value(QStringLiteral("root")).toObject().value(QStringLiteral("children")).toArray();
    QStringList functions;
    for (const QJsonValue &child : children) {
        functions.append(child.toObject().value(QStringLiteral("function")).toString());
    }
    // From the fixtures' description; the 720 bytes below the threshold are under 1%.
    QCOMPARE(functions,
             (QStringList {QStringLiteral("build_index"),
                           QStringLiteral("big_direct"),
                           QStringLiteral("cache_pages"),
                           QStringLiteral("load_config"),
                           QStringLiteral("read_names"),
                           QStringLiteral("load_config")}));
}

void ReportProgramTest::remoteFiles_data()
{
    // Each row gives the URL path served, the expected status, the text expected on standard
    // output or error, and whether the URL is given as the baseline.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("expected");
    // Fetched as the baseline of simple.massif rather than as the file itself.
    QTest::addColumn<bool>("asBaseline");

    // The report starts from the peak line, just as for the local file.
    QTest::newRow("plain") << QStringLiteral("/simple.massif") << 0 << QStringLiteral("Peak:             139.0 KiB (142,384 B) at snapshot #41") << false;
    QTest::newRow("compressed") << QStringLiteral("/templates.massif.bz2") << 0 << QStringLiteral("Command:          ./templates") << false;
    // A 404 reply is status 2. %1 stands for the server's port, filled in when checked.
    QTest::newRow("not found") << QStringLiteral("/missing.massif") << 2
                               << QStringLiteral(
                                      "quillmap-report: Download Failed: Failed to download remote massif data file http://127.0.0.1:%1/missing.massif.\n")
                               << false;
    // simple.massif compared with its own .xz copy fetched over HTTP, so the change is +0 B.
    QTest::newRow("baseline") << QStringLiteral("/simple.massif.xz") << 0
                              << QStringLiteral("Change:           Peak 139.0 KiB -> 139.0 KiB (+0 B, +0.0%); 0 sites grew by more than 10%\n") << true;
    QTest::newRow("baseline not found")
        << QStringLiteral("/missing.massif") << 2
        << QStringLiteral("quillmap-report: Download Failed: Failed to download remote massif data file http://127.0.0.1:%1/missing.massif.\n") << true;
}

// Fetched like the GUI fetches them, from a web server of the test's own.
void ReportProgramTest::remoteFiles()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, expected);
    QFETCH(bool, asBaseline);

    QTcpServer server;
    // Listens on the loopback address at a port the system picks.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    connect(&server, &QTcpServer::newConnection, &server, [&server] {
        QTcpSocket *socket = server.nextPendingConnection();
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // Answered once the whole request head is in.
            const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
            socket->setProperty("head", head);
            if (!head.contains("\r\n\r\n")) {
                return;
            }
            // Splitting on spaces gives the method first and the path second. mid(1) drops the
            // leading slash, so /simple.massif maps to the fixture simple.massif.
            const QList<QByteArray> request = head.split(' ');
            QFile file(fixture(QString::fromUtf8(request.value(1)).mid(1)));
            // Anything but GET, or a path no file opens for, gets 404 with a short body.
            const bool found = request.value(0) == "GET" && file.open(QIODevice::ReadOnly);
            const QByteArray body = found ? file.readAll() : QByteArray("not found");
            // Content-Length and Connection: close tell the client where the body ends. The socket
            // is closed right after the write.
            socket->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                          QByteArray("Content-Type: application/octet-stream\r\nContent-Length: ") + QByteArray::number(body.size()) +
                          "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        // Each socket is deleted once the client disconnects. Until then the server is its parent.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    });

    const QString url = QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(path);
    // The URL is either the only file or the baseline of the local simple.massif.
    const Run result = asBaseline ? run({fixture(QStringLiteral("simple.massif")), QStringLiteral("--baseline"), url}) : run({url});
    QCOMPARE(result.status, status);
    if (status == 0) {
        QVERIFY2(QString::fromUtf8(result.out).contains(expected), result.out.constData());
        if (asBaseline) {
            // The baseline line must show the URL exactly as given, with no rewriting.
            QVERIFY(result.out.contains(QByteArray("\nBaseline:         " + url.toUtf8() + "\n")));
        } else {
            QVERIFY(result.out.startsWith(QByteArray("File:             " + url.toUtf8() + "\n")));
        }
    } else {
        QVERIFY(result.out.isEmpty());
        // The port is put into the expected text only here, since it is known only once the server
        // listens.
        QVERIFY2(QString::fromUtf8(result.err).startsWith(expected.arg(server.serverPort())), result.err.constData());
    }
}

void ReportProgramTest::standardOptions_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    // --help is checked for two options, from the peak and comparison parts of the same help text.
    QTest::newRow("help") << QStringLiteral("--help") << QStringLiteral("--fail-if-peak <size>");
    QTest::newRow("help on comparing") << QStringLiteral("--help") << QStringLiteral("--fail-if-growth <percent>");
    QTest::newRow("version") << QStringLiteral("--version") << QStringLiteral("quillmap-report ");
}

void ReportProgramTest::standardOptions()
{
    QFETCH(QString, option);
    QFETCH(QString, expected);
    // The option alone, without any file, must still exit 0 and write to standard output.
    const Run result = run({option});
    QCOMPARE(result.status, 0);
    QVERIFY2(QString::fromUtf8(result.out).contains(expected), result.out.constData());
}

// QTEST_MAIN supplies main and the application object whose event loop run() waits in.
QTEST_MAIN(ReportProgramTest)

#include "reportprogramtest.moc"
