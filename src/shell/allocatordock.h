/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_ALLOCATORDOCK_H
#define MASSIF_ALLOCATORDOCK_H

#include <QDockWidget>

class KToolBar;
class QAction;
class QListView;
class QMenu;
class QStringListModel;

namespace Massif {

/**
 * The dock of the user's custom allocators: an editable list with Add and
 * Remove, and the "Mark as Custom Allocator" entry that node context menus
 * offer. Every change is stored at once.
 */
class AllocatorDock : public QDockWidget
{
    Q_OBJECT
public:
    explicit AllocatorDock(QWidget *parent = nullptr);

    /// The list as it stands, for a document about to be parsed.
    QStringList allocators() const;

    /// Adds "Mark as Custom Allocator" for @p function to @p menu.
    void addMarkEntry(QMenu *menu, const QString &function);

Q_SIGNALS:
    /// The list changed and is stored; the current document wants parsing again.
    void allocatorsChanged();

private Q_SLOTS:
    void saveAllocators();
    void selectionChanged();
    void contextMenuRequested(const QPoint &pos);
    void slotNewAllocator();
    void slotRemoveAllocator();
    void slotMarkCustomAllocator();

private:
    void addCustomAllocator(const QString &allocator);

    QStringListModel *m_allocators;
    KToolBar *m_toolBar;
    QListView *m_view;
    QAction *m_newAction;
    QAction *m_removeAction;
    QAction *m_markAction;
};

} // namespace Massif

#endif
