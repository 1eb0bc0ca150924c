/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// What watching a run live costs the run, and what it costs the window:
// bench/workload.py recorded under massif with the options of the benchmark
// input, with live dumps (vgdb all_snapshots, paced by the recorder) and
// without, best of N runs each. For the live runs: the dumps taken, the
// longest and the time spent in them as a share of the run, and the parse of
// the last dump, which a live document does on its worker per update.
//
// Then the same run recorded as a user does, in the main window (File >
// Record), with every tab: per update, the size of the dump, the time from
// the dump to the chart showing it, and the longest time the window did not
// answer meanwhile; and the run's time with the window watching it.
//
//   recordbench [--runs N] [--scale S] [--rounds R] [--max-snapshots N]

#include "documentwidget.h"
#include "filedata.h"
#include "graphviewerplugin.h"
#include "mainwindow.h"
#include "parser.h"
#include "recorder.h"
#include "recordingsession.h"

#include <KAboutData>
#include <KLocalizedString>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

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

struct Update
{
    qint64 bytes = 0;
    qint64 dumpAt = 0;
    qint64 shownAt = 0;
    // When the document had swapped in its hidden tabs too.
    qint64 settledAt = 0;
    qint64 dumpToShown = 0;
    qint64 longestStall = 0;
    // Where the stall of the swap goes: the longest gap while the new tabs
    // were built, the swap (tabs installed, selection, the data tree
    // pointed at the new data), the old tabs and data deleted, the paint.
    qint64 building = 0;
    qint64 swapping = 0;
    qint64 deleting = 0;
    qint64 painting = 0;
    // The longest gap after the chart was shown, while the hidden tabs were swapped in.
    qint64 hiddenSwaps = 0;
    bool final = false;
};

struct WindowRun
{
    qint64 milliseconds = 0;
    QList<Update> updates;
    qint64 longestStall = 0;
    bool ok = false;
};

// Records the ticks of a 5 ms timer on the GUI thread; a long gap between
// two is a time the window did not answer.
class StallMeter : public QObject
{
public:
    explicit StallMeter(const QElapsedTimer &clock) : m_clock(clock)
    {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_ticks << m_clock.elapsed();
        });
        m_ticks << m_clock.elapsed();
        m_timer.start();
    }
    qint64 lastTick() const
    {
        return m_ticks.constLast();
    }
    /// The first tick after @p time: it ends the gap that holds @p time.
    qint64 tickAfter(qint64 time) const
    {
        const auto after = std::upper_bound(m_ticks.cbegin(), m_ticks.cend(), time);
        return after == m_ticks.cend() ? time : *after;
    }
    /// The longest gap between ticks that ended in [from, to].
    qint64 longestGap(qint64 from, qint64 to) const
    {
        qint64 longest = 0;
        for (qsizetype i = 1; i < m_ticks.size(); ++i) {
            if (m_ticks.at(i) >= from && m_ticks.at(i) <= to) {
                longest = qMax(longest, m_ticks.at(i) - m_ticks.at(i - 1));
            }
        }
        return longest;
    }

private:
    const QElapsedTimer &m_clock;
    QTimer m_timer;
    QList<qint64> m_ticks;
};

WindowRun recordInWindow(const RecordOptions &options)
{
    WindowRun run;
    QElapsedTimer clock;
    clock.start();
    StallMeter stalls(clock);
    MainWindow window;
    window.resize(1400, 900);
    window.show();
    window.record(options);
    auto *document = qobject_cast<DocumentWidget *>(window.findChild<QTabWidget *>(QStringLiteral("documents"))->currentWidget());
    RecordingSession *session = RecordingSession::of(document);
    if (!session) {
        return run;
    }
    struct Dump
    {
        qint64 at;
        qint64 bytes;
    };
    // Dumps not shown yet; the document parses the first and keeps only the latest of the others.
    QList<Dump> pending;
    QObject::connect(session->recorder(), &Recorder::liveDataAvailable, &window, [&](const QString &path) {
        pending << Dump {clock.elapsed(), QFileInfo(path).size()};
    });
    bool ended = false;
    QObject::connect(session->recorder(), &Recorder::finished, &window, [&](const RecordResult &result) {
        run.milliseconds = result.milliseconds;
        run.ok = result.ending == RecordResult::Ending::Exited;
        pending = {Dump {clock.elapsed(), QFileInfo(result.file).size()}};
        ended = true;
    });
    QEventLoop loop;
    QObject::connect(session->recorder(), &Recorder::failed, &loop, [&](RecordError, const QString &message) {
        QTextStream(stderr) << "recordbench: " << message << Qt::endl;
        loop.quit();
    });
    // A dump that does not read (one taken before the program began) is skipped.
    QObject::connect(document, &DocumentWidget::replacementFailed, &window, [&] {
        if (!pending.isEmpty()) {
            pending.removeFirst();
        }
    });
    // The first dump is the document's first data, which it loads as a file; each later one replaces the data.
    const auto showUpdate = [&] {
        if (pending.isEmpty()) {
            return;
        }
        const Dump dump = pending.takeFirst();
        if (pending.size() > 1) {
            pending = {pending.constLast()};
        }
        const bool final = ended && pending.isEmpty();
        // After the main window's own answer to the same signal.
        const qint64 replacedAt = clock.elapsed();
        const qint64 tickBefore = stalls.lastTick();
        // Shown once the window has painted the new tabs.
        QTimer::singleShot(0, &window, [&, dump, final, replacedAt, tickBefore] {
            const qint64 painting = clock.elapsed();
            window.repaint();
            const qint64 shown = clock.elapsed();
            run.updates << Update {dump.bytes,
                                   dump.at,
                                   shown,
                                   shown,
                                   shown - dump.at,
                                   0,
                                   stalls.longestGap(dump.at, tickBefore),
                                   replacedAt - tickBefore,
                                   painting - replacedAt,
                                   shown - painting,
                                   0,
                                   final};
            // The hidden tabs follow in turns of their own: their stalls belong to the update.
            auto *settle = new QTimer(&window);
            settle->setInterval(5);
            QObject::connect(settle, &QTimer::timeout, &window, [&, settle, index = run.updates.size() - 1, final] {
                if (document->isReplacing()) {
                    return;
                }
                run.updates[index].settledAt = clock.elapsed();
                settle->stop();
                settle->deleteLater();
                if (final) {
                    loop.quit();
                }
            });
            settle->start();
        });
    };
    QObject::connect(document, &DocumentWidget::loadingFinished, &window, showUpdate);
    QObject::connect(document, &DocumentWidget::dataReplaced, &window, showUpdate);
    loop.exec();
    // Up to the tick after the chart was shown: the gap that ends there holds the last of the work.
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    for (Update &update : run.updates) {
        const qint64 settled = stalls.tickAfter(qMax(update.shownAt, update.settledAt));
        update.longestStall = stalls.longestGap(update.dumpAt, settled);
        update.hiddenSwaps = stalls.longestGap(stalls.tickAfter(update.shownAt) + 1, settled);
    }
    run.longestStall = stalls.longestGap(0, clock.elapsed());
    if (QFile::exists(session->recorder()->outputFile())) {
        QFile::remove(session->recorder()->outputFile());
    }
    return run;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("quillmap");
    KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("bench"));
    KAboutData::setApplicationData(about);
    addGraphViewerPluginPaths();
    QCommandLineParser parser;
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of each kind (best is shown)."), QStringLiteral("N"), QStringLiteral("3"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"), QStringLiteral("The workload's SCALE."), QStringLiteral("S"), QStringLiteral("1"));
    parser.addOption(runsOption);
    parser.addOption(scaleOption);
    // A longer run gives more live updates of the full size and a steadier share of the run.
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), QStringLiteral("The workload's ROUNDS."), QStringLiteral("R"), QStringLiteral("1"));
    parser.addOption(roundsOption);
    const QCommandLineOption snapshotsOption(
        QStringLiteral("max-snapshots"), QStringLiteral("massif's --max-snapshots."), QStringLiteral("N"), QStringLiteral("1000"));
    parser.addOption(snapshotsOption);
    parser.addHelpOption();
    parser.process(application);
    const int runs = qMax(1, parser.value(runsOption).toInt());

    QTemporaryDir folder;
    RecordOptions options;
    options.program = QStringLiteral("/usr/bin/python3");
    options.arguments = {QStringLiteral(QUILLMAP_BENCH_WORKLOAD), parser.value(scaleOption), parser.value(roundsOption)};
    options.workingDirectory = folder.path();
    options.detailedFrequency = 1;
    options.maxSnapshots = parser.value(snapshotsOption).toInt();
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

    // As a user records it: the window shows every update.
    WindowRun shown;
    for (int i = 0; i < runs; ++i) {
        const WindowRun run = recordInWindow(options);
        if (!run.ok) {
            return 1;
        }
        if (!shown.ok || run.milliseconds < shown.milliseconds) {
            shown = run;
        }
    }
    const double windowChange = 100.0 * (shown.milliseconds - quiet.milliseconds) / quiet.milliseconds;
    out << Qt::endl
        << "run recorded in the window: " << seconds(shown.milliseconds) << " (" << (windowChange >= 0 ? "+" : "") << QString::number(windowChange, 'f', 1)
        << " % against the run without live dumps)" << Qt::endl;
    out << "updates shown (size of the dump, dump to chart shown, longest GUI stall meanwhile; of the stall at the swap: the longest\n"
           "while the new tabs were built, the swap of the shown tab with the data tree, handing the old data over, the paint,\n"
           "then the longest while the hidden tabs were swapped in):"
        << Qt::endl;
    qint64 longestUpdateStall = 0;
    for (const Update &update : std::as_const(shown.updates)) {
        out << "  " << QString::number(update.bytes / 1e6, 'f', 1).rightJustified(7) << " MB " << QString::number(update.dumpToShown).rightJustified(6)
            << " ms " << QString::number(update.longestStall).rightJustified(6) << " ms   " << update.building << " / " << update.swapping << " / "
            << update.deleting << " / " << update.painting << ", " << update.hiddenSwaps << " ms" << (update.final ? "  (the final file)" : "") << Qt::endl;
        longestUpdateStall = std::max(longestUpdateStall, update.longestStall);
    }
    out << "longest GUI stall in an update: " << longestUpdateStall << " ms; in the whole recording: " << shown.longestStall << " ms" << Qt::endl;
    return 0;
}
