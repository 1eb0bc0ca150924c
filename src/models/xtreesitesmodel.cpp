/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreesitesmodel.h"

#include "formatting.h"
#include "treeleafitem.h"

#include <KLocalizedString>

namespace Massif {

// What a heap profiler's user looks for, in a word or two.
QString XtreeSitesModel::columnTitle(const XtreeEvent &event)
{
    // Only these six short event names get a title of their own; any other event, whatever the
    // file calls it, falls through to its display name at the end.
    if (event.name == QLatin1String("curB")) {
        return i18nc("@title:column bytes an allocation site holds at the end", "Bytes Now");
    }
    if (event.name == QLatin1String("curBk")) {
        return i18nc("@title:column blocks an allocation site holds at the end", "Blocks Now");
    }
    if (event.name == QLatin1String("totB")) {
        return i18nc("@title:column bytes an allocation site allocated in all", "Allocated");
    }
    if (event.name == QLatin1String("totBk")) {
        return i18nc("@title:column how many blocks an allocation site allocated in all", "Allocations");
    }
    if (event.name == QLatin1String("totFdB")) {
        return i18nc("@title:column bytes a site freed in all", "Freed");
    }
    if (event.name == QLatin1String("totFdBk")) {
        return i18nc("@title:column how many blocks a site freed in all", "Frees");
    }
    return event.displayName();
}

// The sites are gathered once, here. Nothing in the model rebuilds them later, so settingsChanged
// only asks views to redraw the same rows.
XtreeSitesModel::XtreeSitesModel(const FileData *data, QObject *parent) : QAbstractTableModel(parent), m_sites(XtreeSites::of(data))
{
}

XtreeSitesModel::~XtreeSitesModel() = default;

int XtreeSitesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sites.sites.size());
}

int XtreeSitesModel::columnCount(const QModelIndex &parent) const
{
    // Flat table: an index with a valid parent has no rows and no columns. The last column is the
    // location one, so its number plus one is the count.
    return parent.isValid() ? 0 : locationColumn() + 1;
}

int XtreeSitesModel::eventColumn(const QString &name) const
{
    const int event = m_sites.eventIndex(name);
    // Event i sits at column i + 1 because column 0 holds the function.
    return event < 0 ? -1 : event + 1;
}

int XtreeSitesModel::churnColumn() const
{
    // Churn needs both total and current bytes. With N events it takes column N + 1, right after
    // the last event.
    return m_sites.eventIndex(QStringLiteral("totB")) >= 0 && m_sites.eventIndex(QStringLiteral("curB")) >= 0 ? int(m_sites.events.size()) + 1 : -1;
}

int XtreeSitesModel::locationColumn() const
{
    // Location is the last column. With six events including totB and curB, churn is column 7 and
    // location column 8, so there are nine columns. Without churn, location moves to column 7.
    return int(m_sites.events.size()) + (churnColumn() < 0 ? 1 : 2);
}

int XtreeSitesModel::eventOfColumn(int column) const
{
    // The inverse of eventColumn: the function, churn and location columns give -1.
    return column >= 1 && column <= m_sites.events.size() ? column - 1 : -1;
}

QString XtreeSitesModel::churnText(int row) const
{
    if (churnColumn() < 0 || row < 0 || row >= m_sites.sites.size()) {
        return {};
    }
    const XtreeSites::Site &site = m_sites.sites.at(row);
    const quint64 allocated = m_sites.value(site, QStringLiteral("totB"));
    // A site that allocated nothing has no churn to tell. The empty text leaves the cell blank and
    // keeps the row out of the tooltip.
    if (allocated == 0) {
        return {};
    }
    const quint64 held = m_sites.value(site, QStringLiteral("curB"));
    // Without a block count the text drops its "in N blocks" part.
    if (m_sites.eventIndex(QStringLiteral("totBk")) < 0) {
        return i18nc("@item %1 bytes allocated in all, %2 bytes held now", "allocated %1, holds %2", formatCost(allocated), formatCost(held));
    }
    return i18nc("@item %1 bytes allocated in all, %2 a count of blocks, %3 bytes held now",
                 "allocated %1 in %2, holds %3",
                 formatCost(allocated),
                 formatBlockCount(m_sites.value(site, QStringLiteral("totBk"))),
                 formatCost(held));
}

const TreeLeafItem *XtreeSitesModel::siteNode(int row, int event) const
{
    if (row < 0 || row >= m_sites.sites.size()) {
        return nullptr;
    }
    const QList<const TreeLeafItem *> &nodes = m_sites.sites.at(row).nodes;
    // Prefers the node in the tree of the cell's own event. Columns without an event (-1) and
    // events whose tree lacks the site fall back to the first tree that has it.
    if (event >= 0 && event < nodes.size() && nodes.at(event)) {
        return nodes.at(event);
    }
    for (const TreeLeafItem *node : nodes) {
        if (node) {
            return node;
        }
    }
    return nullptr;
}

QVariant XtreeSitesModel::data(const QModelIndex &index, int role) const
{
    // Rejects indexes of other models and rows beyond the sites, so the at() calls below stay in
    // range.
    if (!index.isValid() || index.model() != this || index.row() >= m_sites.sites.size()) {
        return QVariant();
    }
    const XtreeSites::Site &site = m_sites.sites.at(index.row());
    const int column = index.column();
    const int event = eventOfColumn(column);
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0) {
            return QString::fromUtf8(shortenTemplates(siteFunction(site.key)));
        }
        if (event >= 0) {
            return formatEventValue(site.values.value(event), m_sites.events.at(event).unit);
        }
        if (column == churnColumn()) {
            return churnText(index.row());
        }
        // Any column that is neither the function, an event nor churn is the location.
        return QString::fromUtf8(site.key.location);
    case SortKeyRole:
        if (event >= 0) {
            return QVariant::fromValue<quint64>(site.values.value(event));
        }
        if (column == churnColumn()) {
            // What the site gave back again: the loops that allocate and free.
            const quint64 allocated = m_sites.value(site, QStringLiteral("totB"));
            const quint64 held = m_sites.value(site, QStringLiteral("curB"));
            // Sorts by what was given back again, clamped at zero. For example, totB 1000 and curB
            // 200 give 800; held above allocated gives 0.
            return QVariant::fromValue<quint64>(allocated > held ? allocated - held : 0);
        }
        // The function and location columns sort by their text.
        return data(index, Qt::DisplayRole);
    case Qt::TextAlignmentRole:
        // Only event columns hold numbers, so only they align right.
        return event >= 0 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ToolTipRole:
        return tooltip(site, index.row());
    case ModelItemRole:
        // The node follows the cell's event, so clicking the "Bytes Now" cell can lead to a
        // different tree than the "Allocated" cell.
        return QVariant::fromValue(ModelItem(siteNode(index.row(), event), nullptr));
    default:
        return QVariant();
    }
}

QString XtreeSitesModel::tooltip(const XtreeSites::Site &site, int row) const
{
    QString rows;
    for (int event = 0; event < m_sites.events.size(); ++event) {
        const XtreeEvent &xtreeEvent = m_sites.events.at(event);
        // Each event gets one definition-list row. The value is escaped because it goes into rich
        // text.
        rows += i18nc("@info:tooltip %1 event, %2 its value",
                      "<dt>%1:</dt><dd>%2</dd>",
                      xtreeEvent.displayName(),
                      formatEventValue(site.values.value(event), xtreeEvent.unit).toHtmlEscaped());
    }
    const QString churn = churnText(row);
    // The churn row appears only when churnText has something to say.
    if (!churn.isEmpty()) {
        rows += i18nc("@info:tooltip", "<dt>churn:</dt><dd>%1</dd>", churn.toHtmlEscaped());
    }
    rows += labelPiecesRows(site.key);
    return wrapTooltip(rows);
}

QVariant XtreeSitesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) {
        return QVariant();
    }
    const int event = eventOfColumn(section);
    if (role == Qt::ToolTipRole) {
        if (event >= 0) {
            return m_sites.events.at(event).displayName();
        }
        if (section == churnColumn()) {
            return i18nc("@info:tooltip", "Allocated in all against held now: a site that allocates much and holds little allocates and frees in a loop");
        }
        return QVariant();
    }
    if (role != Qt::DisplayRole) {
        return QVariant();
    }
    if (section == 0) {
        return i18nc("@title:column", "Function");
    }
    if (event >= 0) {
        return columnTitle(m_sites.events.at(event));
    }
    if (section == churnColumn()) {
        return i18nc("@title:column allocations given back again", "Churn");
    }
    return i18nc("@title:column", "Location");
}

QModelIndex XtreeSitesModel::siteIndex(const ModelItem &item) const
{
    const TreeLeafItem *node = item.first;
    // A null node, or a root itself (a snapshot with no parent), belongs to no site.
    if (!node || !node->parent()) {
        return QModelIndex();
    }
    // The site is the node's ancestor right below its tree's root.
    while (node->parent()->parent()) {
        node = node->parent();
    }
    const LabelPieces key = siteKey(node->label());
    // First pass: a row whose key matches and that holds this very node. Only if none does, the
    // second pass takes the first row with the same key.
    for (int row = 0; row < m_sites.sites.size(); ++row) {
        if (m_sites.sites.at(row).key == key && m_sites.sites.at(row).nodes.contains(node)) {
            return index(row, 0);
        }
    }
    for (int row = 0; row < m_sites.sites.size(); ++row) {
        if (m_sites.sites.at(row).key == key) {
            return index(row, 0);
        }
    }
    return QModelIndex();
}

void XtreeSitesModel::settingsChanged()
{
    // An empty model would make index(rowCount() - 1, …) invalid, so nothing is emitted then.
    if (!m_sites.sites.isEmpty()) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::DisplayRole, Qt::ToolTipRole});
    }
}

} // namespace Massif
