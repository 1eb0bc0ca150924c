/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreefunctionsmodel.h"

#include "callgrindxtree.h"
#include "formatting.h"
#include "xtreesitesmodel.h"

#include <KLocalizedString>

namespace Massif {

XtreeFunctionsModel::XtreeFunctionsModel(const CallgrindXtree *xtree, QObject *parent) : QAbstractTableModel(parent), m_xtree(xtree)
{
}

XtreeFunctionsModel::~XtreeFunctionsModel() = default;

int XtreeFunctionsModel::rowCount(const QModelIndex &parent) const
{
    // A null xtree gives an empty table.
    return parent.isValid() || !m_xtree ? 0 : int(m_xtree->functions.size());
}

int XtreeFunctionsModel::columnCount(const QModelIndex &parent) const
{
    // Function, inclusive and self per event, file.
    return parent.isValid() || !m_xtree ? 0 : 2 + 2 * int(m_xtree->events.size());
}

int XtreeFunctionsModel::eventColumn(const QString &name, bool self) const
{
    const int event = m_xtree ? m_xtree->eventIndex(name) : -1;
    // Event 1's self column is 1 + 2 + 1 = 4, and its inclusive column is 3. An unknown name, or
    // no xtree, gives -1.
    return event < 0 ? -1 : 1 + 2 * event + (self ? 1 : 0);
}

QVariant XtreeFunctionsModel::data(const QModelIndex &index, int role) const
{
    if (!m_xtree || !index.isValid() || index.model() != this || index.row() >= m_xtree->functions.size()) {
        return QVariant();
    }
    const CallgrindXtree::Function &function = m_xtree->functions.at(index.row());
    const int column = index.column();
    // For column 0, (0 - 1) / 2 truncates to 0, which is why isCost also needs column >= 1.
    const int event = (column - 1) / 2;
    // The last column gives event == events.size(), e.g. 3 for column 7 with three events, so it
    // is no cost and shows the file.
    const bool isCost = column >= 1 && event < m_xtree->events.size();
    // An odd offset, (column - 1) % 2 == 1, reads self, otherwise inclusive. value() yields 0
    // where the function has no entry for the event.
    const quint64 cost = isCost ? ((column - 1) % 2 ? function.self : function.inclusive).value(event) : 0;
    switch (role) {
    case Qt::DisplayRole:
        if (column == 0) {
            return QString::fromUtf8(shortenTemplates(function.name));
        }
        if (isCost) {
            return formatEventValue(cost, m_xtree->events.at(event).unit);
        }
        return QString::fromUtf8(function.file);
    case SortKeyRole:
        // Cost columns sort by the raw number rather than the formatted text; the other columns
        // sort by their display text.
        return isCost ? QVariant::fromValue<quint64>(cost) : data(index, Qt::DisplayRole);
    case Qt::TextAlignmentRole:
        return isCost ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ToolTipRole:
        if (isCost) {
            const XtreeEvent &xtreeEvent = m_xtree->events.at(event);
            return (column - 1) % 2 ? i18nc("@info:tooltip %1 event, %2 value",
                                            "%1 at the function's own calls: %2",
                                            xtreeEvent.displayName(),
                                            formatEventValue(cost, xtreeEvent.unit))
                                    : i18nc("@info:tooltip %1 event, %2 value",
                                            "%1 at the function and all it called: %2",
                                            xtreeEvent.displayName(),
                                            formatEventValue(cost, xtreeEvent.unit));
        }
        // The name and file columns both show the function's full name here, not shortened by
        // shortenTemplates().
        return QString::fromUtf8(function.name);
    default:
        return QVariant();
    }
}

QVariant XtreeFunctionsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display text and tooltips are given; anything else is empty.
    if (!m_xtree || orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return QVariant();
    }
    const int event = (section - 1) / 2;
    if (section == 0) {
        return i18nc("@title:column", "Function");
    }
    // Past the event pairs lies the file column. This is tested after section 0, for which event
    // also computes to 0.
    if (event >= m_xtree->events.size()) {
        return i18nc("@title:column a source file", "File");
    }
    const XtreeEvent &xtreeEvent = m_xtree->events.at(event);
    const bool self = (section - 1) % 2;
    if (role == Qt::ToolTipRole) {
        return self ? i18nc("@info:tooltip %1 event", "%1 at the function's own calls", xtreeEvent.displayName())
                    : i18nc("@info:tooltip %1 event", "%1 at the function and all it called", xtreeEvent.displayName());
    }
    const QString title = XtreeSitesModel::columnTitle(xtreeEvent);
    // Self columns reuse the sites model's title for the event, with a "(Self)" suffix.
    return self ? i18nc("@title:column %1 an event's column title", "%1 (Self)", title) : title;
}

} // namespace Massif
