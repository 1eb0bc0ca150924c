/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_MAINWINDOW_H
#define MASSIF_MAINWINDOW_H

#include "modelitem.h"
#include "ui_mainwindow.h"

#include <KParts/MainWindow>

#include <QUrl>

class ComparisonLauncher;
class ComparisonWidget;
class DocumentWidget;
class KRecentFilesAction;
class QMenu;

namespace Massif {

class AllocatorDock;
class DataTreeDock;
struct RecordOptions;

/**
 * The application's window: one tab per open massif file, a start page while
 * none is open, the data tree and custom allocator docks.
 */
class MainWindow : public KParts::MainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~MainWindow() override;

public Q_SLOTS:
    void openFile();
    void openFile(const QUrl &file);
    void reloadCurrentFile();
    void closeCurrentFile();
    /// Opens a comparison of the peaks of two files, @p baseline first.
    void compareFiles(const QUrl &baseline, const QUrl &current);
    /// Asks what to record, then records it.
    void recordProgram();
    /// Records a program as a document of its own, shown live.
    void record(const Massif::RecordOptions &options);

protected:
    /// The open documents and comparisons, their views and snapshots, for the session.
    void saveProperties(KConfigGroup &group) override;
    void readProperties(const KConfigGroup &group) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    /// Quitting while a program is recorded asks whether to stop it.
    bool queryClose() override;

private Q_SLOTS:
    void closeRequested();
    /// Shows a new comparison as a tab of its own.
    void showComparison(ComparisonWidget *comparison);
    void closeFileTab(int idx);
    void preferences();
    void settingsChanged();
    void selectPeakSnapshot();
    /// Tells the current document's views what the data tree has selected.
    void selectInDocument(const Massif::ModelItem &item);
    void contextMenuRequested(const Massif::ModelItem &item, QMenu *menu);
    void documentChanged();
    void slotShortenTemplates(bool);
    void exportData();
    void updatePrintAction();
    void printCurrentView();

private:
    void probeGraphViewer();
    void setupDocks();
    void createActions();
    void closeTab(int index);
    /// Whether the tab at @p index may close: a running recording asks first.
    bool mayClose(int index);
    void refreshCaption();
    /// Opens dropped files; one file dropped on a document offers to compare it with that document.
    void openDropped(const QList<QUrl> &files, const QPoint &globalPos);

    Ui::MainWindow ui;
    KRecentFilesAction *recentFilesAction = nullptr;
    QAction *closeAction = nullptr;
    QAction *shortenTemplatesAction = nullptr;
    QAction *selectPeakAction = nullptr;
    QAction *exportAction = nullptr;
    QAction *printAction = nullptr;
    DocumentWidget *currentDocument = nullptr;
    DataTreeDock *dataTreeDock = nullptr;
    AllocatorDock *allocatorDock = nullptr;
    ComparisonLauncher *comparisons = nullptr;
};

} // namespace Massif

#endif
