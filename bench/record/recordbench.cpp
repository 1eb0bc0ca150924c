/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// What watching a run live costs the run: bench/workload.py recorded under
// massif with the options of the benchmark input, with live dumps (vgdb
// all_snapshots about once a second) and without, best of N runs each. For
// the live runs: the dumps taken, the longest and the time spent in them as a
// share of the run, the pause the recorder chose after the longest, and the
// parse of the last dump, which a live document does on its worker per update.
//
//   recordbench [--runs N] [--scale S]

#include "filedata.h"
#include "parser.h"
#include "recorder.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>

using namespace Massif;

namespace {

struct Run
{
    qint64 milliseconds = 0;
    int dumps = 0;
    qint64 longestDump = 0;
    qint64 dumpMilliseconds = 0;
    int intervalAfterLongest = 0;
    qint64 lastDumpBytes = 0;
    double lastDumpParseSeconds = 0;
    int snapshots = 0;
    bool ok = false;
};

double parseSeconds(const QString &path, int *snapshots)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    QElapsedTimer clock;
    clock.start();
    Parser parser;
    const std::unique_ptr<FileData> data(parser.parse(&file, {}));
    *snapshots = data ? int(data->snapshots().size()) : 0;
    return clock.elapsed() / 1000.0;
}

Run record(const RecordOptions &options, bool live)
{
    Run run;
    Recorder recorder;
    if (!live) {
        recorder.setVgdbProgram(QStringLiteral("/nonexistent/vgdb"));
    }
    QString lastDump;
    QTemporaryDir keep;
    QObject::connect(&recorder, &Recorder::liveDataAvailable, &recorder, [&](const QString &path) {
        ++run.dumps;
        // Kept beside the recorder's own, which it deletes two dumps later.
        lastDump = keep.filePath(QStringLiteral("last.massif"));
        QFile::remove(lastDump);
        QFile::copy(path, lastDump);
    });
    const auto dumpEnded = [&] {
        const qint64 took = recorder.lastDumpMilliseconds();
        run.dumpMilliseconds += took;
        if (took >= run.longestDump) {
            run.longestDump = took;
            run.intervalAfterLongest = recorder.interval();
        }
    };
    QObject::connect(&recorder, &Recorder::liveDataAvailable, &recorder, dumpEnded);
    QObject::connect(&recorder, &Recorder::liveDumpSkipped, &recorder, dumpEnded);
    QEventLoop loop;
    QObject::connect(&recorder, &Recorder::finished, &loop, [&](const RecordResult &result) {
        run.milliseconds = result.milliseconds;
        run.ok = result.ending == RecordResult::Ending::Exited;
        QFile::remove(result.file);
        loop.quit();
    });
    QObject::connect(&recorder, &Recorder::failed, &loop, [&](RecordError, const QString &message) {
        QTextStream(stderr) << "recordbench: " << message << Qt::endl;
        loop.quit();
    });
    if (!recorder.start(options)) {
        QTextStream(stderr) << "recordbench: " << recorder.errorString() << Qt::endl;
        return run;
    }
    loop.exec();
    if (!lastDump.isEmpty()) {
        run.lastDumpBytes = QFileInfo(lastDump).size();
        run.lastDumpParseSeconds = parseSeconds(lastDump, &run.snapshots);
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each kind (best is shown)."), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("The workload's SCALE."), QStringLiteral("S"), QStringLiteral("1"));
    parser.addOption(runsOption);
    parser.addOption(scaleOption);
    parser.addHelpOption();
    parser.process(application);
    const int runs = qMax(1, parser.value(runsOption).toInt());

    QTemporaryDir folder;
    RecordOptions options;
    options.program = QStringLiteral("/usr/bin/python3");
    options.arguments = {QStringLiteral(QUILLMAP_BENCH_WORKLOAD), parser.value(scaleOption)};
    options.workingDirectory = folder.path();
    options.detailedFrequency = 1;
    options.maxSnapshots = 1000;
    options.depth = 60;
    options.threshold = 0.01;

    QTextStream out(stdout);
    out << "recorded: " << options.commandLine() << Qt::endl;
    Run quiet;
    Run live;
    for (int i = 0; i < runs; ++i) {
        const Run a = record(options, false);
        const Run b = record(options, true);
        if (!a.ok || !b.ok) {
            return 1;
        }
        if (!quiet.ok || a.milliseconds < quiet.milliseconds) {
            quiet = a;
        }
        if (!live.ok || b.milliseconds < live.milliseconds) {
            live = b;
        }
    }
    const auto seconds = [](qint64 milliseconds) {
        return QString::number(milliseconds / 1000.0, 'f', 2) + QStringLiteral(" s");
    };
    out << "run without live dumps: " << seconds(quiet.milliseconds) << Qt::endl;
    const double change = 100.0 * (live.milliseconds - quiet.milliseconds) / quiet.milliseconds;
    out << "run with live dumps:    " << seconds(live.milliseconds) << " (" << (change >= 0 ? "+" : "") << QString::number(change, 'f', 1) << " %)" << Qt::endl;
    out << "dumps: " << live.dumps << ", " << seconds(live.dumpMilliseconds) << " in all ("
        << QString::number(100.0 * live.dumpMilliseconds / qMax<qint64>(1, live.milliseconds), 'f', 1) << " % of the run), longest "
        << seconds(live.longestDump) << ", then a pause of " << seconds(live.intervalAfterLongest) << Qt::endl;
    out << "last dump: " << QString::number(live.lastDumpBytes / 1e6, 'f', 1) << " MB, " << live.snapshots << " snapshots, parsed in "
        << QString::number(live.lastDumpParseSeconds, 'f', 2) << " s" << Qt::endl;
    return 0;
}
