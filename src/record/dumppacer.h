/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_DUMPPACER_H
#define MASSIF_DUMPPACER_H

#include <QString>

namespace Massif {

/**
 * When to take the next live dump of a run, so that the run is held for
 * dumps at most 7 % of its time, counted from its start: a dump slows the
 * run somewhat beyond the time it holds it, and the whole slowdown is to
 * stay within a tenth.
 *
 * A dump takes vgdb a while to reach the run (100-200 ms), then massif
 * writes its file, a time that grows with the file, and the file with the
 * run. The run stands still throughout, the reach included. The next dump's
 * time is foreseen as the reach plus the last one's time per byte beyond it
 * times the file's size at that dump, grown as since the one before, and
 * the pause is the one after which the time held so far and by that dump fit in
 * that share of the time. The first dump comes early, while the file is small and cheap
 * to write, so that the pacing learns the run's pace before a dump can cost
 * much.
 */
class DumpPacer
{
public:
    /// The share of the run's time that dumps may hold it.
    static constexpr double Share = 0.07;
    /// The pause before the first dump (and the next after a failed one, until one succeeds).
    static constexpr int FirstInterval = 250;
    /// The longest pause, however fast the file grows.
    static constexpr int MaximumInterval = 60000;

    explicit DumpPacer(int minimumInterval = 1000);

    /// The shortest pause between dumps that succeeded.
    void setMinimumInterval(int milliseconds);
    /// Forgets the dumps of an earlier run.
    void reset();

    /// A dump began @p start ms into the run and took @p duration ms, writing
    /// a file of @p bytes; 0 bytes for a dump that failed. @p fullness is the
    /// share of the snapshots massif keeps at most that the file holds, 0 if not known.
    void addDump(qint64 start, qint64 duration, qint64 bytes, double fullness = 0.0);
    /// How many snapshots the massif file at @p path holds, read off its last
    /// snapshot's number near its end; -1 if not found there.
    static int snapshotsInFile(const QString &path);

    /// The pause from the end of the last dump (or the start of the run) to the next dump.
    int interval() const;
    /// How long dumps have held the run so far: each dump's whole length.
    qint64 heldMilliseconds() const
    {
        return m_held;
    }

    /// The longest time vgdb is taken to need to reach the run; less when a dump took less.
    static constexpr qint64 ReachMilliseconds = 200;
    /// From this size on, a dump's time per byte is measured; below, it is
    /// taken as massif's usual pace, 100 MB a second.
    static constexpr qint64 MeasuredBytes = 16 * 1000 * 1000;
    static constexpr double WriteMillisecondsPerByte = 1e-5;
    /// How far from its end a file's last snapshot is looked for.
    static constexpr qint64 SnapshotSearchBytes = 4 * 1024 * 1024;

private:
    /// How long a dump begun @p pause ms after the last one ended is foreseen to hold the run.
    double foreseen(double pause) const;

    int m_minimumInterval;
    qint64 m_held = 0;
    qint64 m_lastEnd = 0;
    // The last dump that wrote a file: its start, size and time held per byte,
    // and the file's growth per millisecond since the one before.
    qint64 m_start = 0;
    qint64 m_bytes = 0;
    double m_perByte = 0.0;
    double m_growth = 0.0;
    double m_fullness = 0.0;
    // What it takes vgdb to reach the run, whatever the file's size: no more
    // than the shortest dump; unknown until one has written a file.
    qint64 m_reach = -1;
};

} // namespace Massif

#endif
