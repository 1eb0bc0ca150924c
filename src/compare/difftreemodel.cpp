/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "difftreemodel.h"

#include "colorcontrast.h"
#include "comparison.h"
#include "formatting.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KColorScheme>
#include <KLocalizedString>

#include <limits>

using namespace Massif;

namespace {

// A cost with its share of the snapshot, as the data tree's tooltips show it.
QString costRow(const QString &title, quint64 cost, const SnapshotItem *snapshot, const Comparison &comparison)
{
    // A missing snapshot, or one of zero cost, yields 0% rather than a division by zero, and the
    // snapshot number is then left blank.
    const quint64 total = snapshot ? snapshot->cost() : 0;
    // The share is cut, not rounded, to two decimals: cost 1234 of a total 10000 gives int(1234.0)
    // / 100 = 12.34.
    const double percent = total ? int(double(cost) / double(total) * 10000.0) / 100.0 : 0.0;
    return i18nc("@info:tooltip %1 side, %2 cost, %3 percent, %4 snapshot number",
                 "<dt>%1:</dt><dd>%2, i.e. %3% of snapshot #%4</dd>",
                 title,
                 comparison.formatValue(cost),
                 percent,
                 snapshot ? QString::number(snapshot->number()) : QString());
}

} // namespace

DiffTreeModel::DiffTreeModel(QObject *parent) : QAbstractItemModel(parent)
{
}

DiffTreeModel::~DiffTreeModel() = default;

// The model keeps only the pointer, so the comparison must outlive it or be replaced here first;
// the reset makes attached views and proxies query everything again.
void DiffTreeModel::setComparison(const Comparison *comparison)
{
    beginResetModel();
    m_comparison = comparison;
    endResetModel();
}

// An index's internal id is its row's position in the diff's flat list. An invalid parent stands
// for row 0, the root, so the root itself is never an item and its children are the top level.
// Siblings are consecutive, so child r of a row sits at firstChild + r. Only column 0 has
// children.
QModelIndex DiffTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!m_comparison || row < 0 || column < 0 || column >= ColumnCount || (parent.isValid() && parent.column() != 0)) {
        return QModelIndex();
    }
    const HeapTreeDiff &diff = m_comparison->tree();
    if (diff.isEmpty()) {
        return QModelIndex();
    }
    // With the root as parent, a child of position 4 under firstChild 10 gets internal id 14.
    const HeapTreeDiff::Row &parentRow = diff.row(parent.isValid() ? qint32(parent.internalId()) : 0);
    if (row >= parentRow.childCount) {
        return QModelIndex();
    }
    return createIndex(row, column, quintptr(parentRow.firstChild + row));
}

QModelIndex DiffTreeModel::parent(const QModelIndex &child) const
{
    if (!m_comparison || !child.isValid()) {
        return QModelIndex();
    }
    const HeapTreeDiff &diff = m_comparison->tree();
    const qint32 parent = diff.row(qint32(child.internalId())).parent;
    // A parent of 0 is the hidden root and -1 means the child is the root, so both have no parent
    // index.
    if (parent <= 0) {
        return QModelIndex();
    }
    const HeapTreeDiff::Row &grandParent = diff.row(diff.row(parent).parent);
    // The parent's row among its siblings is its distance from the grandparent's first child:
    // parent 7 under a grandparent whose firstChild is 5 is row 2.
    return createIndex(parent - grandParent.firstChild, 0, quintptr(parent));
}

int DiffTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!m_comparison || m_comparison->tree().isEmpty() || (parent.isValid() && parent.column() != 0)) {
        return 0;
    }
    // Mirrors index(): an invalid parent reads the root's children.
    return m_comparison->tree().row(parent.isValid() ? qint32(parent.internalId()) : 0).childCount;
}

int DiffTreeModel::columnCount(const QModelIndex &parent) const
{
    Q_UNUSED(parent)
    return ColumnCount;
}

QVariant DiffTreeModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of other models, for example of a proxy passed in by mistake, whose internal
    // ids would not be rows of this diff.
    if (!m_comparison || !index.isValid() || index.model() != this) {
        return QVariant();
    }
    const HeapTreeDiff &diff = m_comparison->tree();
    const qint32 rowIndex = qint32(index.internalId());
    const HeapTreeDiff::Row &row = diff.row(rowIndex);
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case FunctionColumn:
            return QString::fromLatin1(displayLabel(diff.label(row)));
        case BaselineColumn:
            // A new row has no baseline nodes, so its baseline cell stays blank instead of showing
            // zero; a gone row does the same for the current cell.
            return row.isNew() ? QString() : m_comparison->formatValue(row.baselineCost);
        case CurrentColumn:
            return row.isGone() ? QString() : m_comparison->formatValue(row.currentCost);
        case ChangeColumn:
            return m_comparison->formatValueChange(row.change());
        case PercentColumn:
            if (row.isNew()) {
                return i18nc("@item a row only the current side has", "new");
            }
            if (row.isGone()) {
                return i18nc("@item a row only the baseline has", "gone");
            }
            // A row with baseline nodes but zero baseline cost has no percent, since
            // changePercent() would be NaN.
            return row.baselineCost ? Comparison::formatPercent(row.changePercent()) : QString();
        }
        break;
    // Sort keys are raw numbers, so sorting does not depend on how values are formatted.
    case SortKeyRole:
        switch (index.column()) {
        case FunctionColumn:
            return QString::fromLatin1(displayLabel(diff.label(row)));
        case BaselineColumn:
            return row.baselineCost;
        case CurrentColumn:
            return row.currentCost;
        case ChangeColumn:
            // Change sorts by size alone, so a growth and a shrinkage of equal amount sort side by
            // side.
            return quint64(std::abs(row.change()));
        case PercentColumn:
            // Rows without a baseline cost sort as an infinite percent, after or before all finite
            // ones depending on the order.
            return row.baselineCost ? std::abs(row.changePercent()) : std::numeric_limits<double>::infinity();
        }
        break;
    case Qt::ToolTipRole:
        return tooltip(rowIndex);
    case Qt::TextAlignmentRole:
        if (index.column() != FunctionColumn) {
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        }
        break;
    case Qt::ForegroundRole:
        // Only nonzero changes are coloured; growth takes the negative shade and shrinkage the
        // positive one.
        if ((index.column() == ChangeColumn || index.column() == PercentColumn) && row.change() != 0) {
            // More memory is the bad news.
            const KColorScheme scheme(QPalette::Active, KColorScheme::View);
            // The scheme's own shades are not all readable on its background (Breeze's green on white, its red on black).
            const QColor shade = scheme.foreground(row.change() > 0 ? KColorScheme::NegativeText : KColorScheme::PositiveText).color();
            // The scheme's shade is passed to readableOn together with the view background, so the
            // brush is chosen against the colour it is drawn on.
            return QBrush(Massif::readableOn(shade, scheme.background(KColorScheme::NormalBackground).color()));
        }
        break;
    case FilterTextRole:
        // Filtering matches the full label decoded as UTF-8, not the shorter text shown in the
        // function column.
        return QString::fromUtf8(diff.label(row));
    case DiffRowRole:
        // Gives the row's flat index in the diff, for callers that look up the row's nodes.
        return rowIndex;
    }
    return QVariant();
}

// Lists only the sides the row has nodes on, then the change, annotated as new or gone or with its
// percent when there is a baseline cost.
QString DiffTreeModel::tooltip(qint32 rowIndex) const
{
    const HeapTreeDiff &diff = m_comparison->tree();
    const HeapTreeDiff::Row &row = diff.row(rowIndex);
    QString rows;
    if (!row.isNew()) {
        rows += costRow(i18nc("@info:tooltip", "baseline"), row.baselineCost, m_comparison->baseline(), *m_comparison);
    }
    if (!row.isGone()) {
        rows += costRow(i18nc("@info:tooltip", "current"), row.currentCost, m_comparison->current(), *m_comparison);
    }
    QString change = m_comparison->formatValueChange(row.change());
    if (row.isNew()) {
        change = i18nc("@info:tooltip %1 change", "%1, new", change);
    } else if (row.isGone()) {
        change = i18nc("@info:tooltip %1 change", "%1, gone", change);
    } else if (row.baselineCost) {
        change = i18nc("@info:tooltip %1 change, %2 change in percent", "%1, %2", change, Comparison::formatPercent(row.changePercent()));
    }
    rows += i18nc("@info:tooltip", "<dt>change:</dt><dd>%1</dd>", change.toHtmlEscaped());
    // Moved rows were paired by function alone, so the baseline's differing location is shown next
    // to the current label.
    if ((row.flags & HeapTreeDiff::Row::Moved) && diff.baselineNode(row)) {
        const LabelPieces before = splitLabelPieces(diff.baselineNode(row)->label());
        rows += i18nc("@info:tooltip", "<dt>baseline location:</dt><dd>%1</dd>", QString::fromUtf8(before.location).toHtmlEscaped());
    }
    // Nodes sharing a key were merged into the row; the larger side's count is reported, e.g.
    // three baseline nodes and one current node give "3 code addresses".
    const int merged = std::max(row.baselineCount, row.currentCount);
    if (merged > 1) {
        rows += i18ncp("@info:tooltip", "<dt>merged:</dt><dd>%1 code address</dd>", "<dt>merged:</dt><dd>%1 code addresses</dd>", merged);
    }
    rows += labelPiecesRows(splitLabelPieces(diff.label(row)));
    return wrapTooltip(rows);
}

QVariant DiffTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display text is provided; vertical headers and all other roles get an empty
    // variant.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (section) {
    case FunctionColumn:
        return i18nc("@title:column", "Function");
    case BaselineColumn:
        return i18nc("@title:column", "Baseline");
    case CurrentColumn:
        return i18nc("@title:column", "Current");
    case ChangeColumn:
        return i18nc("@title:column", "Change");
    case PercentColumn:
        return i18nc("@title:column", "Change %");
    }
    return QVariant();
}
