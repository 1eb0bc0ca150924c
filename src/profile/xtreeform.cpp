/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreeform.h"

#include "filedata.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

namespace Massif {

std::optional<XtreeEvent> xtreeEventOfRoot(const QByteArray &label, quint64 total)
{
    // valgrind writes "NAME : TITLE"; a name is letters only.
    const qsizetype colon = label.indexOf(" : ");
    if (colon <= 0) {
        return std::nullopt;
    }
    const QByteArray name = label.left(colon);
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            return std::nullopt;
        }
    }
    const QByteArray title = label.mid(colon + 3).trimmed();
    return XtreeEvent::fromName(QString::fromLatin1(name), QString::fromUtf8(title), total);
}

bool recogniseXtreeForm(FileData *data)
{
    if (!data || data->description() != QLatin1String("xtree.produce_report")) {
        return false;
    }
    const QList<SnapshotItem *> snapshots = data->snapshots();
    if (snapshots.isEmpty()) {
        return false;
    }
    QList<XtreeEvent> events;
    events.reserve(snapshots.size());
    SnapshotItem *shown = nullptr;
    for (SnapshotItem *snapshot : snapshots) {
        const TreeLeafItem *root = snapshot->heapTree();
        // The total is what the tree holds, which every view shows; valgrind writes the same in mem_heap_B, a damaged file may not.
        const std::optional<XtreeEvent> event = root ? xtreeEventOfRoot(root->label(), root->cost()) : std::nullopt;
        if (!event) {
            return false;
        }
        if (!shown && event->name == QLatin1String("curB")) {
            shown = snapshot;
        }
        events.append(*event);
    }
    data->setXtreeEvents(events);
    data->setMarkedPeak(nullptr);
    data->setPeak(shown ? shown : snapshots.first());
    data->setPeakTree(data->peak());
    return true;
}

} // namespace Massif
