/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "datatreemodel.h"

#include "eventunit.h"
#include "filedata.h"
#include "formatting.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KLocalizedString>

#include <QBrush>
#include <QColor>

using namespace Massif;

// The model starts with no file, so rowCount() gives 0 and index() gives invalid indexes until
// setFileData() is called.
DataTreeModel::DataTreeModel(QObject *parent) : QAbstractItemModel(parent)
{
}

DataTreeModel::~DataTreeModel() = default;

// Every index of this model carries a TreeLeafItem pointer: a snapshot's heap tree root for a
// top-level row (null where the snapshot has no tree), or the node itself for deeper rows.
const TreeLeafItem *DataTreeModel::nodeOf(const QModelIndex &index)
{
    return static_cast<const TreeLeafItem *>(index.constInternalPointer());
}

bool DataTreeModel::isNodeRow(const QModelIndex &index)
{
    // Top-level rows carry a root (which has no parent) or nothing.
    const TreeLeafItem *node = nodeOf(index);
    return node && node->parent();
}

// Checking against rowCount() first also turns away every request while no file is set, and rows
// under a snapshot without a tree.
QModelIndex DataTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || row >= rowCount(parent) || column >= columnCount(parent)) {
        return QModelIndex();
    }
    if (!parent.isValid()) {
        // The snapshot row carries its tree's root, so the root's children come out as that row's
        // children and the root never gets a row of its own.
        return createIndex(row, column, m_fileData->snapshots().at(row)->heapTree());
    }
    if (parent.column() != 0) {
        return QModelIndex();
    }
    return createIndex(row, column, nodeOf(parent)->children().at(row));
}

// A child of a root gets the snapshot row as its parent, found through m_roots; a deeper node's
// parent reports its own row.
QModelIndex DataTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || !isNodeRow(child)) {
        return QModelIndex();
    }
    const TreeLeafItem *parentNode = nodeOf(child)->parent();
    const int row = rowOf(parentNode);
    // A root missing from m_roots, such as one from another file, gives no parent instead of a row
    // of -1.
    if (row == -1) {
        return QModelIndex();
    }
    return createIndex(row, 0, parentNode);
}

int DataTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!m_fileData) {
        return 0;
    }
    if (!parent.isValid()) {
        return int(m_fileData->snapshots().size());
    }
    // A snapshot row with a null root, meaning no heap tree, has no children.
    const TreeLeafItem *node = nodeOf(parent);
    if (parent.column() != 0 || !node) {
        return 0;
    }
    return int(node->childCount());
}

int DataTreeModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return 1;
}

QVariant DataTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    Q_UNUSED(section)
    Q_UNUSED(orientation)
    switch (role) {
    // A text where a view expects a size, font, alignment, colour or icon would
    // break the header: a string as size hint collapses it to nothing.
    case Qt::SizeHintRole:
    case Qt::FontRole:
    case Qt::TextAlignmentRole:
    case Qt::BackgroundRole:
    case Qt::ForegroundRole:
    case Qt::DecorationRole:
    case Qt::CheckStateRole:
    case Qt::InitialSortOrderRole:
        return QVariant();
    // Every other role, DisplayRole included, gets the one caption, since the model has a single
    // column.
    default:
        return i18n("Snapshots");
    }
}

QVariant DataTreeModel::data(const QModelIndex &index, int role) const
{
    // An index from another model would have its internal pointer misread as a TreeLeafItem, so it
    // is refused.
    if (!m_fileData || !index.isValid() || index.model() != this) {
        return QVariant();
    }
    if (isNodeRow(index)) {
        return nodeData(nodeOf(index), index, role);
    }
    const QList<SnapshotItem *> snapshots = m_fileData->snapshots();
    if (index.row() >= snapshots.size()) {
        return QVariant();
    }
    return snapshotData(snapshots.at(index.row()), index, role);
}

QVariant DataTreeModel::snapshotData(const SnapshotItem *snapshot, const QModelIndex &index, int role) const
{
    const bool isPeak = snapshot == m_fileData->peak();
    // When the peak has no tree, the snapshot whose tree stands for it says so.
    const bool standsForPeak = !isPeak && snapshot == m_fileData->peakTree();
    // An xtree file has neither time nor peak, so its snapshots are described by their event
    // instead; isPeak and standsForPeak go unused then.
    if (m_fileData->isXtree()) {
        return xtreeSnapshotData(snapshot, index, role);
    }
    switch (role) {
    case Qt::DisplayRole:
        if (isPeak) {
            return i18nc("%1: cost, %2: snapshot number", "%1: Snapshot #%2 (peak)", formatCost(snapshot->cost()), snapshot->number());
        }
        if (standsForPeak) {
            return i18nc("%1: cost, %2: snapshot number", "%1: Snapshot #%2 (largest with a heap tree)", formatCost(snapshot->cost()), snapshot->number());
        }
        return i18nc("%1: cost, %2: snapshot number", "%1: Snapshot #%2", formatCost(snapshot->cost()), snapshot->number());
    case Qt::ToolTipRole:
        if (isPeak || standsForPeak) {
            const QString notice = peakTreeNotice(m_fileData);
            const QString text = isPeak ? i18n("Peak snapshot: heap cost of %1", formatCost(snapshot->cost()))
                                        : i18n("Snapshot #%1: heap cost of %2", snapshot->number(), formatCost(snapshot->cost()));
            // The notice goes on its own line, and only when peakTreeNotice() has something to
            // say.
            return notice.isEmpty() ? text : text + QLatin1Char('\n') + notice;
        }
        return i18n("Snapshot #%1: heap cost of %2", snapshot->number(), formatCost(snapshot->cost()));
    case Qt::BackgroundRole:
        return background(snapshot->cost());
    case FilterTextRole:
        return i18nc("%1: snapshot number", "Snapshot #%1", snapshot->number());
    case NodeRole:
        return QVariant::fromValue<const TreeLeafItem *>(nullptr);
    case ItemPairRole:
        return QVariant::fromValue(modelItemAt(index));
    default:
        return QVariant();
    }
}

QVariant DataTreeModel::nodeData(const TreeLeafItem *node, const QModelIndex &index, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        // In an xtree file a cost is written in the unit of the event whose tree holds the node,
        // found by walking up to the root.
        return i18nc("%1: cost, %2: snapshot label (i.e. func name etc.)",
                     "%1: %2",
                     m_fileData->isXtree() ? formatSnapshotValue(m_fileData, snapshotOfNode(node), node->cost()) : formatCost(node->cost()),
                     QString::fromLatin1(displayLabel(node->label())));
    case Qt::ToolTipRole:
        return eventNodeTooltip(m_fileData, node, snapshotOfNode(node), node->label());
    case Qt::BackgroundRole:
        if (m_fileData->isXtree()) {
            // Against its own event's total: the events' units differ.
            const SnapshotItem *snapshot = snapshotOfNode(node);
            return snapshot ? background(node->cost(), snapshot->cost()) : QVariant();
        }
        return background(node->cost());
    case FilterTextRole:
        return node->label();
    case NodeRole:
        return QVariant::fromValue<const TreeLeafItem *>(node);
    case ItemPairRole:
        return QVariant::fromValue(modelItemAt(index));
    default:
        return QVariant();
    }
}

QVariant DataTreeModel::xtreeSnapshotData(const SnapshotItem *snapshot, const QModelIndex &index, int role) const
{
    // An event's tree, with no time and no peak: named by its event, its total in its unit.
    const QString value = formatSnapshotValue(m_fileData, snapshot, snapshot->cost());
    switch (role) {
    case Qt::DisplayRole:
        return i18nc("%1: an xtree event's total, %2: the event", "%1: %2", value, snapshotName(m_fileData, snapshot));
    case Qt::ToolTipRole:
        return isFreedSnapshot(m_fileData, snapshot)
            ? i18nc("@info:tooltip %1 event, %2 its total", "%1: %2, freed at the stacks shown", snapshotName(m_fileData, snapshot), value)
            : i18nc("@info:tooltip %1 event, %2 its total", "%1: %2, allocated at the stacks shown", snapshotName(m_fileData, snapshot), value);
    case FilterTextRole:
        return snapshotName(m_fileData, snapshot);
    case NodeRole:
        return QVariant::fromValue<const TreeLeafItem *>(nullptr);
    case ItemPairRole:
        return QVariant::fromValue(modelItemAt(index));
    default:
        return QVariant();
    }
}

QVariant DataTreeModel::background(quint64 cost) const
{
    const SnapshotItem *peak = m_fileData->peak();
    // Without a peak the ratio in the overload is taken as 1, so every nonzero cost shows at full
    // heat.
    return background(cost, peak ? peak->cost() : 0);
}

QVariant DataTreeModel::background(quint64 cost, quint64 peakCost) const
{
    // A zero cost gets no brush, which leaves the view's own background.
    if (cost == 0) {
        return QVariant();
    }
    // The ratio is capped at 1. With cost 50 and peak 100, ratio 0.5 gives hue 60 and alpha 120 -
    // 0.25 * 120 = 90; at ratio 1 the hue is 0 and alpha 120, and near 0 the hue nears 120 while
    // alpha nears 0.
    const double ratio = peakCost == 0 ? 1.0 : qMin(1.0, static_cast<double>(cost) / static_cast<double>(peakCost));
    const int hue = static_cast<int>(120 - ratio * 120);
    const int alpha = static_cast<int>(120 - (ratio - 1) * (ratio - 1) * 120);
    return QBrush(QColor::fromHsv(hue, 255, 255, alpha), Qt::SolidPattern);
}

void DataTreeModel::setFileData(const FileData *data)
{
    // A file without snapshots has no rows to announce.
    if (m_fileData) {
        // The count is read before m_fileData is cleared, because rowCount() depends on it; the
        // clearing sits between begin and end so that views never query rows that are already
        // gone.
        const int rows = rowCount();
        if (rows > 0) {
            beginRemoveRows(QModelIndex(), 0, rows - 1);
        }
        m_fileData = nullptr;
        m_roots.clear();
        if (rows > 0) {
            endRemoveRows();
        }
    }
    if (!data) {
        return;
    }
    const QList<SnapshotItem *> snapshots = data->snapshots();
    if (!snapshots.isEmpty()) {
        // Rows are announced before m_fileData is set, and the end signal comes only after m_roots
        // is filled, so snapshotOfNode() and parent() work once views react.
        beginInsertRows(QModelIndex(), 0, int(snapshots.size()) - 1);
    }
    m_fileData = data;
    // Only the roots: every other node knows its row, so that showing a
    // large file costs no pass over its nodes.
    for (int row = 0; row < snapshots.size(); ++row) {
        const SnapshotItem *snapshot = snapshots.at(row);
        if (const TreeLeafItem *root = snapshot->heapTree()) {
            // A second snapshot with the same root pointer would replace the first entry here.
            m_roots.insert(root, Root {snapshot, row});
        }
    }
    if (!snapshots.isEmpty()) {
        endInsertRows();
    }
}

// The pair holds a node for node rows and a snapshot for top-level rows; both are null for an
// index that is invalid or out of range.
ModelItem DataTreeModel::modelItemAt(const QModelIndex &index) const
{
    if (!m_fileData || !index.isValid()) {
        return ModelItem(nullptr, nullptr);
    }
    if (isNodeRow(index)) {
        return ModelItem(nodeOf(index), nullptr);
    }
    const QList<SnapshotItem *> snapshots = m_fileData->snapshots();
    if (index.row() >= snapshots.size()) {
        return ModelItem(nullptr, nullptr);
    }
    return ModelItem(nullptr, snapshots.at(index.row()));
}

// The cost grows with the node's depth. A root missing from m_roots maps to a default Root, whose
// snapshot is null.
const SnapshotItem *DataTreeModel::snapshotOfNode(const TreeLeafItem *node) const
{
    if (!node) {
        return nullptr;
    }
    while (node->parent()) {
        node = node->parent();
    }
    return m_roots.value(node).snapshot;
}

int DataTreeModel::rowOf(const TreeLeafItem *node) const
{
    if (!node->parent()) {
        // For a root this is its snapshot's row, and -1 when the root belongs to no snapshot of
        // this file.
        return m_roots.value(node, Root {nullptr, -1}).row;
    }
    return node->row();
}

QModelIndex DataTreeModel::snapshotIndex(const SnapshotItem *snapshot) const
{
    if (!m_fileData || !snapshot) {
        return QModelIndex();
    }
    // A linear search through the snapshots; a snapshot of another file gives an invalid index.
    const qsizetype row = m_fileData->snapshots().indexOf(snapshot);
    return row == -1 ? QModelIndex() : index(int(row), 0);
}

QModelIndex DataTreeModel::nodeIndex(const TreeLeafItem *node) const
{
    // Only nodes of the file shown: their root is one of its snapshots'.
    if (!m_fileData || !snapshotOfNode(node)) {
        return QModelIndex();
    }
    // For a root, rowOf() gives the snapshot's row and the pointer is the root, the same index
    // that index() builds for that top-level row.
    return createIndex(rowOf(node), 0, node);
}

QModelIndex DataTreeModel::modelItemIndex(const ModelItem &item) const
{
    // A node, when set, wins over the snapshot of the pair.
    if (item.first) {
        return nodeIndex(item.first);
    }
    return snapshotIndex(item.second);
}
