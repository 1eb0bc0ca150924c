/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "sitediffmodel.h"

#include "colorcontrast.h"
#include "comparison.h"
#include "formatting.h"

#include <KColorScheme>
#include <KLocalizedString>

#include <cmath>
#include <cstdlib>
#include <limits>

using namespace Massif;

SiteDiffModel::SiteDiffModel(QObject *parent) : QAbstractItemModel(parent)
{
}

SiteDiffModel::~SiteDiffModel() = default;

// The reset brackets the pointer swap so that attached views drop every index and row count taken
// from the old comparison. The model holds only the pointer, so the comparison must outlive the
// model or be replaced first.
void SiteDiffModel::setComparison(const Comparison *comparison)
{
    beginResetModel();
    m_comparison = comparison;
    endResetModel();
}

// A flat table: any valid parent, or a negative or out-of-range row or column, yields an invalid
// index. Rows follow the comparison's own site order.
QModelIndex SiteDiffModel::index(int row, int column, const QModelIndex &parent) const
{
    if (row < 0 || column < 0 || column >= ColumnCount || parent.isValid() || row >= rowCount()) {
        return QModelIndex();
    }
    return createIndex(row, column);
}

QModelIndex SiteDiffModel::parent(const QModelIndex &child) const
{
    Q_UNUSED(child)
    return QModelIndex();
}

int SiteDiffModel::rowCount(const QModelIndex &parent) const
{
    // Without a comparison the table has no rows. That also guards data(), which checks the row
    // against rowCount() before it reads through m_comparison.
    return parent.isValid() || !m_comparison ? 0 : int(m_comparison->sites().sites().size());
}

int SiteDiffModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SiteDiffModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount()) {
        return QVariant();
    }
    const SiteDiff::Site &site = m_comparison->sites().sites().at(index.row());
    // A site with no node on one side is shown as new or gone, and its cost on that side is left
    // blank in the Baseline or Current column.
    const bool isNew = site.baselineNode == nullptr;
    const bool isGone = site.currentNode == nullptr;
    switch (role) {
    case Qt::DisplayRole:
    case SortKeyRole:
        switch (index.column()) {
        case FunctionColumn:
            return site.isSummary() ? i18nc("@item the site of all allocations below the threshold", "below threshold")
                                    : QString::fromUtf8(shortenTemplates(siteFunction(site.parts)));
        case LocationColumn:
            return QString::fromUtf8(site.parts.location);
        case BaselineColumn:
            // Costs sort as raw numbers, not by their formatted text.
            if (role == SortKeyRole) {
                return site.baselineCost;
            }
            return isNew ? QString() : m_comparison->formatValue(site.baselineCost);
        case CurrentColumn:
            if (role == SortKeyRole) {
                return site.currentCost;
            }
            return isGone ? QString() : m_comparison->formatValue(site.currentCost);
        case ChangeColumn:
            // By size, as the tree of changes: a site that went is as large a change as one that came.
            return role == SortKeyRole ? QVariant(quint64(std::abs(site.change()))) : QVariant(m_comparison->formatValueChange(site.change()));
        case PercentColumn:
            if (role == SortKeyRole) {
                // The percent sort key is the absolute percentage, so 100 to 150 and 100 to 50
                // both sort as 50. A site without baseline cost has a NaN percentage, so it sorts
                // as infinity, above every finite change.
                return site.baselineCost ? std::abs(site.changePercent()) : std::numeric_limits<double>::infinity();
            }
            if (isNew) {
                return i18nc("@item a site only the current side has", "new");
            }
            if (isGone) {
                return i18nc("@item a site only the baseline has", "gone");
            }
            return Comparison::formatPercent(site.changePercent());
        }
        break;
    case Qt::TextAlignmentRole:
        // The columns from Baseline onwards are numeric and right-aligned, so this relies on the
        // order of the Columns enum.
        if (index.column() >= BaselineColumn) {
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        }
        break;
    case Qt::ForegroundRole:
        // Only the Change and Percent columns are coloured, and only for a non-zero change. Growth
        // takes the scheme's negative colour, shrinking its positive one.
        if (index.column() >= ChangeColumn && site.change() != 0) {
            const KColorScheme scheme(QPalette::Active, KColorScheme::View);
            // The scheme's own shades are not all readable on its background (Breeze's green on white, its red on black).
            const QColor shade = scheme.foreground(site.change() > 0 ? KColorScheme::NegativeText : KColorScheme::PositiveText).color();
            return QBrush(Massif::readableOn(shade, scheme.background(KColorScheme::NormalBackground).color()));
        }
        break;
    case Qt::ToolTipRole: {
        // The tooltip shows both costs even where the table leaves a cell blank. The change text
        // is HTML-escaped before it goes into the markup rows.
        QString rows = i18nc("@info:tooltip", "<dt>baseline:</dt><dd>%1</dd>", m_comparison->formatValue(site.baselineCost));
        rows += i18nc("@info:tooltip", "<dt>current:</dt><dd>%1</dd>", m_comparison->formatValue(site.currentCost));
        rows += i18nc("@info:tooltip", "<dt>change:</dt><dd>%1</dd>", m_comparison->formatValueChange(site.change()).toHtmlEscaped());
        // The label pieces' rows follow the three cost rows inside the same wrapped tooltip.
        return wrapTooltip(rows + labelPiecesRows(site.parts));
    }
    }
    return QVariant();
}

QVariant SiteDiffModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return QVariant();
    }
    switch (section) {
    case FunctionColumn:
        return i18nc("@title:column", "Function");
    case LocationColumn:
        return i18nc("@title:column", "Location");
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
