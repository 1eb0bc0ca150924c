/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_DUMPPACER_H
#define MASSIF_DUMPPACER_H

#include <QtGlobal>

namespace Massif {

/**
 * When to take the next live dump of a run, so that the run spends at most
 * about a tenth of its time, counted from its start, held for dumps.
 *
 * A dump's length grows with the file massif writes, and the file with the
 * run: it takes vgdb a while to reach the run (100-200 ms), then a time per
 * byte written.
 * The next dump's length is foreseen from the last one's time per byte and
 * the file's growth since the one before, and the pause is the one after
 * which all dumps so far and that one fit in a tenth of the time. The first
 * dump comes early, while the file is small and cheap to write, so that the
 * pacing learns the run's pace before a dump can cost much.
 */
class DumpPacer
{
public:
    /// The share of the run's time that dumps may take.
    static constexpr double Share = 0.1;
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
    /// a file of @p bytes; 0 bytes for a dump that failed.
    void addDump(qint64 start, qint64 duration, qint64 bytes);

    /// The pause from the end of the last dump (or the start of the run) to the next dump.
    int interval() const;
    /// The time all dumps so far took.
    qint64 spentMilliseconds() const
    {
        return m_spent;
    }

private:
    /// The foreseen length of a dump begun @p pause ms after the last one ended.
    double foreseen(double pause) const;

    int m_minimumInterval;
    qint64 m_spent = 0;
    // The end of the last dump, and the last two that wrote a file.
    qint64 m_lastEnd = 0;
    qint64 m_bytes = 0;
    qint64 m_duration = 0;
    qint64 m_start = 0;
    double m_growth = 0.0;
    // What it takes vgdb to reach the run, whatever the file's size: no more
    // than the shortest dump.
    qint64 m_reach = -1;
};

} // namespace Massif

#endif
