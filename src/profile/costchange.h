/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_COSTCHANGE_H
#define MASSIF_COSTCHANGE_H

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace Massif {

/**
 * @p after less @p before as a signed number. A change beyond what qint64
 * holds, which only a damaged file gives, stops at its ends: the plain
 * difference of the two as qint64 would overflow.
 */
constexpr qint64 costChange(quint64 before, quint64 after)
{
    constexpr quint64 largest = quint64(std::numeric_limits<qint64>::max());
    return after >= before ? qint64(std::min(after - before, largest)) : -qint64(std::min(before - after, largest));
}

} // namespace Massif

#endif
