/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_EVENTUNIT_H
#define MASSIF_EVENTUNIT_H

#include "xtreeevent.h"

#include <QString>

#include <optional>

namespace Massif {

class FileData;
class SnapshotItem;
class TreeLeafItem;

/// The events of an xtree file in either form, massif's or callgrind's; empty for a massif run.
QList<XtreeEvent> xtreeEventsOf(const FileData *data);

/// Whether @p data is an xtree file of either form.
bool isXtreeDocument(const FileData *data);

/// The xtree event whose tree @p snapshot holds; none for a massif run or a snapshot of other data.
std::optional<XtreeEvent> eventOfSnapshot(const FileData *data, const SnapshotItem *snapshot);

/// The snapshot whose heap tree holds @p node; null for a node of other data.
const SnapshotItem *snapshotHolding(const FileData *data, const TreeLeafItem *node);

/// The xtree event whose tree holds @p node; none for a massif run.
std::optional<XtreeEvent> eventOfNode(const FileData *data, const TreeLeafItem *node);

/// A cost of @p snapshot's tree in its unit: a size for a massif run and byte events, a count for block events.
QString formatSnapshotValue(const FileData *data, const SnapshotItem *snapshot, quint64 value);

/// Whether the stacks of @p snapshot's tree are where memory was freed (an xtree freed event).
bool isFreedSnapshot(const FileData *data, const SnapshotItem *snapshot);

/// What a snapshot is called in a list: "Snapshot #3", or its event's name in an xtree file.
QString snapshotName(const FileData *data, const SnapshotItem *snapshot);

/// A tooltip's row for @p cost of @p event at one stack: its value in its unit,
/// "allocated at" or "freed at" the stack, and its share of the event's total.
QString eventCostRow(const XtreeEvent &event, quint64 cost);

/**
 * The tooltip of a heap tree node as nodeTooltip() writes it, but for an xtree
 * file in the unit of its event, saying "freed at" for a freed event.
 */
QString eventNodeTooltip(const FileData *data, const TreeLeafItem *node, const SnapshotItem *snapshot, const QByteArray &label);

} // namespace Massif

#endif
