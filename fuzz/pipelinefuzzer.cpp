/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// Every parsed input through everything behind the parser: the models, the
// flame graph, the growth analysis, the comparison and the report writers,
// with the invariants they promise.

#include "allocatorsmodel.h"
#include "callgrindxtree.h"
#include "comparison.h"
#include "datatreemodel.h"
#include "detailedcostmodel.h"
#include "eventunit.h"
#include "filedata.h"
#include "filtereddatatreemodel.h"
#include "flamegraphlayout.h"
#include "foldedstacks.h"
#include "fuzzinput.h"
#include "growthanalysis.h"
#include "report.h"
#include "reportwriter.h"
#include "snapshotitem.h"
#include "totalcostmodel.h"
#include "treeleafitem.h"
#include "xtreefunctionsmodel.h"
#include "xtreesites.h"
#include "xtreesitesmodel.h"

#include <QBuffer>
#include <QJsonDocument>

using namespace Massif;

namespace {

// Builds each model on the same data and reads every index, so their data and index code runs over
// the whole parse.
void runModels(const FileData &data)
{
    TotalCostModel total;
    total.setFileData(&data);
    readWholeModel(total);
    DetailedCostModel detailed;
    detailed.setFileData(&data);
    readWholeModel(detailed);
    DataTreeModel tree;
    tree.setFileData(&data);
    readWholeModel(tree);
    // The filter proxy sits on the tree model built above and filters on the text "a".
    FilteredDataTreeModel filtered(&tree);
    filtered.setFilter(QStringLiteral("a"));
    readWholeModel(filtered);
    AllocatorsModel allocators(&data);
    readWholeModel(allocators);
    // The sites model applies only to xtree files, and the functions model only when callgrind
    // data is present.
    if (data.isXtree()) {
        XtreeSitesModel sites(&data);
        readWholeModel(sites);
    }
    if (const CallgrindXtree *xtree = data.callgrindXtree()) {
        XtreeFunctionsModel functions(xtree);
        readWholeModel(functions);
    }
    // The filtered model still exists here, so the reset to no data also passes through the proxy.
    tree.setFileData(nullptr);
}

// Lays out one snapshot's flame graph and requires every frame after the first to fit inside its
// parent's span.
void checkFlameGraph(const FileData &data, const SnapshotItem *snapshot, bool inverted)
{
    FlameGraphLayout layout;
    layout.setEvent(eventOfSnapshot(&data, snapshot));
    layout.setSnapshot(snapshot, inverted);
    // Allows for floating-point rounding: a parent at x 0.25 with width 0.5 ends at 0.75, so a
    // child at x 0.5 with width 0.3 (ending at 0.8) fails, while one ending at 0.75 + 1e-10
    // passes.
    constexpr double slack = 1e-9;
    for (int i = 1; i < layout.frameCount(); ++i) {
        const FlameFrame &frame = layout.frame(i);
        const FlameFrame &parent = layout.frame(frame.parent);
        if (frame.width > parent.width + slack || frame.x < parent.x - slack || frame.x + frame.width > parent.x + parent.width + slack) {
            fuzzFailure("flame graph frame " + QByteArray::number(i) + " (" + frame.label + ") lies outside its parent " + QByteArray::number(frame.parent));
        }
    }
    if (layout.frameCount() > 1) {
        // Text for the first frame after the root and a tooltip for the last frame, when there are
        // any.
        layout.displayText(1);
        layout.toolTip(layout.frameCount() - 1);
    }
    layout.search(QStringLiteral("main"));
}

// Each folded line ends in a space and its count; the counts must add up to the snapshot's cost.
void checkFoldedStacks(const SnapshotItem &snapshot)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    writeFoldedStacks(snapshot, &buffer);
    quint64 sum = 0;
    const QList<QByteArray> lines = buffer.data().split('\n');
    for (const QByteArray &line : lines) {
        if (!line.isEmpty()) {
            // For "main;f 12" this parses "12". A line without a space is read whole, and text
            // that is not a number counts as 0.
            sum += line.mid(line.lastIndexOf(' ') + 1).toULongLong();
        }
    }
    if (sum != snapshot.cost()) {
        fuzzFailure("folded stacks of snapshot " + QByteArray::number(snapshot.number()) + " sum to " + QByteArray::number(sum) + ", not " +
                    QByteArray::number(snapshot.cost()));
    }
}

// A snapshot compared with itself must show no change anywhere: in the totals, in grown sites, in
// any tree row or in any site.
void checkSelfComparison(const FileData &data, const SnapshotItem *snapshot)
{
    const Comparison comparison(&data, snapshot, &data, snapshot);
    bool changed = comparison.change() != 0 || comparison.sites().grownSites(Comparison::GrowthThreshold) != 0;
    for (qsizetype i = 0; i < comparison.tree().size(); ++i) {
        changed = changed || comparison.tree().row(i).change() != 0;
    }
    for (const SiteDiff::Site &site : comparison.sites().sites()) {
        changed = changed || site.change() != 0;
    }
    if (changed) {
        fuzzFailure("a comparison of snapshot " + QByteArray::number(snapshot->number()) + " with itself shows a change: " + comparison.summary().toUtf8());
    }
    // Run again without a failure to cover the summary and measuring text.
    comparison.summary();
    comparison.measuringDifferences();
}

// Takes the options by value and makes the baseline snapshot the same as the one reported, then
// requires the self-comparison to find no changed sites. Each writer's output is produced, and the
// JSON one must parse.
void writeReports(const FileData &data, const FileData *half, ReportOptions options)
{
    options.baselineSnapshot = options.snapshot;
    Report report = Report::build(data, QStringLiteral("fuzz.massif"), options);
    report.compareWith(data, data, QStringLiteral("fuzz.massif"));
    if (report.baseline.changedSiteCount != 0) {
        fuzzFailure("the report compares the file with itself and finds sites changed");
    }
    if (half) {
        report.compareWith(data, *half, QStringLiteral("half.massif"));
    }
    for (const auto format : {ReportWriter::Text, ReportWriter::Markdown, ReportWriter::Json}) {
        const QByteArray text = ReportWriter::create(format)->write(report);
        QJsonParseError error;
        if (format == ReportWriter::Json && (QJsonDocument::fromJson(text, &error).isNull() || error.error != QJsonParseError::NoError)) {
            fuzzFailure("the JSON report does not parse: " + error.errorString().toUtf8() + " at " + QByteArray::number(error.offset) + '\n' + text);
        }
    }
}

// The peak, the tree standing for it, the last snapshot and the first few with trees.
QList<const SnapshotItem *> chosenSnapshots(const FileData &data)
{
    // Duplicates are skipped, since the peak, its tree and the last snapshot may be one snapshot;
    // the cap is checked before each further add, so at most 6 are chosen.
    QList<const SnapshotItem *> chosen;
    const auto add = [&chosen](const SnapshotItem *snapshot) {
        if (snapshot && !chosen.contains(snapshot)) {
            chosen.append(snapshot);
        }
    };
    add(data.peak());
    add(data.peakTree());
    const auto snapshots = data.snapshots();
    if (!snapshots.isEmpty()) {
        add(snapshots.constLast());
    }
    for (const SnapshotItem *snapshot : snapshots) {
        if (chosen.size() >= 6) {
            break;
        }
        if (snapshot->heapTree()) {
            add(snapshot);
        }
    }
    return chosen;
}

} // namespace

// Inputs that do not parse end here; everything after this needs a file.
int fuzzPipeline(const uint8_t *bytes, size_t size)
{
    const QByteArray input = fuzzBytes(bytes, size);
    const FuzzParse parsed = fuzzParse(input);
    if (!parsed.data) {
        return 0;
    }
    const FileData &data = *parsed.data;
    // The first half of the bytes, usually cut mid-line: a second, truncated file to compare with.
    // With 7 bytes it keeps 3.
    const FuzzParse half = fuzzParse(input.left(input.size() / 2));

    runModels(data);
    const auto chosen = chosenSnapshots(data);
    for (const SnapshotItem *snapshot : chosen) {
        checkFlameGraph(data, snapshot, false);
        checkFlameGraph(data, snapshot, true);
        checkFoldedStacks(*snapshot);
        checkSelfComparison(data, snapshot);
    }
    const GrowthAnalysis growth = GrowthAnalysis::of(&data);
    if (!data.snapshots().isEmpty()) {
        // The window runs from the first snapshot's time to half of the last one's; its result is
        // discarded, and only the call is exercised.
        GrowthAnalysis::of(&data, data.snapshots().constFirst()->time(), data.snapshots().constLast()->time() / 2);
    }
    for (const GrowthSuspect &suspect : growth.suspects) {
        // Each suspect indexes the analysis's own site list and must stay inside it.
        if (suspect.site < 0 || suspect.site >= growth.sites.size()) {
            fuzzFailure("a growth suspect refers to a missing site");
        }
    }
    if (half.data) {
        // Both directions, since the comparison is not symmetric in its roles.
        Comparison::ofPeaks(half.data.get(), &data).summary();
        Comparison::ofPeaks(&data, half.data.get()).summary();
    }

    ReportOptions options;
    writeReports(data, half.data.get(), options);
    // The second pass uses the last snapshot with depth 100 and no minimum share, so small nodes
    // are written too.
    options.snapshot = ReportOptions::LastSnapshot;
    options.depth = 100;
    options.minShare = 0.0;
    writeReports(data, half.data.get(), options);
    const CallgrindXtree *callgrind = data.callgrindXtree();
    // Callgrind's events when present, else the xtree ones; with neither, no per-event reports are
    // written.
    const QList<XtreeEvent> events = callgrind ? callgrind->events : data.xtreeEvents();
    if (!events.isEmpty()) {
        XtreeSites::of(&data);
        for (const XtreeEvent &event : events) {
            // One report per event, without the half file.
            options.event = event.name;
            writeReports(data, nullptr, options);
        }
    }
    return 0;
}
