/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "growthanalysis.h"

#include "filedata.h"
#include "formatting.h"
#include "labelbuffercache.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KLocalizedString>

#include <QHash>

#include <algorithm>

using namespace Massif;

namespace {

struct Verdict
{
    bool suspect = false;
    int floorRises = 0;
    int changes = 0;
};

/*
 * The floor at snapshot i is the least the site holds from then on: bytes it
 * never gives back. A leak raises it whenever it changes, up to the end; a
 * sawtooth gives back most of what it took, a cache raises it only while
 * filling, and a site that frees at the end drops it to what is left.
 * Steps in which the site's bytes did not change say nothing either way:
 * how often massif took a detailed snapshot is no property of the program.
 */
Verdict judge(const QList<quint64> &bytes)
{
    Verdict verdict;
    const qsizetype n = bytes.size();
    if (n < GrowthAnalysis::MinimumDetailed || bytes.last() <= bytes.first()) {
        return verdict;
    }
    const quint64 peak = *std::max_element(bytes.cbegin(), bytes.cend());
    const qsizetype steps = n - 1;
    // The last third of the steps, rounded up.
    const qsizetype recentFrom = steps - (steps + 2) / 3;
    bool recentRise = false;
    quint64 givenBack = 0;
    quint64 floor = bytes.last();
    for (qsizetype i = n - 2; i >= 0; --i) {
        if (bytes.at(i) != bytes.at(i + 1)) {
            ++verdict.changes;
        }
        // floor is min(bytes[i + 1..]): it rises at step i when bytes[i] is below all that follows.
        if (bytes.at(i) < floor) {
            ++verdict.floorRises;
            recentRise = recentRise || i >= recentFrom;
            floor = bytes.at(i);
        } else {
            givenBack = std::max(givenBack, bytes.at(i) - floor);
        }
    }
    // Once is a one-off allocation, not growth.
    verdict.suspect = 4 * givenBack < peak && verdict.floorRises >= 2 && 2 * verdict.floorRises > verdict.changes && recentRise;
    return verdict;
}

QString reasonText(const GrowthSuspect &suspect)
{
    const QString grew = i18nc("@info growth of an allocation site; %1 and %2 count steps between detailed snapshots, %3 and %4 are sizes",
                               "grew for good in %1 of the %2 steps in which it changed, from %3 to %4",
                               suspect.grewIn,
                               suspect.changedIn,
                               formatCost(suspect.firstBytes),
                               formatCost(suspect.lastBytes));
    if (suspect.lastBytes >= suspect.peakBytes) {
        return i18nc("@info %1 says how a site grew", "%1; all of it still held at the last snapshot", grew);
    }
    const int percent = int(100 * suspect.lastBytes / suspect.peakBytes);
    return i18nc("@info %1 says how a site grew, %2 is a percentage, %3 a size",
                 "%1; %2% of its peak of %3 still held at the last snapshot",
                 grew,
                 percent,
                 formatCost(suspect.peakBytes));
}

} // namespace

GrowthAnalysis GrowthAnalysis::of(const FileData *data, double from, double to)
{
    GrowthAnalysis analysis;
    // An xtree file's trees are events at one time, not a run: nothing grew over them.
    if (!data || data->isXtree()) {
        return analysis;
    }
    const QList<SnapshotItem *> snapshots = data->snapshots();
    for (const SnapshotItem *snapshot : snapshots) {
        if (snapshot->heapTree() && snapshot->time() >= from && snapshot->time() <= to) {
            analysis.detailed.append(snapshot);
        }
    }
    const qsizetype n = analysis.detailed.size();
    QHash<LabelPieces, qsizetype> siteOf;
    LabelBufferCache<qsizetype> siteOfLabel;
    // Per site, its largest node in the snapshot at hand.
    QList<const TreeLeafItem *> largest;
    QList<qsizetype> sitesInSnapshot;
    for (qsizetype column = 0; column < n; ++column) {
        const SnapshotItem *snapshot = analysis.detailed.at(column);
        const QList<TreeLeafItem *> children = snapshot->heapTree()->children();
        for (const TreeLeafItem *node : children) {
            const qsizetype site = siteOfLabel.value(node->label(), [&](const QByteArray &label) {
                const LabelPieces key = siteKey(label);
                auto it = siteOf.constFind(key);
                if (it == siteOf.constEnd()) {
                    it = siteOf.insert(key, analysis.sites.size());
                    SiteSeries series;
                    series.key = key;
                    series.bytes = QList<quint64>(n, 0);
                    series.belowThreshold = key.function.isEmpty();
                    analysis.sites.append(series);
                    largest.append(nullptr);
                }
                return it.value();
            });
            // One function at several code addresses holds all their bytes at once.
            analysis.sites[site].bytes[column] += node->cost();
            const TreeLeafItem *&biggest = largest[site];
            if (!biggest) {
                sitesInSnapshot.append(site);
                biggest = node;
            } else if (biggest->cost() < node->cost()) {
                biggest = node;
            }
        }
        for (const qsizetype site : std::as_const(sitesInSnapshot)) {
            SiteSeries &series = analysis.sites[site];
            // On equal sums the earlier snapshot stays the peak.
            if (!series.peak.first || series.peakBytes < series.bytes.at(column)) {
                series.peak = ModelItem(largest.at(site), snapshot);
                series.peakBytes = series.bytes.at(column);
            }
            largest[site] = nullptr;
        }
        sitesInSnapshot.clear();
    }
    if (analysis.tooFewSnapshots()) {
        return analysis;
    }
    for (qsizetype site = 0; site < analysis.sites.size(); ++site) {
        const SiteSeries &series = analysis.sites.at(site);
        if (series.belowThreshold) {
            continue;
        }
        const Verdict verdict = judge(series.bytes);
        if (!verdict.suspect) {
            continue;
        }
        GrowthSuspect suspect;
        suspect.site = site;
        suspect.firstBytes = series.bytes.first();
        suspect.lastBytes = series.bytes.last();
        suspect.peakBytes = series.peakBytes;
        suspect.grownBytes = suspect.lastBytes - suspect.firstBytes;
        suspect.grewIn = verdict.floorRises;
        suspect.steps = int(n - 1);
        suspect.changedIn = verdict.changes;
        suspect.reason = reasonText(suspect);
        analysis.suspects.append(suspect);
    }
    // Stable: on equal growth the site met first comes first.
    std::stable_sort(analysis.suspects.begin(), analysis.suspects.end(), [](const GrowthSuspect &a, const GrowthSuspect &b) {
        return a.grownBytes > b.grownBytes;
    });
    return analysis;
}
