/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// Times Massif::Parser::parse over one file, read as the parse worker reads it.
// Prints one line: seconds, MB/s of the uncompressed text, memory held by the
// parsed data, peak resident memory, and the shape of the data.
//
//   parsebench FILE [PLAIN-BYTES] [--threads N]   (N = 0, the default: one per core)

#include "filedata.h"
#include "functionranking.h"
#include "growthanalysis.h"
#include "parser.h"
#include "readaheaddevice.h"
#include "residentmemory.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KCompressionDevice>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTextStream>

#include <memory>

#include <sys/resource.h>

namespace {

qint64 peakResidentBytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes, hence the factor of 1024.
    return qint64(usage.ru_maxrss) * 1024;
}

// Counts gathered by walking the heap trees: every node visited, and the distinct label buffers by
// address.
struct Shape
{
    qint64 nodes = 0;
    QSet<const char *> labelBuffers;
};

void measure(const Massif::TreeLeafItem *node, Shape *shape)
{
    ++shape->nodes;
    // The pointer is stored, not the text, so two nodes that share one label buffer count once,
    // while equal labels in separate buffers count twice.
    shape->labelBuffers.insert(node->label().constData());
    // The recursion goes as deep as the tree, one call per level.
    const auto children = node->children();
    for (const Massif::TreeLeafItem *child : children) {
        measure(child, shape);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    int threads = 0;
    const qsizetype threadsOption = arguments.indexOf(QStringLiteral("--threads"));
    // The index must be above 0, which skips the program name, and a value must follow. Option and
    // value are both removed so FILE and PLAIN-BYTES keep indices 1 and 2: "parsebench f.gz
    // --threads 4 9000000" becomes "parsebench f.gz 9000000".
    if (threadsOption > 0 && threadsOption + 1 < arguments.size()) {
        threads = arguments.at(threadsOption + 1).toInt();
        arguments.remove(threadsOption, 2);
    }
    // The parse worker's own work after the parse, timed on its own: to standard error.
    const bool analyses = arguments.removeAll(QStringLiteral("--analyses")) > 0;
    // The flags are stripped before this check, so a lone "--analyses" is not taken for FILE.
    if (arguments.size() < 2) {
        QTextStream(stderr) << "usage: parsebench FILE [plain-bytes] [--threads N] [--analyses]\n";
        return 2;
    }
    const QString path = arguments.at(1);
    // Without PLAIN-BYTES the rate uses the size on disk, which is smaller than the text parsed
    // when the file is compressed.
    const double textBytes = arguments.size() > 2 ? arguments.at(2).toDouble() : QFile(path).size();

    KCompressionDevice device(path);
    if (!device.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "cannot open " << path << '\n';
        return 1;
    }
    // As the parse worker reads it.
    Massif::ReadAheadDevice input(&device);
    input.open(QIODevice::ReadOnly);
    // The later difference is charged to the parsed data, along with anything else allocated
    // during the parse.
    const qint64 before = residentBytes();
    QElapsedTimer timer;
    // Only the parse is timed: opening the devices is left out.
    timer.start();
    Massif::Parser parser;
    parser.setThreadCount(threads);
    std::unique_ptr<Massif::FileData> data(parser.parse(&input));
    const double seconds = timer.nsecsElapsed() / 1e9;
    // This is measured before the failure check, but it is only printed when the parse succeeded.
    const qint64 held = residentBytes() - before;
    if (!data) {
        QTextStream(stderr) << "parse failed in line " << parser.errorLine() << '\n';
        return 1;
    }

    // The analyses run after the parse has been timed and report on standard error, so standard
    // output stays a single line.
    if (analyses) {
        QElapsedTimer step;
        step.start();
        const Massif::FunctionRanking ranking = Massif::FunctionRanking::of(data.get());
        const double rankingSeconds = step.nsecsElapsed() / 1e9;
        step.restart();
        const Massif::GrowthAnalysis growth = Massif::GrowthAnalysis::of(data.get());
        const double growthSeconds = step.nsecsElapsed() / 1e9;
        QTextStream(stderr) << QString::asprintf(
            "parse %.3f s, function ranking %.3f s, growth analysis %.3f s (%.1f%% of the parse; %lld sites, %lld suspects)\n",
            seconds,
            rankingSeconds,
            growthSeconds,
            growthSeconds * 100.0 / seconds,
            qint64(growth.sites.size()),
            qint64(growth.suspects.size()));
    }

    Shape shape;
    const auto snapshots = data->snapshots();
    for (const Massif::SnapshotItem *snapshot : snapshots) {
        // Snapshots without a heap tree add nothing to the node or buffer counts.
        if (snapshot->heapTree()) {
            measure(snapshot->heapTree(), &shape);
        }
    }
    // The columns are seconds, MB/s, MB held, peak MB, snapshots, nodes, and distinct label
    // buffers, with MB taken as 10^6 bytes.
    QTextStream(stdout) << QString::asprintf("%.3f %.1f %.1f %.1f %lld %lld %lld\n",
                                             seconds,
                                             textBytes / 1e6 / seconds,
                                             held / 1e6,
                                             peakResidentBytes() / 1e6,
                                             qint64(snapshots.size()),
                                             shape.nodes,
                                             qint64(shape.labelBuffers.size()));
    return 0;
}
