/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef COMPARISONLAUNCHER_H
#define COMPARISONLAUNCHER_H

#include "comparisonwidget.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class KXMLGUIClient;
class QAction;
class QMenu;

namespace Massif {
class FileData;
class SnapshotItem;
} // namespace Massif

/**
 * Opens comparisons: from File > Compare With…, from the context menus of
 * snapshots and from the command line. It reloads them when one of their
 * files is opened again. Whoever owns the window's tabs shows them.
 */
class ComparisonLauncher : public QObject
{
    Q_OBJECT
public:
    /// @p currentFile tells the file of the document the window shows, if any.
    ComparisonLauncher(const std::function<QUrl()> &currentFile, KXMLGUIClient *guiParent, QWidget *window);
    ~ComparisonLauncher() override;

    /// "Compare With…", for the window's action collection; enabled while a file's document is current.
    QAction *compareWithAction() const
    {
        return m_compareWithAction;
    }

    /// Opens a comparison, announced by comparisonOpened().
    ComparisonWidget *compare(const ComparisonWidget::Side &baseline, const ComparisonWidget::Side &current);

    /// Adds "Compare With Peak", "Set as Baseline" and, once a baseline is set, "Compare With Snapshot #N".
    void addSnapshotEntries(const QUrl &file, const Massif::FileData *data, const Massif::SnapshotItem *snapshot, QMenu *menu);

    /// Reads comparisons of @p file again: it has just been opened anew.
    void fileOpened(const QUrl &file);

public Q_SLOTS:
    /// Asks for a file to compare the current document's file with, as its baseline.
    void compareWith();
    /// Enables "Compare With…" while a file's document is current.
    void updateAction();

Q_SIGNALS:
    /// A new comparison, to be shown; it asks to be closed with its requestClose().
    void comparisonOpened(ComparisonWidget *comparison);

private:
    std::function<QUrl()> m_currentFile;
    QList<QPointer<ComparisonWidget>> m_comparisons;
    KXMLGUIClient *m_guiParent;
    QWidget *m_window;
    QAction *m_compareWithAction;
    QUrl m_baselineFile;
    qint64 m_baselineSnapshot = -1;
};

#endif
