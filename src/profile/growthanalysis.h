/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_GROWTHANALYSIS_H
#define MASSIF_GROWTHANALYSIS_H

#include "labelpieces.h"
#include "modelitem.h"

#include <QList>
#include <QString>

#include <limits>

namespace Massif {

class FileData;
class SnapshotItem;

/// One allocation site's bytes across the detailed snapshots analysed.
struct SiteSeries
{
    /// As the allocators table keys its rows: function and location; an unknown function keeps its address.
    LabelPieces key;
    /// Per detailed snapshot, the bytes of the site's nodes summed over its code addresses; 0 where absent.
    QList<quint64> bytes;
    /// The site's largest node in the snapshot where the site held most, and that snapshot.
    ModelItem peak {nullptr, nullptr};
    quint64 peakBytes = 0;
    /// Massif's entry for the sites below its threshold, never a suspect.
    bool belowThreshold = false;
};

/// A site whose bytes grew across the run and were not given back at the end.
struct GrowthSuspect
{
    qsizetype site = -1; // its place in GrowthAnalysis::sites
    quint64 firstBytes = 0; // in the first detailed snapshot analysed
    quint64 lastBytes = 0; // in the last one
    quint64 peakBytes = 0;
    quint64 grownBytes = 0; // what it ranks by
    int grewIn = 0; // the steps between detailed snapshots in which it grew for good (never given back later),
    int steps = 0; // of this many
    int changedIn = 0; // the steps in which its bytes changed at all
    QString reason; // one line, translated: why it is a suspect
};

/**
 * Which allocation sites keep growing. Pure data, worked out on the thread
 * that parsed the file and again for a time range a view asks about.
 * docs/growth-suspects.md gives the rule.
 */
struct GrowthAnalysis
{
    /// Fewer detailed snapshots than this, and growth cannot be judged.
    static constexpr int MinimumDetailed = 4;

    /// The sites of @p data over its detailed snapshots whose time lies in [from, to].
    static GrowthAnalysis of(const FileData *data, double from = -std::numeric_limits<double>::infinity(), double to = std::numeric_limits<double>::infinity());

    /// Whether there were too few detailed snapshots to judge growth.
    bool tooFewSnapshots() const
    {
        return detailed.size() < MinimumDetailed;
    }

    QList<const SnapshotItem *> detailed; // the detailed snapshots analysed, in file order
    QList<SiteSeries> sites; // every site met in them, in the order first met
    QList<GrowthSuspect> suspects; // ranked: most grown first
};

} // namespace Massif

#endif
