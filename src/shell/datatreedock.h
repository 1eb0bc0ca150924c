/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_DATATREEDOCK_H
#define MASSIF_DATATREEDOCK_H

#include "modelitem.h"

#include <QDockWidget>
#include <QSet>
#include <QTimer>

class KLineEdit;
class QAction;
class QLabel;
class QMenu;
class QTreeView;
class QVBoxLayout;

namespace Massif {

class DataTreeModel;
class FileData;
class FilteredDataTreeModel;

/**
 * The dock of the current file's snapshots and heap trees: a filterable tree
 * whose selection follows the file's views and tells them what the user
 * chooses in it.
 */
class DataTreeDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit DataTreeDock(QWidget *parent = nullptr);

    /// Shows nothing and lets every row through the model's filter; the
    /// text of the filter line stays as the user left it.
    void clear();
    /// Shows @p data (null while it loads) with the row of @p selected chosen.
    void setFileData(const FileData *data, const ModelItem &selected);
    /// Shows @p data in place of the data shown, another state of the same
    /// run: the filter stays, and so do the rows that were expanded, found by
    /// their snapshot's time and their labels from the top.
    void replaceFileData(const FileData *data, const ModelItem &selected);
    /// Selects and reveals the row of @p item, telling no one.
    void showItem(const ModelItem &item);
    /// What the tree's current row stands for.
    ModelItem currentItem() const;

    /// Makes this dock and @p tabbedWith, which share its place, wide enough
    /// for the row of a large peak snapshot and for both titles on their tabs.
    void updateMinimumWidth(QDockWidget *tabbedWith);
    /// Draws the rows again with the current settings.
    void settingsChanged();

public Q_SLOTS:
    /// A view chose @p item: selects its row and passes it on with itemSelected().
    void selectItem(const Massif::ModelItem &item);

Q_SIGNALS:
    /// @p item is to be shown as selected in every view of the file.
    void itemSelected(const Massif::ModelItem &item);
    /// A row's context menu is about to open; @p menu takes entries for @p item.
    void contextMenuRequested(const Massif::ModelItem &item, QMenu *menu);

private Q_SLOTS:
    void treeSelectionChanged(const QModelIndex &now, const QModelIndex &before);
    void restoreTreeSelection();
    void copyRows();
    void treeContextMenuRequested(const QPoint &pos);

private:
    /// The keys of the expanded rows below @p parent, and below those.
    void collectExpanded(const QModelIndex &parent, const QString &parentKey, QSet<QString> &keys) const;
    void expandAgain(const QModelIndex &parent, const QString &parentKey, const QSet<QString> &keys);
    QString rowKey(const QModelIndex &index, const QString &parentKey) const;
    /// Shows the tree, or in its place why @p data has none.
    void showTreeOrNote(const FileData *data);

    KLineEdit *m_filter;
    QTreeView *m_view;
    QLabel *m_noStacks;
    QVBoxLayout *m_layout;
    QAction *m_copyAction;
    DataTreeModel *m_model;
    FilteredDataTreeModel *m_proxy;
    /// True while the tree and the views are being brought in step.
    bool m_syncing = false;
    /// True while the filter takes rows away from the tree.
    bool m_removingRows = false;
    /// What the views show as selected, kept across filter changes.
    ModelItem m_selected {nullptr, nullptr};
    QTimer m_restoreTimer;
};

} // namespace Massif

#endif
