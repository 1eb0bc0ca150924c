/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_XTREESITES_H
#define MASSIF_XTREESITES_H

#include "labelpieces.h"
#include "xtreeevent.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Massif {

class FileData;
class SnapshotItem;
class TreeLeafItem;

/**
 * The sites of an xtree memory file with the value of every event side by
 * side: bytes and blocks held at the end, allocated in total, freed. A site
 * is what the allocation sites of a massif run are: a direct child of a
 * tree's root, merged by function and location whatever the code address
 * (siteKey()). A freed event's stacks are where memory was freed, so its
 * sites are freeing functions, with nothing in the allocation columns.
 * Pure data on the file's trees: the file must outlive it.
 */
struct XtreeSites
{
    struct Site
    {
        /// The site's function and location, as siteKey() gives them.
        LabelPieces key;
        /// The label of the site's first node met in the file.
        QByteArray label;
        /// One value per event, in the order of events; 0 where the event has no node of this site.
        QList<quint64> values;
        /// Per event, the site's largest node in that event's tree, or null.
        QList<const TreeLeafItem *> nodes;
    };

    /// Works the sites out from the trees of @p data; empty for a massif run or no file.
    static XtreeSites of(const FileData *data);

    /// The file's events, in file order: the columns of every site.
    QList<XtreeEvent> events;
    /// The snapshot holding each event's tree, in the order of events.
    QList<const SnapshotItem *> snapshots;
    /// The sites in the order they are first met in the file.
    QList<Site> sites;

    /// The column of the event of short name @p name, or -1 when the file lacks it.
    int eventIndex(const QString &name) const;
    /// The value of @p site for the event of short name @p name; 0 when the file lacks the event.
    quint64 value(const Site &site, const QString &name) const;
};

} // namespace Massif

#endif
