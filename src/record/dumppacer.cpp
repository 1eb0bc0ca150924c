/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "dumppacer.h"

#include <algorithm>

namespace Massif {

DumpPacer::DumpPacer(int minimumInterval) : m_minimumInterval(minimumInterval)
{
}

void DumpPacer::setMinimumInterval(int milliseconds)
{
    m_minimumInterval = milliseconds;
}

void DumpPacer::reset()
{
    *this = DumpPacer(m_minimumInterval);
}

void DumpPacer::addDump(qint64 start, qint64 duration, qint64 bytes)
{
    m_spent += duration;
    m_lastEnd = start + duration;
    if (bytes <= 0) {
        return;
    }
    // Bytes per millisecond of the run, from the dump before (or the start).
    const qint64 since = start - m_start;
    m_growth = since > 0 ? std::max(0.0, double(bytes - m_bytes) / double(since)) : 0.0;
    m_start = start;
    m_bytes = bytes;
    m_reach = m_reach < 0 ? duration : std::min(m_reach, duration);
    m_duration = duration;
}

double DumpPacer::foreseen(double pause) const
{
    const double perByte = double(m_duration - m_reach) / double(m_bytes);
    const double growth = m_growth * (double(m_lastEnd - m_start) + pause);
    return double(m_duration) + perByte * growth;
}

int DumpPacer::interval() const
{
    if (m_bytes == 0) {
        // Until a dump succeeds; failures that took long count all the same.
        return int(std::max<double>(std::min(FirstInterval, m_minimumInterval), double(m_spent) / Share - double(m_lastEnd)));
    }
    // The pause after which the dumps so far and the next fit in their share
    // of the time at the next one's end. The next grows with the pause: a few
    // rounds settle it, or, where the file grows too fast for any pause to
    // do, keep it finite, so that live updates go on, ever further apart.
    const double now = double(m_lastEnd);
    double pause = m_minimumInterval;
    for (int round = 0; round < 4; ++round) {
        const double next = foreseen(pause);
        pause = std::max<double>(m_minimumInterval, (double(m_spent) + next) / Share - now - next);
    }
    return int(std::min<double>(pause, MaximumInterval));
}

} // namespace Massif
