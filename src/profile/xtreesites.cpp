/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreesites.h"

#include "filedata.h"
#include "formatting.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <QHash>

namespace Massif {

// Event i and snapshot i are paired by position in the two lists FileData keeps, so any reordering
// of either list mixes up the columns.
XtreeSites XtreeSites::of(const FileData *data)
{
    XtreeSites result;
    if (!data || !data->isXtree()) {
        return result;
    }
    const QList<XtreeEvent> events = data->xtreeEvents();
    const QList<SnapshotItem *> snapshots = data->snapshots();
    // Event i belongs to snapshot i; a file cut short keeps the events of its whole trees only.
    const qsizetype count = std::min(events.size(), snapshots.size());
    result.events = events.mid(0, count);
    for (qsizetype i = 0; i < count; ++i) {
        result.snapshots.append(snapshots.at(i));
    }
    // Maps each site key to its row in result.sites, so a key met again in a later event's tree
    // adds to the same Site, and rows keep the order in which keys are first met.
    QHash<LabelPieces, qsizetype> rows;
    for (qsizetype event = 0; event < count; ++event) {
        const TreeLeafItem *root = snapshots.at(event)->heapTree();
        if (!root) {
            continue;
        }
        const QList<TreeLeafItem *> children = root->children();
        for (const TreeLeafItem *node : children) {
            // Only the root's direct children become sites; deeper nodes of the tree are never
            // visited here.
            const LabelPieces key = siteKey(node->label());
            auto it = rows.constFind(key);
            if (it == rows.constEnd()) {
                it = rows.insert(key, result.sites.size());
                Site site;
                site.key = key;
                site.label = node->label();
                // Every new site gets a slot for every event at once, so values and nodes always
                // have count entries even for a site first met in the last tree.
                site.values.fill(0, count);
                site.nodes.fill(nullptr, count);
                result.sites.append(site);
            }
            // One function at several code addresses: their values add up.
            Site &site = result.sites[it.value()];
            // Two children with one key and costs 300 and 200 in event 0 give values[0] = 500, and
            // nodes[0] points at the 300 node.
            site.values[event] += node->cost();
            const TreeLeafItem *&largest = site.nodes[event];
            // The strict comparison keeps the first node met when two have the same cost.
            if (!largest || largest->cost() < node->cost()) {
                largest = node;
            }
        }
    }
    return result;
}

// Linear search over events; if a name occurred twice, the first column is the one returned.
int XtreeSites::eventIndex(const QString &name) const
{
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i).name == name) {
            return int(i);
        }
    }
    return -1;
}

quint64 XtreeSites::value(const Site &site, const QString &name) const
{
    const int index = eventIndex(name);
    // The bounds check also covers a site whose values list is shorter than events, giving 0
    // rather than reading past the end.
    return index >= 0 && index < site.values.size() ? site.values.at(index) : 0;
}

} // namespace Massif
