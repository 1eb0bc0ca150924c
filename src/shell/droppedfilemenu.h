/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef DROPPEDFILEMENU_H
#define DROPPEDFILEMENU_H

#include <QMenu>
#include <QUrl>

/**
 * What to do with one file dropped on a shown document: open it, or compare
 * it with the document's file as its baseline. Deletes itself when closed.
 */
class DroppedFileMenu : public QMenu
{
    Q_OBJECT
public:
    DroppedFileMenu(const QUrl &dropped, const QUrl &shown, QWidget *parent);

Q_SIGNALS:
    void openRequested(const QUrl &file);
    void compareRequested(const QUrl &baseline, const QUrl &current);
};

#endif
