/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreesitestab.h"

#include "eventunit.h"
#include "filedata.h"
#include "xtreesitesmodel.h"

#include <KLocalizedString>

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {
// The widest the function column starts, in average characters.
constexpr int MaxFunctionColumnChars = 50;

/// The index of the snapshot whose tree holds @p item, -1 for none.
int snapshotIndex(const Massif::FileData *data, const Massif::ModelItem &item)
{
    // A snapshot in the item wins over its node; a node alone is traced to the snapshot whose tree
    // holds it.
    const Massif::SnapshotItem *snapshot = item.second ? item.second : Massif::snapshotHolding(data, item.first);
    return snapshot ? int(data->snapshots().indexOf(snapshot)) : -1;
}
} // namespace

XtreeSitesTab::XtreeSitesTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent)
    : DocumentTabInterface(data, guiParent, parent)
    , m_model(new Massif::XtreeSitesModel(data, this))
    , m_proxy(new QSortFilterProxyModel(this))
    , m_view(new QTreeView(this))
    , m_mostAllocations(new QAction(QIcon::fromTheme(QStringLiteral("view-sort-descending")), i18nc("@action:button", "Most Allocations"), this))
{
    setObjectName(QStringLiteral("xtreeSitesTab"));
    m_proxy->setSourceModel(m_model);
    m_proxy->setSortRole(Massif::XtreeSitesModel::SortKeyRole);

    m_view->setObjectName(QStringLiteral("xtreeSitesView"));
    m_view->setRootIsDecorated(false);
    m_view->setUniformRowHeights(true);
    m_view->setModel(m_proxy);
    m_view->setSortingEnabled(true);
    m_view->header()->setSortIndicatorShown(true);
    const int allocations = m_model->eventColumn(QStringLiteral("totBk"));
    m_view->sortByColumn(allocations >= 0 ? allocations : m_model->eventColumn(QStringLiteral("curB")), Qt::DescendingOrder);
    for (int column = 0; column < m_model->columnCount(); ++column) {
        m_view->resizeColumnToContents(column);
    }
    // Caps the function column at 50 average characters, so long names don't push the event
    // columns out of sight. With 7-pixel characters that is 350 pixels. Shorter names keep their
    // content width.
    const int widestFunction = m_view->fontMetrics().averageCharWidth() * MaxFunctionColumnChars;
    if (m_view->columnWidth(0) > widestFunction) {
        m_view->setColumnWidth(0, widestFunction);
    }
    // The tab reacts only to changes of the current row, not to the selection as a whole.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &XtreeSitesTab::currentChanged);
    // A view given the focus without a current row makes its first row
    // current, which would choose that site whenever the tab is shown.
    m_view->setCurrentIndex(QModelIndex());

    m_mostAllocations->setToolTip(i18nc("@info:tooltip", "Sort by allocations, the blocks each site allocated in all, and select the site that made the most"));
    // Without a totBk column the action is disabled, and its tooltip says how valgrind writes
    // those counts.
    if (allocations < 0) {
        m_mostAllocations->setEnabled(false);
        m_mostAllocations->setToolTip(i18nc("@info:tooltip", "The file counts no allocations in all: valgrind writes them with --xtree-memory=full"));
    }
    connect(m_mostAllocations, &QAction::triggered, this, &XtreeSitesTab::showMostAllocations);
    auto *button = new QToolButton(this);
    button->setObjectName(QStringLiteral("mostAllocationsButton"));
    button->setDefaultAction(m_mostAllocations);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);

    auto *bar = new QHBoxLayout;
    bar->addWidget(button);
    bar->addStretch(1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);
}

XtreeSitesTab::~XtreeSitesTab() = default;

void XtreeSitesTab::settingsChanged()
{
    m_model->settingsChanged();
    m_view->viewport()->update();
}

void XtreeSitesTab::showMostAllocations()
{
    const int allocations = m_model->eventColumn(QStringLiteral("totBk"));
    // Nothing happens without an allocations column or with no rows to select.
    if (allocations < 0 || m_proxy->rowCount() == 0) {
        return;
    }
    // The list is sorted again even if it already is, so proxy row 0 is the top site. Setting it
    // current then emits modelItemSelected through currentChanged, since m_selecting is false
    // here.
    m_view->sortByColumn(allocations, Qt::DescendingOrder);
    const QModelIndex top = m_proxy->index(0, 0);
    m_view->setCurrentIndex(top);
    m_view->scrollTo(top);
    m_view->setFocus();
}

void XtreeSitesTab::currentChanged(const QModelIndex &current)
{
    // Ignores row moves made by selectModelItem and the cleared current index.
    if (m_selecting || !current.isValid()) {
        return;
    }
    // The site in the tree of the event shown, so choosing a site keeps the event.
    const int row = m_proxy->mapToSource(current).row();
    // Nothing is sent when siteNode finds no node for that row in the event shown.
    if (const Massif::TreeLeafItem *node = m_model->siteNode(row, m_event)) {
        Q_EMIT modelItemSelected(Massif::ModelItem(node, nullptr));
    }
}

void XtreeSitesTab::selectModelItem(const Massif::ModelItem &item)
{
    // Only an item that leads to a snapshot moves m_event; otherwise the previous event is kept.
    const int event = snapshotIndex(data, item);
    if (event >= 0) {
        m_event = event;
    }
    // An item with no site here gives an invalid index once mapped through the proxy.
    const QModelIndex site = m_proxy->mapFromSource(m_model->siteIndex(item));
    m_selecting = true;
    if (site.isValid()) {
        m_view->setCurrentIndex(site);
        m_view->scrollTo(site);
    } else {
        // With no matching site the selection is cleared, but the current index is left where it
        // was.
        m_view->selectionModel()->clearSelection();
    }
    m_selecting = false;
}
