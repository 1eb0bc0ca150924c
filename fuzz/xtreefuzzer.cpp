/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// valgrind's xtree memory file in massif's form: its events must match its
// snapshots one to one, each tree's root naming its event and holding its
// total, and its sites must sum what the roots' children hold.

#include "filedata.h"
#include "fuzzinput.h"
#include "snapshotitem.h"
#include "treeleafitem.h"
#include "xtreeform.h"
#include "xtreesites.h"

using namespace Massif;

int fuzzXtree(const uint8_t *bytes, size_t size)
{
    const FuzzParse parsed = fuzzParse(fuzzBytes(bytes, size));
    const FileData *data = parsed.data.get();
    // Only xtree files carry the invariants below.
    if (!data || !data->isXtree()) {
        return 0;
    }
    const QList<XtreeEvent> events = data->xtreeEvents();
    const QList<SnapshotItem *> snapshots = data->snapshots();
    if (events.size() != snapshots.size()) {
        fuzzFailure(QByteArray::number(events.size()) + " events for " + QByteArray::number(snapshots.size()) + " snapshots");
    }
    // An xtree file must have a peak, that peak must hold its own tree, and no peak may be marked.
    if (data->markedPeak() || !data->peak() || data->peakTree() != data->peak()) {
        fuzzFailure("an xtree file with a marked peak, or a peak without its tree");
    }
    QList<quint64> childSums(events.size(), 0);
    for (qsizetype i = 0; i < events.size(); ++i) {
        const TreeLeafItem *root = snapshots.at(i)->heapTree();
        // A missing root or a label that names no event both give nullopt and fail here. Since
        // fuzzFailure never returns, root is known to be non-null below.
        const std::optional<XtreeEvent> named = root ? xtreeEventOfRoot(root->label(), root->cost()) : std::nullopt;
        if (!named || named->name != events.at(i).name) {
            fuzzFailure("event " + events.at(i).name.toUtf8() + " is not the one its tree's root names");
        }
        // The event's total must equal its root's cost.
        if (events.at(i).total != root->cost()) {
            fuzzFailure("event " + events.at(i).name.toUtf8() + " totals " + QByteArray::number(events.at(i).total) + ", its tree's root " +
                        QByteArray::number(root->cost()));
        }
        const auto children = root->children();
        for (const TreeLeafItem *child : children) {
            // Costs of the root's direct children only, summed per event.
            childSums[i] += child->cost();
        }
    }
    const XtreeSites sites = XtreeSites::of(data);
    if (sites.events.size() != events.size()) {
        fuzzFailure("the sites leave events out");
    }
    QList<quint64> siteSums(events.size(), 0);
    for (const XtreeSites::Site &site : sites.sites) {
        // Each site must carry exactly one value and one node per event, in event order.
        if (site.values.size() != events.size() || site.nodes.size() != events.size()) {
            fuzzFailure("a site without a value for every event");
        }
        for (qsizetype i = 0; i < events.size(); ++i) {
            siteSums[i] += site.values.at(i);
        }
    }
    // Per event, the sum over all sites must equal the sum over the root's children.
    if (siteSums != childSums) {
        fuzzFailure("the sites do not sum what the roots' children hold");
    }
    return 0;
}
