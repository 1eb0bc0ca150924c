/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "totalcostmodel.h"

#include "filedata.h"
#include "formatting.h"
#include "snapshotitem.h"

#include <KChartGlobal>
#include <KChartLineAttributes>
#include <KLocalizedString>

#include <QBrush>
#include <QPen>

#include <algorithm>

using namespace Massif;

// Columns 0 and 1, the total's time and cost, are red; columns 2 and 3, the overhead's pair, get
// the second colour. Any role other than DatasetBrushRole gets a pen.
static QVariant curveColor(int role, int column = 0)
{
    // The overhead in a colour of its own next to the total's red, so that the band reads apart from it.
    const QColor color = column < 2 ? QColor(Qt::red) : QColor(0xf6, 0x74, 0x00);
    if (role == KChart::DatasetBrushRole) {
        return QBrush(color, Qt::SolidPattern);
    }
    return QPen(color);
}

TotalCostModel::TotalCostModel(QObject *parent) : QAbstractTableModel(parent)
{
    // Registers LineAttributes by name with Qt's meta-type system, for the values data() returns
    // under LineAttributesRole.
    qRegisterMetaType<KChart::LineAttributes>("KChart::LineAttributes");
}

TotalCostModel::~TotalCostModel() = default;

int TotalCostModel::rowCount(const QModelIndex &parent) const
{
    // Only the root has rows, one per snapshot, and with no file there are none.
    if (!m_fileData || parent.isValid()) {
        return 0;
    }
    return m_fileData->snapshots().size();
}

int TotalCostModel::columnCount(const QModelIndex &parent) const
{
    // Doesn't depend on the file: the count is 2, or 4 while the extra heap is shown, even with no
    // file set.
    Q_UNUSED(parent)
    return m_extraHeapShown ? 4 : 2;
}

bool TotalCostModel::isOwnCell(const QModelIndex &index) const
{
    // Rejects indexes of other models, child indexes and rows or columns past the current size.
    // With no file, rowCount() is 0, so data() never reads a null file.
    return index.isValid() && index.model() == this && !index.parent().isValid() && index.row() < rowCount() && index.column() < columnCount();
}

QVariant TotalCostModel::data(const QModelIndex &index, int role) const
{
    if (!isOwnCell(index)) {
        return QVariant();
    }
    const QList<SnapshotItem *> snapshots = m_fileData->snapshots();
    switch (role) {
    case Qt::DisplayRole: {
        const SnapshotItem *snapshot = snapshots.at(index.row());
        // Even columns (0 and 2) hold the time and odd ones a value: column 1 the snapshot's total
        // cost, column 3 its extra heap. For example, row 5 column 3 gives snapshot 5's
        // memHeapExtra().
        if (index.column() % 2 == 0) {
            return snapshot->time();
        }
        return QVariant::fromValue<quint64>(index.column() == 1 ? snapshot->cost() : snapshot->memHeapExtra());
    }
    case Qt::ToolTipRole: {
        // The chart reports a click at row r for the point at row r + 1.
        const SnapshotItem *snapshot = snapshots.at(qMin(index.row() + 1, snapshots.size() - 1));
        // With --pages-as-heap the heap figure counts mapped pages, so the first cost line is
        // named for that.
        if (m_content == Content::Pages) {
            return i18n("Snapshot #%1:\nMapped pages of %2\nExtra heap cost of %3\nStack cost of %4",
                        snapshot->number(),
                        formatCost(snapshot->memHeap()),
                        formatCost(snapshot->memHeapExtra()),
                        formatCost(snapshot->memStacks()));
        }
        return i18n("Snapshot #%1:\nHeap cost of %2\nExtra heap cost of %3\nStack cost of %4",
                    snapshot->number(),
                    formatCost(snapshot->memHeap()),
                    formatCost(snapshot->memHeapExtra()),
                    formatCost(snapshot->memStacks()));
    }
    case KChart::DatasetPenRole:
    case KChart::DatasetBrushRole:
        return curveColor(role, index.column());
    case KChart::LineAttributesRole: {
        KChart::LineAttributes attributes;
        attributes.setDisplayArea(true);
        // Only the index equal to m_highlight, row and column alike, is drawn with transparency
        // 255; every other cell gets 50.
        attributes.setTransparency(index == m_highlight ? 255 : 50);
        return QVariant::fromValue(attributes);
    }
    default:
        return QVariant();
    }
}

QVariant TotalCostModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the first column of each dataset, 0 and 2 when shown, carries a legend name and colour.
    // Other sections fall back to the base class.
    if ((section == 0 || (section == 2 && m_extraHeapShown)) && orientation == Qt::Horizontal) {
        if (role == Qt::DisplayRole) {
            return section == 0 ? curveName(m_content) : extraHeapName();
        }
        if (role == KChart::DatasetBrushRole || role == KChart::DatasetPenRole) {
            return curveColor(role, section);
        }
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

void TotalCostModel::setFileData(const FileData *data)
{
    // A file without snapshots has no rows to announce.
    if (m_fileData) {
        // Counted before m_fileData is cleared, because rowCount() returns 0 once it is null. The
        // begin/end pair lets views drop the old rows.
        const int rows = rowCount();
        if (rows > 0) {
            beginRemoveRows(QModelIndex(), 0, rows - 1);
        }
        m_fileData = nullptr;
        if (rows > 0) {
            endRemoveRows();
        }
    }
    if (!data) {
        return;
    }
    // The new file's row count is taken before m_fileData is set, so the insertion is announced
    // around the change.
    const int rows = int(data->snapshots().size());
    if (rows > 0) {
        beginInsertRows(QModelIndex(), 0, rows - 1);
    }
    m_fileData = data;
    // Computed once per file, so tooltips and names need not scan the description again.
    m_content = content(data);
    if (rows > 0) {
        endInsertRows();
    }
}

TotalCostModel::Content TotalCostModel::content(const FileData *data)
{
    if (!data) {
        return Content::Heap;
    }
    const QString options = data->description();
    // Checked in order, so --pages-as-heap wins when both options appear.
    if (options.contains(QLatin1String("--pages-as-heap=yes"))) {
        return Content::Pages;
    }
    if (options.contains(QLatin1String("--stacks=yes"))) {
        return Content::HeapAndStacks;
    }
    // The description may have lost the options; stack bytes tell as well.
    const QList<SnapshotItem *> snapshots = data->snapshots();
    // One snapshot with any nonzero stack bytes is enough to mark the file as heap and stacks.
    const bool stacks = std::any_of(snapshots.cbegin(), snapshots.cend(), [](const SnapshotItem *snapshot) {
        return snapshot->memStacks() > 0;
    });
    return stacks ? Content::HeapAndStacks : Content::Heap;
}

QString TotalCostModel::curveName(Content content)
{
    switch (content) {
    case Content::HeapAndStacks:
        return i18nc("@label chart legend", "Total Memory Consumption (Heap and Stacks)");
    case Content::Pages:
        return i18nc("@label chart legend", "Total Memory Consumption (Mapped Pages)");
    case Content::Heap:
        break;
    }
    // Content::Heap breaks out of the switch to reach this default name.
    return i18n("Total Memory Heap Consumption");
}

QString TotalCostModel::sizeAxisTitle(Content content)
{
    switch (content) {
    case Content::HeapAndStacks:
        return i18nc("@title:axis", "memory size (heap and stacks)");
    case Content::Pages:
        return i18nc("@title:axis", "memory size (mapped pages)");
    case Content::Heap:
        break;
    }
    return i18n("memory heap size");
}

QModelIndex TotalCostModel::peakSnapshotIndex() const
{
    if (!m_fileData) {
        return QModelIndex();
    }
    // Invalid when the peak is null or not among the snapshots.
    return snapshotIndex(m_fileData->peak());
}

QModelIndex TotalCostModel::snapshotIndex(const SnapshotItem *snapshot) const
{
    if (!m_fileData || !snapshot) {
        return QModelIndex();
    }
    const qsizetype row = m_fileData->snapshots().indexOf(snapshot);
    // Column 0, the time column of the total dataset.
    return row == -1 ? QModelIndex() : index(int(row), 0);
}

QModelIndex TotalCostModel::modelItemIndex(const ModelItem &item) const
{
    // Only a pure snapshot item maps to a row; an item naming a tree node gets an invalid index,
    // since this model has no rows for nodes.
    if (item.first || !item.second) {
        return QModelIndex();
    }
    return snapshotIndex(item.second);
}

ModelItem TotalCostModel::modelItemAt(const QModelIndex &index) const
{
    if (!isOwnCell(index)) {
        return ModelItem(nullptr, nullptr);
    }
    // The node member is left null, since rows stand for whole snapshots.
    return ModelItem(nullptr, m_fileData->snapshots().at(index.row()));
}

void TotalCostModel::setHighlight(const QModelIndex &index)
{
    // Only stores the index, which data() compares under LineAttributesRole; no signal is emitted.
    m_highlight = index;
}

void TotalCostModel::setExtraHeapShown(bool shown)
{
    if (shown == m_extraHeapShown) {
        return;
    }
    if (shown) {
        // Columns 2 and 3 are added and removed together, keeping the (time, value) pair the
        // plotter reads as one dataset.
        beginInsertColumns(QModelIndex(), 2, 3);
        m_extraHeapShown = true;
        endInsertColumns();
    } else {
        beginRemoveColumns(QModelIndex(), 2, 3);
        m_extraHeapShown = false;
        endRemoveColumns();
    }
}

QString TotalCostModel::extraHeapName()
{
    return i18nc("@label chart legend", "Extra Heap (Allocator Overhead)");
}

void TotalCostModel::settingsChanged()
{
    // Returns early on an empty model, where index(rowCount() - 1, ...) would be invalid; with no
    // file, rowCount() is 0.
    if (rowCount() == 0 || columnCount() == 0) {
        return;
    }
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    // Every horizontal header, since the legend names and colours are read from them.
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}
