/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef CHARTTAB_H
#define CHARTTAB_H

#include "documenttabinterface.h"

#include <QList>
#include <QSize>
#include <QString>

#include <utility>

class ChartHover;
class ChartLegendControl;
class MemoryChart;
class QAction;
class QModelIndex;
class QPoint;
class QSpinBox;

namespace Massif {
class SnapshotItem;
}

/**
 * The memory chart of a document as a tab: its actions and menus, the
 * hover panel, legend clicks, comparing the range in view, printing and
 * saving. The chart itself is a MemoryChart.
 */
class ChartTab : public DocumentTabInterface
{
    Q_OBJECT
public:
    ChartTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent = nullptr);
    ~ChartTab() override;

    void settingsChanged() override;
    /// The time range zoomed into; empty when the whole run shows, so that a
    /// chart of a longer run shows it to its new end.
    QVariant viewState() const override;
    void restoreViewState(const QVariant &state) override;

    /// Writes the chart as saveChartImage() does; an empty @p size takes the tab's own.
    bool saveImage(const QString &fileName, const QSize &size = QSize());

    /// The name of the document's file, for the title of a printout.
    void setDocumentName(const QString &name);

public Q_SLOTS:
    void selectModelItem(const Massif::ModelItem &item) override;

private Q_SLOTS:
    void saveCurrentDocument();
    void showPrintPreviewDialog();
    void showDetailedGraph(bool show);
    void showTotalGraph(bool show);
    void setStackNum(int num);
    void chartContextMenuRequested(const QPoint &pos);
    void slotHideFunction();
    void slotHideOtherFunctions();
    void detailedItemClicked(const QModelIndex &item);
    void totalItemClicked(const QModelIndex &item);
    void timeRangeChanged();
    void legendEntryClicked(int dataset);
    void legendEntryDoubleClicked(int dataset);
    void showAllFunctions();
    void compareStartWithEnd();

private:
    void setupActions();
    void setupZoomActions();
    void buildInteraction();
    QString printTitle() const;
    /// The first and the last detailed snapshot in view while zoomed; null unless they are two.
    std::pair<const Massif::SnapshotItem *, const Massif::SnapshotItem *> zoomedDetailedEnds() const;

    MemoryChart *chart;
    QAction *printAction = nullptr;
    QAction *saveAsAction = nullptr;
    QAction *saveInColorSchemeAction = nullptr;
    QAction *toggleTotalAction = nullptr;
    QAction *toggleDetailedAction = nullptr;
    QAction *extraHeapAction = nullptr;
    QAction *hideFunctionAction = nullptr;
    QAction *hideOtherFunctionsAction = nullptr;
    QSpinBox *stackNumBox;
    QAction *zoomInAction = nullptr;
    QAction *zoomOutAction = nullptr;
    QAction *resetZoomAction = nullptr;
    QAction *keepFullScaleAction = nullptr;
    QAction *showAllFunctionsAction = nullptr;
    QAction *compareRangeAction = nullptr;
    ChartHover *hover = nullptr;
    ChartLegendControl *legendControl = nullptr;
    bool selectionLock = false;
    QString documentName;
};

#endif
