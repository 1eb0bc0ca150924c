/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_XTREEFUNCTIONSMODEL_H
#define MASSIF_XTREEFUNCTIONSMODEL_H

#include <QAbstractTableModel>

namespace Massif {

struct CallgrindXtree;

/**
 * The functions of an xtree memory file in callgrind's form as a table: for
 * every event its inclusive cost (the function and all it called) and its
 * self cost (its own calls to malloc or free), each in the event's unit and
 * sorting by its number, then the source file. The file must outlive the model.
 */
class XtreeFunctionsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum CustomRoles {
        SortKeyRole = Qt::UserRole + 1,
    };

    explicit XtreeFunctionsModel(const CallgrindXtree *xtree, QObject *parent = nullptr);
    ~XtreeFunctionsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    /// The column of the inclusive (or with @p self the self) cost of the event of short name @p name; -1 when the file lacks it.
    int eventColumn(const QString &name, bool self = false) const;

private:
    const CallgrindXtree *m_xtree;
};

} // namespace Massif

#endif
