/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "detailedcostmodel.h"

#include "filedata.h"
#include "formatting.h"
#include "functionranking.h"
#include "labelbuffercache.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KChartGlobal>
#include <KChartLineAttributes>

#include <QBrush>
#include <QColor>
#include <QPen>

#include <algorithm>
#include <cmath>

using namespace Massif;

namespace {

// A function keeps its colour whatever else is shown: the hue follows its
// place in the ranking of the whole file, a golden angle on from the one
// before, so that neighbours in the ranking differ clearly.
QVariant datasetColor(int rank, int role, bool dimmed = false)
{
    constexpr double GoldenAngle = 137.50776405;
    const int hue = int(std::fmod(20.0 + rank * GoldenAngle, 360.0));
    // A dimmed dataset keeps its hue, so that its legend entry is still found.
    const QColor color = QColor::fromHsv(hue, dimmed ? 60 : 230, 245, 255);
    if (role == KChart::DatasetBrushRole) {
        return QBrush(color, Qt::SolidPattern);
    }
    return QPen(color);
}

bool isColorRole(int role)
{
    return role == KChart::DatasetPenRole || role == KChart::DatasetBrushRole;
}

} // namespace

DetailedCostModel::DetailedCostModel(QObject *parent) : QAbstractTableModel(parent)
{
    qRegisterMetaType<KChart::LineAttributes>("KChart::LineAttributes");
}

DetailedCostModel::~DetailedCostModel() = default;

int DetailedCostModel::rowCount(const QModelIndex &parent) const
{
    if (!m_fileData || parent.isValid()) {
        return 0;
    }
    return int(m_snapshots.size());
}

int DetailedCostModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return 2 * shownDatasets();
}

int DetailedCostModel::shownDatasets() const
{
    return int(qMin<qsizetype>(m_labels.size(), m_maxDatasets));
}

bool DetailedCostModel::isOwnCell(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this && !index.parent().isValid() && index.row() < rowCount() && index.column() < columnCount();
}

const TreeLeafItem *DetailedCostModel::cellNode(qsizetype row, int dataset) const
{
    if (m_cellDatasets != shownDatasets()) {
        fillCells();
    }
    return m_cells.at(row * m_cellDatasets + dataset);
}

void DetailedCostModel::fillCells() const
{
    const int datasets = shownDatasets();
    m_cells.fill(nullptr, m_rows.size() * datasets);
    m_cellDatasets = datasets;
    QHash<QByteArray, int> byText;
    for (int dataset = 0; dataset < datasets; ++dataset) {
        byText.insert(m_labels.at(dataset), dataset);
    }
    LabelBufferCache<int> datasetOf;
    for (qsizetype row = 0; row < m_rows.size(); ++row) {
        const NodeList nodes = m_nodes.value(m_rows.at(row));
        for (const TreeLeafItem *node : nodes) {
            const int dataset = datasetOf.value(node->label(), [&byText](const QByteArray &label) {
                return byText.value(label, -1);
            });
            // The first node with the label, as the tree lists them.
            if (dataset >= 0 && !m_cells.at(row * datasets + dataset)) {
                m_cells[row * datasets + dataset] = node;
            }
        }
    }

    // Each snapshot holds what the last detailed one said; where its total is
    // lower than that, the stack is cut from the top to meet it.
    m_drawn.fill(0, m_snapshots.size() * datasets);
    for (qsizetype row = 0; row < m_snapshots.size(); ++row) {
        const int detailed = m_detailedUpTo.at(row);
        if (detailed < 0) {
            continue;
        }
        const quint64 total = m_snapshots.at(row)->cost();
        quint64 below = 0;
        for (int dataset = 0; dataset < datasets; ++dataset) {
            const TreeLeafItem *node = m_cells.at(detailed * datasets + dataset);
            const quint64 room = total > below ? total - below : 0;
            const quint64 cost = qMin(node ? node->cost() : 0, room);
            m_drawn[row * datasets + dataset] = cost;
            below += cost;
        }
    }
}

const TreeLeafItem *DetailedCostModel::heldNode(int row, int dataset) const
{
    if (row < 0 || row >= m_detailedUpTo.size()) {
        return nullptr;
    }
    const int detailed = m_detailedUpTo.at(row);
    return detailed < 0 ? nullptr : cellNode(detailed, dataset);
}

quint64 DetailedCostModel::drawnCost(int row, int dataset) const
{
    if (m_cellDatasets != shownDatasets()) {
        fillCells();
    }
    return m_drawn.at(row * m_cellDatasets + dataset);
}

void DetailedCostModel::invalidateCells()
{
    m_cells.clear();
    m_drawn.clear();
    m_cellDatasets = -1;
}

QVariant DetailedCostModel::data(const QModelIndex &index, int role) const
{
    if (!isOwnCell(index)) {
        return QVariant();
    }
    const int row = index.row();
    const int column = index.column();
    const QByteArray &label = m_labels.at(column / 2);

    switch (role) {
    case Qt::DisplayRole:
        if (column % 2 == 0) {
            return m_snapshots.at(row)->time();
        }
        return QVariant::fromValue<quint64>(drawnCost(row, column / 2));
    case Qt::ToolTipRole: {
        // Describes the snapshot shown one row further down, as the chart expects.
        const int shown = qMin(row + 1, rowCount() - 1);
        if (m_detailedUpTo.at(shown) < 0) {
            return QVariant();
        }
        return nodeTooltip(heldNode(shown, column / 2), m_snapshots.at(shown), label);
    }
    case KChart::DatasetPenRole:
    case KChart::DatasetBrushRole:
        return datasetColor(m_rankOf.value(label), role, dimmed(column / 2));
    case KChart::LineAttributesRole: {
        KChart::LineAttributes attributes;
        attributes.setDisplayArea(true);
        if (dimmed(column / 2)) {
            attributes.setTransparency(25);
        } else if (m_emphasized >= 0 && index != m_highlight) {
            attributes.setTransparency(230);
        } else if (index == m_highlight) {
            attributes.setTransparency(255);
        } else if (m_highlight.isValid() && column == m_highlight.column()) {
            attributes.setTransparency(152);
        } else {
            attributes.setTransparency(127);
        }
        return QVariant::fromValue(attributes);
    }
    default:
        return QVariant();
    }
}

namespace {

constexpr qsizetype MaxHeaderLength = 40;

// Cuts @p text to @p length bytes, the last three of them "...".
QByteArray cut(QByteArray text, qsizetype length)
{
    if (text.size() > length) {
        text.truncate(qMax<qsizetype>(length - 3, 0));
        text += "...";
    }
    return text;
}

// The legend text of a label on its own: the function without its location,
// unless it is unknown ("???"), where the location is all there is.
QByteArray plainHeader(const QByteArray &label)
{
    QByteArray text = displayLabel(label);
    if (text.isEmpty() || text.contains("???")) {
        return text;
    }
    const qsizetype open = text.lastIndexOf('(');
    if (open == -1) {
        return text;
    }
    // Drop the location and the blank before it. A text that opens with its
    // only parenthesis, like "(below main)", has nothing in front to keep.
    if (open > 0) {
        text.truncate(open - 1);
    }
    return cut(text, MaxHeaderLength);
}

// The legend text of a label that would read like another: with its location
// where that differs from another's, with its address in front, as massif
// writes it, where the location is shared. Only the function is cut, so that
// what tells the entries apart stays whole.
QByteArray distinctHeader(const QByteArray &label, bool withLocation, bool withAddress)
{
    const LabelPieces pieces = splitLabelPieces(label);
    QByteArray function = shortenTemplates(pieces.function);
    const bool unknown = function.contains("???");
    QByteArray prefix;
    if (withAddress && !pieces.address.isEmpty()) {
        prefix = pieces.address + ": ";
    }
    QByteArray suffix;
    if ((withLocation || unknown) && !pieces.location.isEmpty()) {
        suffix = " (" + pieces.location + ')';
    }
    if (!unknown) {
        function = cut(function, qMax<qsizetype>(MaxHeaderLength - prefix.size() - suffix.size(), 12));
    }
    return prefix + function + suffix;
}

// @p function with the template arguments of its outermost templates kept,
// and those nested in them shortened: "a<b<>>::f" for "a<b<c>>::f".
QByteArray outerTemplates(const QByteArray &function)
{
    QByteArray result;
    result.reserve(function.size());
    int depth = 0;
    for (const char c : function) {
        if (c == '<') {
            ++depth;
            if (depth <= 2) {
                result += c;
            }
        } else if (c == '>') {
            if (depth <= 2) {
                result += c;
            }
            --depth;
        } else if (depth <= 1) {
            result += c;
        }
    }
    return result;
}

// The legend text of a label whose shortened templates read like another's:
// with the arguments of its outer templates, which tell the two apart.
QByteArray outerTemplatesHeader(const QByteArray &label)
{
    const LabelPieces pieces = splitLabelPieces(label);
    if (shortenTemplates(pieces.function) == pieces.function) {
        return QByteArray();
    }
    return cut(outerTemplates(pieces.function), MaxHeaderLength);
}

} // namespace

QByteArray DetailedCostModel::headerLabel(int dataset) const
{
    const QByteArray &label = m_labels.at(dataset);
    const QByteArray text = plainHeader(label);
    const int shown = shownDatasets();
    // Shortened templates may be all that makes entries alike: their arguments tell them apart.
    QList<int> alike;
    for (int other = 0; other < shown; ++other) {
        if (other != dataset && plainHeader(m_labels.at(other)) == text) {
            alike.append(other);
        }
    }
    if (alike.isEmpty()) {
        return text;
    }
    if (const QByteArray detailed = outerTemplatesHeader(label); !detailed.isEmpty()) {
        const bool stillAlike = std::any_of(alike.cbegin(), alike.cend(), [this, &detailed](int other) {
            return outerTemplatesHeader(m_labels.at(other)) == detailed;
        });
        if (!stillAlike) {
            return detailed;
        }
    }
    // Entries of the legend that would read alike are told apart: by their
    // locations, and by their addresses where the locations are the same too.
    bool sameLocation = false;
    bool otherLocation = false;
    const QByteArray location = displayLabel(label);
    for (int other = 0; other < shown; ++other) {
        if (other != dataset && plainHeader(m_labels.at(other)) == text) {
            if (displayLabel(m_labels.at(other)) == location) {
                sameLocation = true;
            } else {
                otherLocation = true;
            }
        }
    }
    return sameLocation || otherLocation ? distinctHeader(label, otherLocation, sameLocation) : text;
}

QVariant DetailedCostModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section >= 0 && section % 2 == 0 && section < columnCount()) {
        if (isColorRole(role)) {
            return datasetColor(m_rankOf.value(m_labels.at(section / 2)), role, dimmed(section / 2));
        }
        if (role == Qt::DisplayRole) {
            return headerLabel(section / 2);
        }
    }
    return QAbstractItemModel::headerData(section, orientation, role);
}

void DetailedCostModel::setFileData(const FileData *data)
{
    if (m_fileData) {
        beginRemoveRows(QModelIndex(), 0, rowCount() - 1);
        clearRanking();
        endRemoveRows();
    }
    if (!data) {
        return;
    }

    rank(data);
    if (!m_rows.isEmpty()) {
        const QList<SnapshotItem *> snapshots = data->snapshots();
        beginInsertRows(QModelIndex(), 0, int(snapshots.size()) - 1);
        m_fileData = data;
        endInsertRows();
    }
}

void DetailedCostModel::clearRanking()
{
    invalidateCells();
    m_fileData = nullptr;
    m_labels.clear();
    m_rows.clear();
    m_snapshots.clear();
    m_detailedUpTo.clear();
    m_rankOf.clear();
    m_nodes.clear();
    m_labelPeaks.clear();
    m_rankedCount = 0;
    m_emphasized = -1;
}

void DetailedCostModel::rank(const FileData *data)
{
    invalidateCells();
    // The parse worker ranks the file on its own thread; a file from elsewhere is ranked here.
    const FunctionRanking ranking = data->functionRanking() ? *data->functionRanking() : FunctionRanking::of(data);
    // A file without detailed snapshots leaves its rows behind unshown.
    m_rows = ranking.detailed;
    m_snapshots = ranking.snapshots;
    m_detailedUpTo = ranking.detailedUpTo;
    m_nodes = ranking.nodes;
    m_labels = ranking.labels;
    m_rankOf = ranking.rankOf;
    m_labelPeaks = ranking.peaks;
    m_rankedCount = m_labels.size();
}

void DetailedCostModel::showAllFunctions()
{
    const FileData *data = m_fileData;
    if (!data || !hasHiddenFunctions()) {
        return;
    }
    beginResetModel();
    clearRanking();
    rank(data);
    m_fileData = data;
    endResetModel();
}

bool DetailedCostModel::hasHiddenFunctions() const
{
    return m_labels.size() < m_rankedCount;
}

void DetailedCostModel::setEmphasizedDataset(int dataset)
{
    m_emphasized = dataset;
}

int DetailedCostModel::emphasizedDataset() const
{
    return m_emphasized;
}

int DetailedCostModel::datasetLimit() const
{
    return m_maxDatasets;
}

void DetailedCostModel::setDatasetLimit(int count)
{
    count = qMax(count, 0);
    const int oldShown = shownDatasets();
    const int newShown = int(qMin<qsizetype>(m_labels.size(), count));
    if (m_emphasized >= newShown) {
        m_emphasized = -1;
    }
    if (newShown < oldShown) {
        beginRemoveColumns(QModelIndex(), 2 * newShown, 2 * oldShown - 1);
        m_maxDatasets = count;
        endRemoveColumns();
    } else if (newShown > oldShown) {
        beginInsertColumns(QModelIndex(), 2 * oldShown, 2 * newShown - 1);
        m_maxDatasets = count;
        endInsertColumns();
    }
}

QMap<QModelIndex, const TreeLeafItem *> DetailedCostModel::peakMarkers() const
{
    QMap<QModelIndex, const TreeLeafItem *> markers;
    if (!m_fileData) {
        return markers;
    }
    for (auto it = m_labelPeaks.cbegin(); it != m_labelPeaks.cend(); ++it) {
        const qsizetype dataset = m_labels.indexOf(it.key());
        if (dataset == -1 || dataset >= m_maxDatasets) {
            continue;
        }
        const qsizetype row = m_snapshots.indexOf(it.value().second);
        if (row != -1) {
            markers.insert(index(int(row), int(2 * dataset)), it.value().first);
        }
    }
    return markers;
}

QModelIndex DetailedCostModel::nodeIndex(const TreeLeafItem *node) const
{
    if (!m_fileData || !node) {
        return QModelIndex();
    }
    const qsizetype dataset = m_labels.indexOf(node->label());
    if (dataset == -1 || dataset >= m_maxDatasets) {
        return QModelIndex();
    }
    for (const SnapshotItem *snapshot : m_rows) {
        if (m_nodes.value(snapshot).contains(node)) {
            // The row before the one showing the snapshot: the chart's click convention.
            const qsizetype row = m_snapshots.indexOf(snapshot);
            return row > 0 ? index(int(row) - 1, int(2 * dataset)) : QModelIndex();
        }
    }
    return QModelIndex();
}

QModelIndex DetailedCostModel::modelItemIndex(const ModelItem &item) const
{
    if (item.first) {
        return nodeIndex(item.first);
    }
    if (!item.second || !m_fileData) {
        return QModelIndex();
    }
    if (!m_rows.contains(item.second)) {
        return QModelIndex();
    }
    return index(int(m_snapshots.indexOf(item.second)), 0);
}

ModelItem DetailedCostModel::modelItemAt(const QModelIndex &index) const
{
    if (!isOwnCell(index)) {
        return ModelItem(nullptr, nullptr);
    }
    // The node the row holds; where it holds nothing, the one that the area
    // falling towards the row still shows.
    const int dataset = index.column() / 2;
    const TreeLeafItem *node = heldNode(index.row(), dataset);
    if (!node) {
        node = heldNode(index.row() - 1, dataset);
    }
    return ModelItem(node, nullptr);
}

void DetailedCostModel::setHighlight(const QModelIndex &index)
{
    m_highlight = index;
}

void DetailedCostModel::settingsChanged()
{
    if (rowCount() == 0 || columnCount() == 0) {
        return;
    }
    Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void DetailedCostModel::hideFunction(const TreeLeafItem *node)
{
    if (!node) {
        return;
    }
    const QByteArray label = node->label();
    beginResetModel();
    invalidateCells();
    m_emphasized = -1; // the datasets move to other columns
    for (NodeList &nodes : m_nodes) {
        nodes.removeIf([&label](const TreeLeafItem *n) {
            return n->label() == label;
        });
    }
    m_labels.removeAll(label);
    endResetModel();
}

void DetailedCostModel::hideOtherFunctions(const TreeLeafItem *node)
{
    if (!node) {
        return;
    }
    const QByteArray label = node->label();
    beginResetModel();
    invalidateCells();
    m_emphasized = -1; // the datasets move to other columns
    m_labels = {label};
    for (NodeList &nodes : m_nodes) {
        nodes.removeIf([&label](const TreeLeafItem *n) {
            return n->label() != label;
        });
    }
    endResetModel();
}
