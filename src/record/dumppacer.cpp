/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "dumppacer.h"

#include <QFile>

#include <algorithm>
#include <limits>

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

void DumpPacer::addDump(qint64 start, qint64 duration, qint64 bytes, double fullness)
{
    m_lastEnd = start + duration;
    if (bytes > 0) {
        m_reach = std::min(m_reach < 0 ? ReachMilliseconds : m_reach, duration);
    }
    // The run stands still for the whole dump, vgdb's reach included (a
    // program reporting its progress stops for all of a 110 ms dump of a
    // 15 kB file). A dump that failed at once (valgrind not ready yet) held
    // nothing.
    const qint64 held = m_reach < 0 ? 0 : duration;
    m_held += held;
    if (bytes <= 0) {
        return;
    }
    // Bytes per millisecond of the run, from the dump before (or the start).
    const qint64 since = start - m_start;
    m_growth = since > 0 ? std::max(0.0, double(bytes - m_bytes) / double(since)) : 0.0;
    m_start = start;
    m_bytes = bytes;
    m_fullness = fullness > 0.0 && fullness <= 1.0 ? fullness : 0.0;
    // Beyond the reach, the time grows with the file; a small file's is
    // mostly the noise in vgdb's reach.
    m_perByte = bytes >= MeasuredBytes ? double(std::max<qint64>(0, duration - m_reach)) / double(bytes) : WriteMillisecondsPerByte;
}

double DumpPacer::foreseen(double pause) const
{
    double bytes = double(m_bytes) + m_growth * (double(m_lastEnd - m_start) + pause);
    // A run's file grows fast until massif holds all the snapshots it keeps,
    // then hardly: the growth of its first second, carried on, would put the
    // next dump ever further off.
    if (m_fullness > 0.0) {
        bytes = std::min(bytes, double(m_bytes) / m_fullness);
    }
    return double(m_reach) + m_perByte * bytes;
}

int DumpPacer::snapshotsInFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Backwards a block at a time: the last snapshot's tree may be large.
    constexpr qint64 Block = 64 * 1024;
    const QByteArray key = QByteArrayLiteral("snapshot=");
    qint64 end = file.size();
    QByteArray after;
    while (end > 0 && file.size() - end < SnapshotSearchBytes) {
        const qint64 begin = std::max<qint64>(0, end - Block);
        file.seek(begin);
        // With the start of the next block, for a line cut at the border.
        const QByteArray text = file.read(end - begin) + after.left(64);
        for (qsizetype at = text.lastIndexOf(key); at >= 0; at = at > 0 ? text.lastIndexOf(key, at - 1) : -1) {
            if (at == 0 ? begin == 0 : text.at(at - 1) == '\n') {
                bool ok = false;
                const qsizetype lineEnd = text.indexOf('\n', at);
                const int number = text.mid(at + key.size(), lineEnd < 0 ? -1 : lineEnd - at - key.size()).trimmed().toInt(&ok);
                return ok && number >= 0 && number < std::numeric_limits<int>::max() ? number + 1 : -1;
            }
        }
        after = text;
        end = begin;
    }
    return -1;
}

int DumpPacer::interval() const
{
    if (m_bytes == 0) {
        // Until a dump succeeds; failures that held the run count all the same.
        return int(std::max<double>(std::min(FirstInterval, m_minimumInterval), double(m_held) / Share - double(m_lastEnd)));
    }
    // The pause after which the run's time held so far and by the next dump
    // fits in its share of the time at the next dump's end. The next grows
    // with the pause: a few rounds settle it, or, where the file grows too
    // fast for any pause to do, keep it finite, so that live updates go on,
    // ever further apart.
    const double now = double(m_lastEnd);
    double pause = m_minimumInterval;
    for (int round = 0; round < 4; ++round) {
        const double next = foreseen(pause);
        pause = std::max<double>(m_minimumInterval, (double(m_held) + next) / Share - now - next);
    }
    return int(std::min<double>(pause, MaximumInterval));
}

} // namespace Massif
