/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "eventunit.h"

#include "callgrindxtree.h"
#include "filedata.h"
#include "formatting.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KLocalizedString>

#include <QLocale>

namespace Massif {

// The callgrind form wins whenever the file carries a callgrind tree; otherwise the massif xtree
// events are returned. A null file gives an empty list.
QList<XtreeEvent> xtreeEventsOf(const FileData *data)
{
    if (!data) {
        return {};
    }
    if (const CallgrindXtree *xtree = data->callgrindXtree()) {
        return xtree->events;
    }
    return data->xtreeEvents();
}

bool isXtreeDocument(const FileData *data)
{
    return data && (data->isXtree() || data->callgrindXtree());
}

// Needs data->isXtree(). Having a callgrind tree alone, which isXtreeDocument() accepts, is not
// enough here.
std::optional<XtreeEvent> eventOfSnapshot(const FileData *data, const SnapshotItem *snapshot)
{
    if (!data || !snapshot || !data->isXtree()) {
        return std::nullopt;
    }
    // Event i is measured by the tree of snapshot i.
    const qsizetype index = data->snapshots().indexOf(snapshot);
    const QList<XtreeEvent> events = data->xtreeEvents();
    // A snapshot outside the file gives index -1. A snapshot past the event list gives none too:
    // with three events, the fourth snapshot has index 3, which is out of range.
    if (index < 0 || index >= events.size()) {
        return std::nullopt;
    }
    return events.at(index);
}

const SnapshotItem *snapshotHolding(const FileData *data, const TreeLeafItem *node)
{
    if (!data || !node) {
        return nullptr;
    }
    // Climbs to the root, then finds the snapshot whose heap tree is that root pointer, scanning
    // the snapshots one by one.
    while (node->parent()) {
        node = node->parent();
    }
    const QList<SnapshotItem *> snapshots = data->snapshots();
    for (const SnapshotItem *snapshot : snapshots) {
        if (snapshot->heapTree() == node) {
            return snapshot;
        }
    }
    return nullptr;
}

std::optional<XtreeEvent> eventOfNode(const FileData *data, const TreeLeafItem *node)
{
    if (!data || !node || !data->isXtree()) {
        return std::nullopt;
    }
    // When no snapshot holds the node, snapshotHolding() returns null and eventOfSnapshot() then
    // returns none.
    return eventOfSnapshot(data, snapshotHolding(data, node));
}

QString formatSnapshotValue(const FileData *data, const SnapshotItem *snapshot, quint64 value)
{
    const std::optional<XtreeEvent> event = eventOfSnapshot(data, snapshot);
    // Without an event, as for a massif run, formatCost() formats the value.
    return event ? formatEventValue(value, event->unit) : formatCost(value);
}

bool isFreedSnapshot(const FileData *data, const SnapshotItem *snapshot)
{
    const std::optional<XtreeEvent> event = eventOfSnapshot(data, snapshot);
    return event && event->freed;
}

QString snapshotName(const FileData *data, const SnapshotItem *snapshot)
{
    const std::optional<XtreeEvent> event = eventOfSnapshot(data, snapshot);
    return event ? event->displayName() : i18nc("%1: snapshot number", "Snapshot #%1", snapshot->number());
}

QString eventCostRow(const XtreeEvent &event, quint64 cost)
{
    // The share of the event's total, with two decimals: a cost of 250 of a total of 1000 gives
    // "25.00". A zero total gives "0" and never divides.
    const QString share = event.total ? QLocale().toString(100.0 * double(cost) / double(event.total), 'f', 2) : QStringLiteral("0");
    // Escaped because the value is placed inside the tooltip's rich-text markup.
    const QString value = formatEventValue(cost, event.unit).toHtmlEscaped();
    return event.freed ? i18nc("@info:tooltip %1 event name, %2 value, %3 percentage",
                               "<dt>%1:</dt><dd>%2 freed at this stack, i.e. %3% of the event</dd>",
                               event.displayName(),
                               value,
                               share)
                       : i18nc("@info:tooltip %1 event name, %2 value, %3 percentage",
                               "<dt>%1:</dt><dd>%2 allocated at this stack, i.e. %3% of the event</dd>",
                               event.displayName(),
                               value,
                               share);
}

QString eventNodeTooltip(const FileData *data, const TreeLeafItem *node, const SnapshotItem *snapshot, const QByteArray &label)
{
    const std::optional<XtreeEvent> event = eventOfSnapshot(data, snapshot);
    if (!event) {
        // Without an event, the plain node tooltip is returned as it is.
        return nodeTooltip(node, snapshot, label);
    }
    // A null node counts as cost 0. The event's row comes before the rows for the label's pieces,
    // and wrapTooltip() wraps them all.
    QString rows = eventCostRow(*event, node ? node->cost() : 0);
    rows += labelPiecesRows(splitLabelPieces(label));
    return wrapTooltip(rows);
}

} // namespace Massif
