/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "allocatordock.h"
#include "customallocators.h"

#include <KLocalizedString>
#include <KToolBar>

#include <QApplication>
#include <QInputDialog>
#include <QListView>
#include <QMenu>
#include <QStringListModel>
#include <QVBoxLayout>

#include <algorithm>

using namespace Massif;

AllocatorDock::AllocatorDock(QWidget *parent) : QDockWidget(parent), m_allocators(new QStringListModel(this))
{
    // The saved window state finds the dock by its name.
    setObjectName(QStringLiteral("allocatorDock"));
    setWindowTitle(i18nc("@title:window", "Custom Allocators"));

    auto *contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("dockWidgetContents_2"));
    auto *layout = new QVBoxLayout(contents);
    layout->setObjectName(QStringLiteral("verticalLayout_5"));
    m_toolBar = new KToolBar(contents);
    m_toolBar->setObjectName(QStringLiteral("dockMenuBar"));
    layout->addWidget(m_toolBar);
    m_view = new QListView(contents);
    m_view->setObjectName(QStringLiteral("allocatorView"));
    layout->addWidget(m_view);
    setWidget(contents);

    m_view->setModel(m_allocators);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    m_toolBar->setIconSize(QSize(iconSize, iconSize));
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_toolBar->setFloatable(false);
    m_toolBar->setMovable(false);

    m_allocators->setStringList(CustomAllocators::load());
    // The list is editable in place too.
    connect(m_allocators, &QStringListModel::modelReset, this, &AllocatorDock::saveAllocators);
    connect(m_allocators, &QStringListModel::dataChanged, this, &AllocatorDock::saveAllocators);

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &AllocatorDock::contextMenuRequested);

    m_newAction = new QAction(QIcon::fromTheme(QStringLiteral("list-add")), i18nc("@action", "Add"), this);
    m_newAction->setToolTip(i18nc("@info:tooltip", "Add custom allocator"));
    connect(m_newAction, &QAction::triggered, this, &AllocatorDock::slotNewAllocator);
    m_toolBar->addAction(m_newAction);

    m_removeAction = new QAction(QIcon::fromTheme(QStringLiteral("list-remove")), i18nc("@action", "Remove"), this);
    m_removeAction->setToolTip(i18nc("@info:tooltip", "Remove selected allocator"));
    connect(m_removeAction, &QAction::triggered, this, &AllocatorDock::slotRemoveAllocator);
    m_removeAction->setEnabled(false);
    m_toolBar->addAction(m_removeAction);

    m_markAction = new QAction(i18nc("@action", "Mark as Custom Allocator"), this);
    // Queued: the list change replaces the document that may own the menu.
    connect(m_markAction, &QAction::triggered, this, &AllocatorDock::slotMarkCustomAllocator, Qt::QueuedConnection);

    connect(m_view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &AllocatorDock::selectionChanged);
}

QStringList AllocatorDock::allocators() const
{
    return m_allocators->stringList();
}

void AllocatorDock::addMarkEntry(QMenu *menu, const QString &function)
{
    m_markAction->setData(function);
    menu->addAction(m_markAction);
}

void AllocatorDock::contextMenuRequested(const QPoint &pos)
{
    const QModelIndex index = m_view->indexAt(pos);
    QMenu menu;
    menu.addAction(m_newAction);
    if (index.isValid()) {
        menu.addAction(m_removeAction);
    }
    menu.exec(m_view->mapToGlobal(pos));
}

void AllocatorDock::addCustomAllocator(const QString &allocator)
{
    QStringList allocators = m_allocators->stringList();
    if (allocators.contains(allocator)) {
        return;
    }
    allocators << allocator;
    // The model reset this causes saves the list and parses the document again.
    m_allocators->setStringList(allocators);
}

void AllocatorDock::slotNewAllocator()
{
    // Over the window, as its other dialogs are.
    QInputDialog dialog(window());
    dialog.setObjectName(QStringLiteral("addAllocatorDialog"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(i18nc("@title:window", "Add Custom Allocator"));
    // A name without * is looked for as it is, so that the "???" of unknown functions stays a name.
    dialog.setLabelText(i18nc(
        "@label:textbox", "Function name, or a pattern with the wildcard * (for example \"operator new*\");\nin a pattern, ? stands for any one character:"));
    // The window's title bar cuts a title longer than the dialog is wide; its
    // buttons take room beside it.
    const QFontMetrics titleMetrics(QApplication::font("QMdiSubWindowTitleBar"));
    const int titleWidth = titleMetrics.horizontalAdvance(dialog.windowTitle()) + 8 * titleMetrics.height();
    dialog.setMinimumWidth(std::max(titleWidth, dialog.sizeHint().width()));
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    const QString allocator = dialog.textValue();
    if (!allocator.isEmpty()) {
        addCustomAllocator(allocator);
    }
}

void AllocatorDock::slotMarkCustomAllocator()
{
    addCustomAllocator(m_markAction->data().toString());
}

void AllocatorDock::slotRemoveAllocator()
{
    const QModelIndexList rows = m_view->selectionModel()->selectedRows(0);
    for (const QModelIndex &row : rows) {
        m_allocators->removeRows(row.row(), 1, row.parent());
    }
    // Removing rows resets nothing.
    saveAllocators();
}

void AllocatorDock::selectionChanged()
{
    m_removeAction->setEnabled(m_view->selectionModel()->hasSelection());
}

void AllocatorDock::saveAllocators()
{
    // An entry edited to nothing leaves the list; removing a row resets
    // nothing, so this slot is not re-entered.
    const QStringList allocators = m_allocators->stringList();
    for (int row = int(allocators.size()) - 1; row >= 0; --row) {
        if (allocators.at(row).isEmpty()) {
            m_allocators->removeRows(row, 1);
        }
    }
    CustomAllocators::save(allocators);
    Q_EMIT allocatorsChanged();
}
