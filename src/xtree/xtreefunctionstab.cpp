/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreefunctionstab.h"

#include "filedata.h"
#include "xtreefunctionsmodel.h"

#include <QSortFilterProxyModel>
#include <QTreeView>
#include <QVBoxLayout>

// The model is built from the file's callgrind-form data and owned by the tab.
XtreeFunctionsTab::XtreeFunctionsTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent)
    : DocumentTabInterface(data, guiParent, parent), m_model(new Massif::XtreeFunctionsModel(data->callgrindXtree(), this)), m_view(new QTreeView(this))
{
    setObjectName(QStringLiteral("xtreeFunctionsTab"));
    auto *proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(m_model);
    // Columns sort by the values the model gives under SortKeyRole, not by their shown text.
    proxy->setSortRole(Massif::XtreeFunctionsModel::SortKeyRole);
    m_view->setObjectName(QStringLiteral("xtreeFunctionsView"));
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setModel(proxy);
    m_view->setSortingEnabled(true);
    const int allocations = m_model->eventColumn(QStringLiteral("totBk"));
    // Opens sorted descending by the totBk column when the model has one, else by curB. A negative
    // eventColumn means the file lacks that event.
    m_view->sortByColumn(allocations >= 0 ? allocations : m_model->eventColumn(QStringLiteral("curB")), Qt::DescendingOrder);
    // Columns are sized to their contents only once, here.
    for (int column = 0; column < m_model->columnCount(); ++column) {
        m_view->resizeColumnToContents(column);
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
}

XtreeFunctionsTab::~XtreeFunctionsTab() = default;

void XtreeFunctionsTab::settingsChanged()
{
    // Sizes follow the precision setting, names the template setting.
    m_view->viewport()->update();
}

void XtreeFunctionsTab::selectModelItem(const Massif::ModelItem &item)
{
    // Selections made in other views leave this list untouched.
    Q_UNUSED(item)
}
