/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "report.h"

#include "allocatorsmodel.h"
#include "comparison.h"
#include "filedata.h"
#include "formatting.h"
#include "growthanalysis.h"
#include "modelitem.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <QHash>

#include <algorithm>
#include <cmath>

using namespace Massif;

namespace {

// Copies a snapshot's numbers into a value the report owns. A null snapshot gives all zeros with
// hasTree false, so a missing snapshot still has a summary to print.
Report::Snapshot summary(const SnapshotItem *snapshot)
{
    Report::Snapshot result;
    if (snapshot) {
        result.number = snapshot->number();
        result.time = snapshot->time();
        result.heap = snapshot->memHeap();
        result.extraHeap = snapshot->memHeapExtra();
        result.stacks = snapshot->memStacks();
        result.hasTree = snapshot->heapTree() != nullptr;
    }
    return result;
}

bool passes(quint64 bytes, quint64 total, double minShare)
{
    return minShare <= 0.0 || Report::share(bytes, total) >= minShare;
}

// Children beyond the depth are not listed at all; children within it that
// fall below the share are counted, so that the reader knows what is missing.
void addChildren(Report::Node *target, const TreeLeafItem *node, int levelsLeft, quint64 total, double minShare)
{
    // Depth 0 leaves the root without children and without omitted counts, so nothing below it is
    // reported as missing.
    if (levelsLeft <= 0) {
        return;
    }
    const QList<TreeLeafItem *> children = node->children();
    for (const TreeLeafItem *child : children) {
        // The share is measured against the whole snapshot's total, which is passed down
        // unchanged, not against the parent. So a small child of a large node is dropped as
        // readily as a small top-level one.
        if (!passes(child->cost(), total, minShare)) {
            ++target->omittedChildren;
            target->omittedBytes += child->cost();
            continue;
        }
        Report::Node entry;
        entry.label = child->label();
        entry.bytes = child->cost();
        // The list holds values, so the entry's own children are filled in before it is appended.
        addChildren(&entry, child, levelsLeft - 1, total, minShare);
        target->children.append(entry);
    }
}

// Negates in unsigned arithmetic, so the most negative qint64 gives 2^63 instead of overflowing a
// signed negation. For example, -5 gives 5.
quint64 magnitude(qint64 change)
{
    return change < 0 ? quint64(0) - quint64(change) : quint64(change);
}

Report::NodeChange nodeChange(const HeapTreeDiff &diff, const HeapTreeDiff::Row &row)
{
    Report::NodeChange result;
    result.label = diff.label(row);
    result.baselineBytes = row.baselineCost;
    result.currentBytes = row.currentCost;
    result.isNew = row.isNew();
    result.isGone = row.isGone();
    // A moved row also keeps the baseline side's label, but only when the diff still has a
    // baseline node for it.
    result.moved = row.flags & HeapTreeDiff::Row::Moved;
    if (result.moved) {
        if (const TreeLeafItem *node = diff.baselineNode(row)) {
            result.baselineLabel = node->label();
        }
    }
    return result;
}

// As the heap tree, but what counts is the size of a row's change: rows
// that did not change, or by less than the threshold, are only counted.
void addChangedChildren(Report::NodeChange *target, const HeapTreeDiff &diff, const HeapTreeDiff::Row &row, int levelsLeft, quint64 threshold)
{
    if (levelsLeft <= 0) {
        return;
    }
    // A row's children are the childCount rows that follow one another in the diff, starting at
    // firstChild.
    for (qint32 i = 0; i < row.childCount; ++i) {
        const HeapTreeDiff::Row &child = diff.row(row.firstChild + i);
        // Even with a threshold of 0, rows that did not change are dropped. omittedChange adds the
        // signed changes, so a left-out growth and a left-out shrink of equal size cancel to 0.
        if (child.change() == 0 || magnitude(child.change()) < threshold) {
            ++target->omittedChildren;
            target->omittedChange += child.change();
            continue;
        }
        Report::NodeChange entry = nodeChange(diff, child);
        addChangedChildren(&entry, diff, child, levelsLeft - 1, threshold);
        target->children.append(entry);
    }
}

} // namespace

double Report::share(quint64 bytes, quint64 total)
{
    // An empty total gives 0 rather than a division by zero. For example, 250 of 1000 gives 25.0.
    return total == 0 ? 0.0 : static_cast<double>(bytes) * 100.0 / static_cast<double>(total);
}

const SnapshotItem *Report::chooseSnapshot(const FileData &data, const ReportOptions &options)
{
    // An xtree file's trees are its events: the event chosen stands for the peak.
    if (data.isXtree() && options.snapshot == ReportOptions::PeakSnapshot) {
        const QList<XtreeEvent> events = data.xtreeEvents();
        const QList<SnapshotItem *> snapshots = data.snapshots();
        // Events and snapshots are paired by position, and the loop stops at the shorter list. An
        // event name found in neither gives null, not a fallback.
        for (qsizetype i = 0; i < events.size() && i < snapshots.size(); ++i) {
            if (events.at(i).name == options.event) {
                return snapshots.at(i);
            }
        }
        return nullptr;
    }
    // Every other case goes to the general choice, including an xtree file with last or a numbered
    // snapshot.
    return chooseSnapshot(data, options.snapshot, options.snapshotNumber);
}

const SnapshotItem *Report::chooseSnapshot(const FileData &data, ReportOptions::SnapshotChoice choice, quint32 number)
{
    const QList<SnapshotItem *> snapshots = data.snapshots();
    switch (choice) {
    case ReportOptions::PeakSnapshot:
        // The peak's own tree, or the largest one when the peak has none.
        return data.peakTree() ? data.peakTree() : data.peak();
    case ReportOptions::LastSnapshot:
        return snapshots.isEmpty() ? nullptr : snapshots.last();
    case ReportOptions::NumberedSnapshot:
        // A numbered snapshot falls through to a linear search by its number; a number that no
        // snapshot has gives null.
        break;
    }
    const auto found = std::find_if(snapshots.cbegin(), snapshots.cend(), [number](const SnapshotItem *snapshot) {
        return snapshot->number() == number;
    });
    return found == snapshots.cend() ? nullptr : *found;
}

Report Report::build(const FileData &data, const QString &source, const ReportOptions &options)
{
    Report report;
    report.options = options;
    report.source = source;
    report.command = data.command();
    report.description = data.description();
    report.timeUnit = data.timeUnit();
    report.warning = data.warning();

    const QList<SnapshotItem *> snapshots = data.snapshots();
    report.snapshotCount = int(snapshots.size());
    // Maps each heap tree root to its snapshot. Below, a site's peak node finds the snapshot of
    // its peak through its parent, the root.
    QHash<const TreeLeafItem *, const SnapshotItem *> snapshotOfRoot;
    for (const SnapshotItem *snapshot : snapshots) {
        if (snapshot->heapTree()) {
            ++report.detailedCount;
            snapshotOfRoot.insert(snapshot->heapTree(), snapshot);
        }
    }
    // Built for every file; only its present flag sends an xtree file down the early path below.
    report.xtree = XtreeReport::of(data, options.event, options.topSites);
    report.peak = summary(data.peak());
    if (options.snapshot == ReportOptions::PeakSnapshot && !data.isXtree()) {
        report.treeNotice = peakTreeNotice(&data);
    }

    // Without time, an xtree file has no last snapshot, and its sites are its own.
    if (report.xtree.present) {
        if (const SnapshotItem *chosen = chooseSnapshot(data, options)) {
            report.hasChosen = true;
            report.chosen = summary(chosen);
            if (const TreeLeafItem *root = chosen->heapTree()) {
                report.tree.label = root->label();
                report.tree.bytes = root->cost();
                addChildren(&report.tree, root, options.depth, chosen->cost(), options.minShare);
            }
        }
        return report;
    }

    if (!snapshots.isEmpty()) {
        const SnapshotItem *last = snapshots.last();
        report.last = summary(last);
        // An empty heap holds nothing, however many functions massif lists at 0 B.
        if (last->heapTree() && last->cost() > 0) {
            Node held;
            addChildren(&held, last->heapTree(), 1, last->cost(), options.minShare);
            report.heldAtEnd = held.children;
            report.heldAtEndOmitted = held.omittedChildren;
            report.heldAtEndOmittedBytes = held.omittedBytes;
        }
    }

    if (const SnapshotItem *chosen = chooseSnapshot(data, options)) {
        report.hasChosen = true;
        report.chosen = summary(chosen);
        if (const TreeLeafItem *root = chosen->heapTree()) {
            report.tree.label = root->label();
            report.tree.bytes = root->cost();
            // The tree's depth and minimum share come from the options. Shares are taken of the
            // chosen snapshot's whole cost, heap plus stacks, not of the root's bytes.
            addChildren(&report.tree, root, options.depth, chosen->cost(), options.minShare);
        }
    }

    // The sites come from the allocators table itself, so that they merge
    // and peak exactly as the GUI shows them.
    const AllocatorsModel model(&data);
    // siteCount counts every table row, including those skipped below for having no peak node.
    report.siteCount = model.rowCount();
    QList<Site> sites;
    sites.reserve(report.siteCount);
    for (int row = 0; row < report.siteCount; ++row) {
        const ModelItem item = model.index(row, 0).data(AllocatorsModel::PeakItemRole).value<ModelItem>();
        const TreeLeafItem *peakNode = item.first;
        if (!peakNode) {
            continue;
        }
        Site site;
        // The summary row of below-threshold entries leaves function and location empty.
        site.belowThreshold = isThresholdSummary(peakNode->label());
        if (!site.belowThreshold) {
            const LabelPieces key = siteKey(peakNode->label());
            site.function = siteFunction(key);
            site.location = key.location;
        }
        // The peak bytes are column 1's sort key, the number the table sorts by, not its display
        // text.
        site.peakBytes = model.index(row, 1).data(AllocatorsModel::SortKeyRole).toULongLong();
        // value() gives null for a parent that is not a known root, and summary() then gives
        // zeros.
        site.peakSnapshot = summary(snapshotOfRoot.value(peakNode->parent()));
        sites.append(site);
    }
    // As the table sorts by peak, most expensive first; equal peaks keep their order.
    std::stable_sort(sites.begin(), sites.end(), [](const Site &a, const Site &b) {
        return a.peakBytes > b.peakBytes;
    });
    // A count past the end returns the whole list, and max() turns a negative count into an empty
    // list. For example, 25 sites with a top of 10 keeps the first 10.
    report.topSites = sites.mid(0, std::max(0, options.topSites));

    // The parse worker's own analysis, as the Summary tab shows it.
    GrowthAnalysis worked;
    // Uses the analysis stored with the file when there is one; otherwise it is computed here into
    // worked. That local lives until the function returns, which is as long as the pointer is
    // used.
    const GrowthAnalysis *growth = data.growthAnalysis();
    if (!growth) {
        worked = GrowthAnalysis::of(&data);
        growth = &worked;
    }
    report.growthJudged = !growth->tooFewSnapshots();
    for (const Massif::GrowthSuspect &suspect : growth->suspects) {
        // suspect.site is an index into the analysis's own site list, which supplies the function,
        // location and address.
        const LabelPieces &key = growth->sites.at(suspect.site).key;
        GrowthSuspect entry;
        entry.function = siteFunction(key);
        entry.location = key.location;
        entry.address = key.address;
        entry.firstBytes = suspect.firstBytes;
        entry.lastBytes = suspect.lastBytes;
        entry.peakBytes = suspect.peakBytes;
        entry.grownBytes = suspect.grownBytes;
        entry.reason = suspect.reason;
        report.growthSuspects.append(entry);
    }
    return report;
}

double Report::peakGrowth() const
{
    // An empty baseline peak has no percentage to grow by, so NaN is returned rather than dividing
    // by zero.
    if (baseline.peak.cost() == 0) {
        return std::nan("");
    }
    // For example, a baseline peak of 200 B and a peak of 250 B give 25.0; a peak of 150 B gives
    // -25.0.
    return (double(peak.cost()) - double(baseline.peak.cost())) * 100.0 / double(baseline.peak.cost());
}

void Report::compareWith(const FileData &data, const FileData &baselineData, const QString &baselineSource)
{
    // Peaks are compared by their own size; the comparison finds the tree standing for one without a tree.
    const auto compared = [](const FileData &file, ReportOptions::SnapshotChoice choice, quint32 number) {
        // For the peak, the snapshot itself is compared, not the fallback to the largest tree that
        // chooseSnapshot() uses for the report.
        return choice == ReportOptions::PeakSnapshot ? file.peak() : chooseSnapshot(file, choice, number);
    };
    const SnapshotItem *current = compared(data, options.snapshot, options.snapshotNumber);
    const SnapshotItem *before = compared(baselineData, options.baselineSnapshot, options.baselineSnapshotNumber);
    // The engine the comparison tab shows, so that the summary and the changes are its own.
    const Comparison comparison(&baselineData, before, &data, current);

    hasBaseline = true;
    // Resets every field, so a second comparison keeps nothing from an earlier one.
    baseline = Baseline();
    baseline.source = baselineSource;
    baseline.command = baselineData.command();
    baseline.timeUnit = baselineData.timeUnit();
    baseline.warning = baselineData.warning();
    baseline.peak = summary(baselineData.peak());
    baseline.compared = summary(before);
    baseline.summary = comparison.summary();
    baseline.grownSites = comparison.sites().grownSites(Comparison::GrowthThreshold);

    const QList<SiteDiff::Site> &sites = comparison.sites().sites();
    baseline.siteCount = int(sites.size());
    QList<SiteChange> changed;
    for (const SiteDiff::Site &site : sites) {
        // Sites without a change are left out of the list; siteCount above still counts them.
        if (site.change() == 0) {
            continue;
        }
        SiteChange entry;
        entry.belowThreshold = site.isSummary();
        entry.function = siteFunction(site.parts);
        entry.location = site.parts.location;
        entry.baselineBytes = site.baselineCost;
        entry.currentBytes = site.currentCost;
        changed.append(entry);
    }
    baseline.changedSiteCount = int(changed.size());
    // Shrinking matters as much as growing: the largest changes either way.
    std::stable_sort(changed.begin(), changed.end(), [](const SiteChange &a, const SiteChange &b) {
        // For example, a shrink of 300 B ranks above a growth of 200 B.
        return magnitude(a.change()) > magnitude(b.change());
    });
    baseline.topSites = changed.mid(0, std::max(0, options.topSites));

    const HeapTreeDiff &diff = comparison.tree();
    // The merged tree is shown only when the diff has rows and at least one compared snapshot has
    // a heap tree.
    baseline.hasTree = !diff.isEmpty() && ((before && before->heapTree()) || (current && current->heapTree()));
    if (baseline.hasTree) {
        const quint64 larger = std::max(before ? before->cost() : 0, current ? current->cost() : 0);
        // The minimum share is taken of the larger of the two costs and rounded up. For example,
        // 1,000,000 B at 1 percent gives 10,000 B. A share of 0 gives a threshold of 0, which
        // still drops rows that did not change.
        const quint64 threshold = options.minShare <= 0.0 ? 0 : quint64(std::ceil(double(larger) * options.minShare / 100.0));
        // Row 0 is the merged root; its children are walked from there.
        const HeapTreeDiff::Row &root = diff.row(0);
        baseline.tree = nodeChange(diff, root);
        addChangedChildren(&baseline.tree, diff, root, options.depth, threshold);
    }
}
