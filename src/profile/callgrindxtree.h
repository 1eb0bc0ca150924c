/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_CALLGRINDXTREE_H
#define MASSIF_CALLGRINDXTREE_H

#include "xtreeevent.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Massif {

/**
 * valgrind's xtree memory file in callgrind's form ("creator: xtree-1"): a
 * call graph with the cost of each event, not whole stacks. Every list of
 * costs has one value per event, in the order of events.
 */
struct CallgrindXtree
{
    struct Function
    {
        QByteArray name;
        /// The source file the function's costs were written under; may be empty.
        QByteArray file;
        /// The costs of the function's own lines: where it called malloc or free itself.
        QList<quint64> self;
        /// Self costs and those of every call it made.
        QList<quint64> inclusive;
    };

    struct Call
    {
        /// Positions in functions.
        int caller = -1;
        int callee = -1;
        /// The "calls=" count; xtree writes 0.
        quint64 count = 0;
        /// What the calls cost, callees included.
        QList<quint64> inclusive;
    };

    /// The command of the run ("cmd:") and its process ("pid:", 0 when absent).
    QString command;
    qint64 pid = 0;
    /// The events with their totals.
    QList<XtreeEvent> events;
    /// In the order they appear first in the file.
    QList<Function> functions;
    /// One per caller and callee, in file order, costs of repeated records summed.
    QList<Call> calls;

    /// The position of the event of short name @p name, or -1.
    int eventIndex(const QString &name) const;
};

} // namespace Massif

#endif
