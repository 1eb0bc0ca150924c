/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef XTREESITESTAB_H
#define XTREESITESTAB_H

#include "documenttabinterface.h"

class QAction;
class QModelIndex;
class QSortFilterProxyModel;
class QTreeView;

namespace Massif {
class XtreeSitesModel;
}

/**
 * The allocation sites of an xtree memory file with every event side by
 * side, in place of the allocators of a massif run: held now, allocated in
 * all, freed, and the churn between allocated and held. Opens sorted by
 * allocations, the number heap profiler users ask for first.
 */
class XtreeSitesTab : public DocumentTabInterface
{
    Q_OBJECT
public:
    XtreeSitesTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent = nullptr);
    ~XtreeSitesTab() override;

    void settingsChanged() override;

    /// Sorts by allocations and selects the site that made the most.
    void showMostAllocations();

public Q_SLOTS:
    void selectModelItem(const Massif::ModelItem &item) override;

private:
    void currentChanged(const QModelIndex &current);

    Massif::XtreeSitesModel *m_model;
    QSortFilterProxyModel *m_proxy;
    QTreeView *m_view;
    QAction *m_mostAllocations;
    /// The event shown elsewhere, whose tree a chosen site is selected in.
    int m_event = -1;
    bool m_selecting = false;
};

#endif
