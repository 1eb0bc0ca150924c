/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "recorder.h"

#include "fixtures.h"
#include "snapshotitem.h"

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <sys/types.h>

using namespace Massif;

namespace {

/// Options that run the steps program for @p steps steps in @p folder.
RecordOptions stepsOptions(const QString &folder, int steps, int status = 0)
{
    RecordOptions options;
    options.program = QStringLiteral(STEPS_PROGRAM);
    options.arguments = {QString::number(steps), QString::number(status)};
    options.workingDirectory = folder;
    return options;
}

/// The lines of @p channel the recorder has told so far.
QStringList linesOf(const QSignalSpy &spy, Recorder::Channel channel)
{
    QStringList lines;
    for (const QList<QVariant> &arguments : spy) {
        if (arguments.at(1).value<Recorder::Channel>() == channel) {
            lines << arguments.at(0).toString();
        }
    }
    return lines;
}

/// The largest heap in a massif file, or -1 when it does not parse.
qint64 largestHeap(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const std::unique_ptr<FileData> data = parseDevice(&file);
    if (!data) {
        return -1;
    }
    qint64 largest = 0;
    for (const SnapshotItem *snapshot : data->snapshots()) {
        largest = qMax<qint64>(largest, snapshot->memHeap());
    }
    return largest;
}

/// Writes an executable shell script standing in for vgdb.
QString fakeVgdb(const QTemporaryDir &folder, const QByteArray &body)
{
    const QString path = folder.filePath(QStringLiteral("fake-vgdb"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly)) {
        return {};
    }
    script.write("#!/bin/sh\n" + body + "\n");
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

bool isAlive(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class RecorderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void liveUpdatesThenStop();
    void endsByItself_data();
    void endsByItself();
    void argumentsAndEnvironment();
    void startFailures_data();
    void startFailures();
    void valgrindRefuses();
    void liveUpdatesUnavailable_data();
    void liveUpdatesUnavailable();
    void badDumpIsSkipped();
    void stopKillsWhatIgnoresTerm();
    void nothingLeftRunning();
    void pacing_data();
    void pacing();
    void snapshotsInFile_data();
    void snapshotsInFile();

private:
    QTemporaryDir m_folder;
};

void RecorderTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        QSKIP("valgrind is not installed");
    }
}

void RecorderTest::liveUpdatesThenStop()
{
    Recorder recorder;
    recorder.setMinimumInterval(100);
    QSignalSpy live(&recorder, &Recorder::liveDataAvailable);
    QSignalSpy lines(&recorder, &Recorder::outputLine);
    QSignalSpy finished(&recorder, &Recorder::finished);
    QVERIFY2(recorder.start(stepsOptions(m_folder.path(), 3)), qPrintable(recorder.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(linesOf(lines, Recorder::Channel::ProgramOutput).contains(QLatin1String("step 1")), 20000);

    // A dump taken while the program waits shows the first step (one begun
    // before the step may still come first).
    const auto latestHeap = [&live] {
        return live.isEmpty() ? qint64(-1) : largestHeap(live.last().at(0).toString());
    };
    QTRY_COMPARE_WITH_TIMEOUT(latestHeap(), qint64(100000), 20000);
    QVERIFY(recorder.isRunning());

    ::kill(pid_t(recorder.processId()), SIGUSR1);
    QTRY_COMPARE_WITH_TIMEOUT(latestHeap(), qint64(200000), 20000);
    QVERIFY(recorder.isRunning());
    QTRY_VERIFY(linesOf(lines, Recorder::Channel::ProgramOutput).contains(QLatin1String("step 2")));
    // The dump before the latest stays readable for a reader still at it.
    QVERIFY(QFile::exists(live.at(live.size() - 2).at(0).toString()));

    // Stop leaves massif's own file, which opens.
    recorder.stop();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    const auto result = finished.first().at(0).value<RecordResult>();
    QCOMPARE(result.ending, RecordResult::Ending::Stopped);
    QCOMPARE(result.file, m_folder.filePath(QStringLiteral("massif.out.%1").arg(recorder.processId())));
    QCOMPARE(largestHeap(result.file), qint64(200000));
    QVERIFY(!recorder.isRunning());
    QVERIFY(linesOf(lines, Recorder::Channel::Valgrind).join(QLatin1Char('\n')).contains(QLatin1String("Massif, a heap profiler")));
}

void RecorderTest::endsByItself_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("ending");
    QTest::addColumn<QString>("outputFile");

    QTest::newRow("success") << 0 << int(RecordResult::Ending::Exited) << QString();
    QTest::newRow("failure status, chosen file") << 3 << int(RecordResult::Ending::Failed) << QStringLiteral("chosen.%p.massif");
}

void RecorderTest::endsByItself()
{
    QFETCH(int, status);
    QFETCH(int, ending);
    QFETCH(QString, outputFile);

    Recorder recorder;
    QSignalSpy lines(&recorder, &Recorder::outputLine);
    QSignalSpy finished(&recorder, &Recorder::finished);
    QSignalSpy failed(&recorder, &Recorder::failed);
    RecordOptions options = stepsOptions(m_folder.path(), 1, status);
    options.outputFile = outputFile;
    QVERIFY(recorder.start(options));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QVERIFY(failed.isEmpty());

    // The file opens anyway, and the result says how the program ended.
    const auto result = finished.first().at(0).value<RecordResult>();
    QCOMPARE(int(result.ending), ending);
    QCOMPARE(result.status, status);
    QCOMPARE(largestHeap(result.file), qint64(100000));
    if (!outputFile.isEmpty()) {
        QCOMPARE(result.file, m_folder.filePath(QStringLiteral("chosen.%1.massif").arg(recorder.processId())));
    }
    QVERIFY(result.describe().contains(QString::number(status)) || status == 0);
    QCOMPARE(linesOf(lines, Recorder::Channel::ProgramOutput), QStringList {QStringLiteral("step 1")});
    QCOMPARE(linesOf(lines, Recorder::Channel::ProgramError), QStringList {QStringLiteral("done")});
}

void RecorderTest::argumentsAndEnvironment()
{
    Recorder recorder;
    QSignalSpy lines(&recorder, &Recorder::outputLine);
    QSignalSpy finished(&recorder, &Recorder::finished);
    RecordOptions options = stepsOptions(m_folder.path(), 1);
    options.arguments << QStringLiteral("term") << QStringLiteral("two words") << QStringLiteral("$HOME") << QStringLiteral("*");
    options.environment = {QStringLiteral("STEPS_GREETING=hello there")};
    QVERIFY(recorder.start(options));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);

    // Handed over as they are: no shell splits or expands them.
    QCOMPARE(linesOf(lines, Recorder::Channel::ProgramOutput),
             (QStringList {QStringLiteral("arg=two words"),
                           QStringLiteral("arg=$HOME"),
                           QStringLiteral("arg=*"),
                           QStringLiteral("env=hello there"),
                           QStringLiteral("step 1")}));
}

void RecorderTest::startFailures_data()
{
    QTest::addColumn<QString>("valgrind");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("inMessage");

    const QString steps = QStringLiteral(STEPS_PROGRAM);
    QTest::newRow("no valgrind") << QStringLiteral("/nonexistent/valgrind") << steps << QString() << int(RecordError::ValgrindMissing)
                                 << QStringLiteral("package “valgrind”");
    QTest::newRow("no valgrind on PATH") << QStringLiteral("quillmap-no-such-valgrind") << steps << QString() << int(RecordError::ValgrindMissing)
                                         << QStringLiteral("package “valgrind”");
    QTest::newRow("no program") << QString() << QStringLiteral("/nonexistent/prog") << QString() << int(RecordError::ProgramMissing)
                                << QStringLiteral("/nonexistent/prog");
    QTest::newRow("no program on PATH") << QString() << QStringLiteral("quillmap-no-such-program") << QString() << int(RecordError::ProgramMissing)
                                        << QStringLiteral("quillmap-no-such-program");
    QTest::newRow("empty program") << QString() << QString() << QString() << int(RecordError::ProgramMissing) << QStringLiteral("No program");
    QTest::newRow("not executable") << QString() << QStringLiteral(STEPS_SOURCE) << QString() << int(RecordError::ProgramNotExecutable)
                                    << QStringLiteral("steps.c");
    QTest::newRow("a folder") << QString() << QStringLiteral("/tmp") << QString() << int(RecordError::ProgramNotExecutable) << QStringLiteral("/tmp");
    QTest::newRow("no working folder") << QString() << steps << QStringLiteral("/nonexistent/folder") << int(RecordError::WorkingFolderMissing)
                                       << QStringLiteral("/nonexistent/folder");
}

void RecorderTest::startFailures()
{
    QFETCH(QString, valgrind);
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QFETCH(int, error);
    QFETCH(QString, inMessage);

    Recorder recorder;
    if (!valgrind.isEmpty()) {
        recorder.setValgrindProgram(valgrind);
    }
    QSignalSpy started(&recorder, &Recorder::started);
    RecordOptions options;
    options.program = program;
    options.workingDirectory = folder;
    QVERIFY(!recorder.start(options));
    QCOMPARE(int(recorder.error()), error);
    QVERIFY2(recorder.errorString().contains(inMessage), qPrintable(recorder.errorString()));
    QVERIFY(!recorder.isRunning());
    QTest::qWait(50);
    QVERIFY(started.isEmpty());
}

void RecorderTest::valgrindRefuses()
{
    Recorder recorder;
    QSignalSpy failed(&recorder, &Recorder::failed);
    QSignalSpy finished(&recorder, &Recorder::finished);
    RecordOptions options = stepsOptions(m_folder.path(), 1);
    options.extraValgrindOptions = {QStringLiteral("--no-such-option=1")};
    QVERIFY(recorder.start(options));
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QVERIFY(finished.isEmpty());
    QCOMPARE(failed.first().at(0).value<RecordError>(), RecordError::ValgrindRefused);
    // Valgrind's own words.
    const QString message = failed.first().at(1).toString();
    QVERIFY2(message.contains(QLatin1String("--no-such-option=1")), qPrintable(message));
}

void RecorderTest::liveUpdatesUnavailable_data()
{
    QTest::addColumn<QByteArray>("vgdb");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("inMessage");

    QTest::newRow("no vgdb") << QByteArray() << int(RecordError::VgdbMissing) << QStringLiteral("without live updates");
    // What vgdb prints when the system refuses it ptrace.
    QTest::newRow("ptrace refused") << QByteArray("echo 'vgdb error: error attach main pid 1234: Operation not permitted' >&2; exit 1")
                                    << int(RecordError::PtraceRefused) << QStringLiteral("kernel.yama.ptrace_scope");
}

void RecorderTest::liveUpdatesUnavailable()
{
    QFETCH(QByteArray, vgdb);
    QFETCH(int, error);
    QFETCH(QString, inMessage);

    QTemporaryDir scripts;
    Recorder recorder;
    recorder.setMinimumInterval(100);
    recorder.setVgdbProgram(vgdb.isEmpty() ? QStringLiteral("/nonexistent/vgdb") : fakeVgdb(scripts, vgdb));
    QSignalSpy unavailable(&recorder, &Recorder::liveUpdatesUnavailable);
    QSignalSpy live(&recorder, &Recorder::liveDataAvailable);
    QSignalSpy finished(&recorder, &Recorder::finished);
    QSignalSpy lines(&recorder, &Recorder::outputLine);
    QVERIFY(recorder.start(stepsOptions(m_folder.path(), 2)));
    QTRY_COMPARE_WITH_TIMEOUT(unavailable.size(), 1, 20000);
    QCOMPARE(int(unavailable.first().at(0).value<RecordError>()), error);
    const QString message = unavailable.first().at(1).toString();
    QVERIFY2(message.contains(inMessage), qPrintable(message));

    // The recording goes on and ends with its file.
    QVERIFY(recorder.isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(linesOf(lines, Recorder::Channel::ProgramOutput).contains(QLatin1String("step 1")), 20000);
    ::kill(pid_t(recorder.processId()), SIGUSR1);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 20000);
    QCOMPARE(largestHeap(finished.first().at(0).value<RecordResult>().file), qint64(200000));
    QVERIFY(live.isEmpty());
    QCOMPARE(unavailable.size(), 1);
}

void RecorderTest::badDumpIsSkipped()
{
    QTemporaryDir scripts;
    Recorder recorder;
    recorder.setMinimumInterval(100);
    // A dump cut short: the header, then nothing.
    recorder.setVgdbProgram(fakeVgdb(scripts, QByteArray("printf 'desc: (none)\\ncmd: ./steps\\ntime_unit: i\\n#---' > \"$3\"")));
    QSignalSpy skipped(&recorder, &Recorder::liveDumpSkipped);
    QSignalSpy live(&recorder, &Recorder::liveDataAvailable);
    QSignalSpy unavailable(&recorder, &Recorder::liveUpdatesUnavailable);
    QVERIFY(recorder.start(stepsOptions(m_folder.path(), 2)));
    QTRY_VERIFY_WITH_TIMEOUT(skipped.size() >= 2, 20000);
    QVERIFY(live.isEmpty());
    QVERIFY(unavailable.isEmpty());
    recorder.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.isRunning(), 20000);
}

void RecorderTest::stopKillsWhatIgnoresTerm()
{
    Recorder recorder;
    QSignalSpy lines(&recorder, &Recorder::outputLine);
    QSignalSpy failed(&recorder, &Recorder::failed);
    RecordOptions options = stepsOptions(m_folder.path(), 2);
    options.arguments << QStringLiteral("keep");
    QVERIFY(recorder.start(options));
    QTRY_VERIFY_WITH_TIMEOUT(linesOf(lines, Recorder::Channel::ProgramOutput).contains(QLatin1String("step 1")), 20000);
    const qint64 pid = recorder.processId();
    recorder.stop();
    QTest::qWait(Recorder::StopGraceMilliseconds / 2);
    QVERIFY(recorder.isRunning());
    // SIGKILL leaves no file: the user is told.
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, Recorder::StopGraceMilliseconds + 10000);
    QCOMPARE(failed.first().at(0).value<RecordError>(), RecordError::NoOutputFile);
    QVERIFY(!isAlive(pid));
}

void RecorderTest::nothingLeftRunning()
{
    auto recorder = std::make_unique<Recorder>();
    QSignalSpy lines(recorder.get(), &Recorder::outputLine);
    QVERIFY(recorder->start(stepsOptions(m_folder.path(), 3)));
    QTRY_VERIFY_WITH_TIMEOUT(linesOf(lines, Recorder::Channel::ProgramOutput).contains(QLatin1String("step 1")), 20000);
    const qint64 pid = recorder->processId();
    QVERIFY(isAlive(pid));
    recorder.reset();
    QVERIFY(!isAlive(pid));
}

void RecorderTest::pacing_data()
{
    // The file massif would write at a time of the run: its header alone
    // before @c quiet ms, then growing by @c rate bytes per ms up to @c largest.
    QTest::addColumn<qint64>("quiet");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("largest");
    QTest::addColumn<int>("fewestDumps");
    // What it takes vgdb to reach the run, which stands still meanwhile.
    QTest::addColumn<qint64>("reach");
    // Whether the pacer is told how full of snapshots the file is: it grows
    // with them and holds them all at its largest.
    QTest::addColumn<bool>("counted");
    constexpr qint64 MB = 1000 * 1000;
    QTest::newRow("small file") << qint64(0) << 1e6 << MB << 70 << qint64(100) << false;
    // A program asleep in a system call, which vgdb reaches through ptrace.
    QTest::newRow("small file, slow reach") << qint64(0) << 1e6 << MB << 35 << qint64(200) << false;
    QTest::newRow("large file from the start") << qint64(0) << 1e12 << 200 * MB << 3 << qint64(100) << false;
    QTest::newRow("steady growth") << qint64(0) << 10.0 * MB / 1000 << 600 * MB << 3 << qint64(100) << false;
    QTest::newRow("steady growth, counted") << qint64(0) << 10.0 * MB / 1000 << 600 * MB << 3 << qint64(100) << true;
    // As bench/workload.py: quiet while Python starts, then 100 MB/s up to 400 MB.
    QTest::newRow("sudden growth") << qint64(800) << 100.0 * MB / 1000 << 400 * MB << 3 << qint64(100) << false;
    QTest::newRow("sudden growth, counted") << qint64(800) << 100.0 * MB / 1000 << 400 * MB << 3 << qint64(100) << true;
    // The workload with massif's 100 snapshots: its file stops near 50 MB
    // within a second; the updates must not stop with it.
    QTest::newRow("sudden growth, then none") << qint64(800) << 100.0 * MB / 1000 << 50 * MB << 15 << qint64(100) << true;
}

void RecorderTest::pacing()
{
    QFETCH(qint64, quiet);
    QFETCH(double, rate);
    QFETCH(qint64, largest);
    QFETCH(int, fewestDumps);
    QFETCH(qint64, reach);
    QFETCH(bool, counted);

    // A two-minute run on a made-up clock. A dump takes vgdb @c reach ms to
    // reach the run, then 8 ms per MB written, as measured on valgrind 3.19; the
    // run stands still for all of it, the reach too.
    const auto bytesAt = [&](qint64 time) {
        return 400 + qint64(std::min(double(largest), rate * double(std::max<qint64>(0, time - quiet))));
    };
    constexpr qint64 RunMilliseconds = 120000;
    DumpPacer pacer(1000);
    qint64 time = 0;
    qint64 held = 0;
    int dumps = 0;
    double worstShare = 0.0;
    double worstPause = 0.0;
    int pause = 0;
    while ((time += (pause = pacer.interval())) < RunMilliseconds) {
        const qint64 bytes = bytesAt(time);
        const qint64 holds = bytes * 8 / 1000000;
        pacer.addDump(time, reach + holds, bytes, counted ? double(bytes) / double(largest + 400) : 0.0);
        time += reach + holds;
        held += reach + holds;
        // The first dump, of a file not seen before, cannot be foreseen, nor
        // the second when the file began to grow after the first.
        if (++dumps > 2) {
            worstShare = std::max(worstShare, double(held) / double(time));
            // Against the pause the dump that ended it needs, where it was not waiting to make up for earlier ones.
            worstPause = std::max(worstPause, pause * DumpPacer::Share / double(reach + holds));
        }
    }
    // About the share: a dump may come out longer than foreseen.
    QVERIFY2(worstShare <= 1.2 * DumpPacer::Share, qPrintable(QString::number(worstShare)));
    QVERIFY2(double(held) / double(RunMilliseconds) <= 1.1 * DumpPacer::Share, qPrintable(QString::number(double(held) / RunMilliseconds)));
    // Live updates go on all the same, and no further apart than the share asks.
    QVERIFY2(dumps >= fewestDumps, qPrintable(QString::number(dumps)));
    QVERIFY2(worstPause <= 2.0, qPrintable(QString::number(worstPause)));
}

void RecorderTest::snapshotsInFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("snapshots");
    const QByteArray header = QByteArrayLiteral("desc: (none)\ncmd: ./a\ntime_unit: i\n#-----------\n");
    const auto snapshot = [](int number, const QByteArray &tree) {
        return QByteArrayLiteral("snapshot=") + QByteArray::number(number) + QByteArrayLiteral("\n#-----------\ntime=0\nmem_heap_B=0\nheap_tree=") + tree;
    };
    QTest::newRow("empty trees") << header + snapshot(0, "empty\n") + snapshot(1, "empty\n") + snapshot(2, "empty\n") << 3;
    QTest::newRow("the first line") << snapshot(0, "empty\n") << 1;
    // A function's name is no snapshot line.
    QTest::newRow("a name with the word") << header + snapshot(0, "detailed\nn0: 8 0x1: snapshot=7 (a.c:1)\n") << 1;
    // Its line across the border of two blocks read from the end.
    const qsizetype cut = 64 * 1024 + 4 - snapshot(40, {}).size() - 10;
    QTest::newRow("a large last tree") << header + snapshot(40, "detailed\n" + QByteArray(cut, 'x') + "\n") << 41;
    QTest::newRow("beyond the search") << header + snapshot(5, "detailed\n" + QByteArray(DumpPacer::SnapshotSearchBytes, 'x') + "\n") << -1;
    QTest::newRow("no snapshot") << header << -1;
    QTest::newRow("no number") << header + "snapshot=x\n" << -1;
}

void RecorderTest::snapshotsInFile()
{
    QFETCH(QByteArray, text);
    QFETCH(int, snapshots);
    const QString path = m_folder.filePath(QStringLiteral("counted.massif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    QCOMPARE(DumpPacer::snapshotsInFile(path), snapshots);
}

QTEST_GUILESS_MAIN(RecorderTest)

#include "recordertest.moc"
