/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_XTREEEVENT_H
#define MASSIF_XTREEEVENT_H

#include <QList>
#include <QString>

namespace Massif {

/**
 * One event of valgrind's xtree memory file (--xtree-memory): what one of its
 * trees, or one column of its callgrind form, measures.
 */
struct XtreeEvent
{
    enum class Unit {
        Bytes,
        Blocks,
    };

    /// valgrind's short name: curB, curBk, totB, totBk, totFdB or totFdBk.
    QString name;
    /// The words valgrind writes beside the name, such as "currently allocated Bytes".
    QString title;
    Unit unit = Unit::Bytes;
    /// The stacks of a freed event are where memory was freed, not where it was allocated.
    bool freed = false;
    /// The event's total over the whole program: bytes or a count of blocks.
    quint64 total = 0;

    /// An event of the given short name with unit and freed worked out from it; unit Bytes and not freed for an unknown name.
    static XtreeEvent fromName(const QString &name, const QString &title = QString(), quint64 total = 0);
    /// Whether valgrind writes an event of this short name.
    static bool isKnownName(const QString &name);
    /// The six short names in valgrind's order.
    static QList<QString> knownNames();
    /// What the event is called in the views, e.g. "Currently allocated bytes"; the short name for an unknown event.
    QString displayName() const;
};

} // namespace Massif

#endif
