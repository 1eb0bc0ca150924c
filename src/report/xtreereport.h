/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_XTREEREPORT_H
#define MASSIF_XTREEREPORT_H

#include "xtreeevent.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Massif {

class FileData;

/**
 * What a report shows of an xtree memory file beyond a heap tree: its events
 * with their totals, and its sites (massif's form) or its functions
 * (callgrind's form) with every event's value side by side. Copies, so that
 * it outlives the file.
 */
struct XtreeReport
{
    struct Site
    {
        /// Both empty for the site of all below-threshold entries.
        QByteArray function;
        QByteArray location;
        /// One per event.
        QList<quint64> values;
    };

    struct Function
    {
        QByteArray name;
        QByteArray file;
        /// One per event.
        QList<quint64> self;
        QList<quint64> inclusive;
    };

    /// Whether the file is an xtree memory file at all; the rest is empty otherwise.
    bool present = false;
    /// Its callgrind form: functions and calls, no stacks.
    bool callgrindForm = false;
    QList<XtreeEvent> events;
    /// The event whose tree is shown and by which sites and functions are ranked; -1 when the file lacks it.
    int chosenEvent = -1;
    /// The sites with most of the chosen event, highest first, as many as asked for.
    QList<Site> sites;
    int siteCount = 0;
    /// The same for the functions of the callgrind form, by inclusive cost.
    QList<Function> functions;
    int functionCount = 0;

    /// The report's part of @p data, ranked by the event of short name @p event, @p top rows at most.
    static XtreeReport of(const FileData &data, const QString &event, int top);

    /// The chosen event; a default one when there is none.
    XtreeEvent chosen() const
    {
        return chosenEvent >= 0 && chosenEvent < events.size() ? events.at(chosenEvent) : XtreeEvent();
    }
};

} // namespace Massif

#endif
