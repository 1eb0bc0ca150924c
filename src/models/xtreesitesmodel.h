/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_XTREESITESMODEL_H
#define MASSIF_XTREESITESMODEL_H

#include "modelitem.h"
#include "xtreesites.h"

#include <QAbstractTableModel>

namespace Massif {

class FileData;

/**
 * The sites of an xtree memory file as a table with every event side by
 * side: function, one column per event (bytes and blocks held now,
 * allocated in total, freed), the churn of allocations given back again,
 * and location. Values keep their event's unit; each column sorts by its
 * number. The file must outlive the model.
 */
class XtreeSitesModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum CustomRoles {
        SortKeyRole = Qt::UserRole + 1,
        /// The site's node in the tree of the cell's event, or in the first tree that has it.
        ModelItemRole,
    };

    explicit XtreeSitesModel(const FileData *data, QObject *parent = nullptr);
    ~XtreeSitesModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// The column of the event of short name @p name (curB, totBk, …), -1 when the file lacks it.
    int eventColumn(const QString &name) const;
    /// The churn column, -1 when the file lacks total or current bytes.
    int churnColumn() const;
    int locationColumn() const;

    /// What a site allocated in all against what it holds now, e.g.
    /// "allocated 15.6 MiB in 83,704 blocks, holds 454 KiB"; empty without the events that tell.
    QString churnText(int row) const;

    /// The row of the site that @p item's node belongs to; invalid for a snapshot alone or another file's node.
    QModelIndex siteIndex(const ModelItem &item) const;

    /// The site's node in the tree of event @p event, falling back to the first tree that has the site.
    const TreeLeafItem *siteNode(int row, int event) const;

    /// A column's short title for an event: "Bytes Now", "Allocations", …
    static QString columnTitle(const XtreeEvent &event);

    /// Announces that the texts, which follow the template and precision settings, may read differently.
    void settingsChanged();

private:
    int eventOfColumn(int column) const;
    QString tooltip(const XtreeSites::Site &site, int row) const;

    XtreeSites m_sites;
};

} // namespace Massif

#endif
