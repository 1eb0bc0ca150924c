/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "charttab.h"

#include "bandplotter.h"
#include "charthover.h"
#include "chartimage.h"
#include "chartlegendcontrol.h"
#include "chartzoom.h"
#include "memorychart.h"

#include "detailedcostmodel.h"
#include "filedata.h"
#include "snapshotitem.h"
#include "totalcostmodel.h"
#include "treeleafitem.h"

#include <KChartChart>
#include <KChartLegend>

#include <KActionCollection>
#include <KLocalizedString>
#include <KMessageBox>
#include <KStandardAction>

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

/// The suffix of the first pattern of a file dialog filter: "png" for "Images (*.png *.jpg)".
QString filterSuffix(const QString &filter)
{
    // Static, so the pattern is compiled once; it captures the word after the first "*.": "JPEG
    // Image (*.jpg)" gives "jpg", and a filter without such a pattern, such as "All (*)", falls
    // back to "png".
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("png");
}

} // namespace

// The chart is built in the initializer list because setupActions() connects to it and reads its
// model's dataset limit; buildInteraction() comes last since it uses the actions and the chart's
// diagrams, legend, zoom and overlay.
ChartTab::ChartTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent)
    : DocumentTabInterface(data, guiParent, parent), chart(new MemoryChart(data, this)), stackNumBox(new QSpinBox(this))
{
    setXMLFile(QStringLiteral("charttabui.rc"), true);
    // Read once here; settingsChanged() reads the settings again and refreshes the chart.
    chart->setStyle(ChartStyle::fromSettings());
    // On screen the chart keeps within the screen; a printout or image may be larger.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // Without a primary screen, as when no display is attached, the chart keeps no limit.
        chart->chart()->setMaximumSize(screen->geometry().size());
    }
    setupActions();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chart);

    buildInteraction();
}

ChartTab::~ChartTab() = default;

void ChartTab::setupActions()
{
    printAction = KStandardAction::print(this, &ChartTab::showPrintPreviewDialog, actionCollection());
    saveAsAction = KStandardAction::saveAs(this, &ChartTab::saveCurrentDocument, actionCollection());
    // Saved and printed charts go on paper and into web pages: black on white, unless asked.
    saveInColorSchemeAction = actionCollection()->addAction(QStringLiteral("chart_save_in_color_scheme"));
    saveInColorSchemeAction->setText(i18nc("@action:inmenu", "Save in Color Scheme"));
    saveInColorSchemeAction->setToolTip(i18nc("@info:tooltip", "Save and print the chart in the colour scheme's colours instead of black on white"));
    saveInColorSchemeAction->setCheckable(true);

    toggleTotalAction = actionCollection()->addAction(QStringLiteral("toggle_total"));
    toggleTotalAction->setText(i18nc("@action", "Toggle Total Cost Graph"));
    toggleTotalAction->setIcon(QIcon::fromTheme(QStringLiteral("office-chart-area")));
    toggleTotalAction->setCheckable(true);
    // Checked before the connect, so no toggled signal calls showTotalGraph() during construction.
    toggleTotalAction->setChecked(true);
    connect(toggleTotalAction, &QAction::toggled, this, &ChartTab::showTotalGraph);

    toggleDetailedAction = actionCollection()->addAction(QStringLiteral("toggle_detailed"));
    toggleDetailedAction->setText(i18nc("@action", "Toggle Detailed Cost Graph"));
    toggleDetailedAction->setIcon(QIcon::fromTheme(QStringLiteral("office-chart-area-stacked")));
    toggleDetailedAction->setCheckable(true);
    toggleDetailedAction->setChecked(true);
    // showDetailedGraph() sets the action's state again, but an unchanged check state emits no
    // toggled, so there is no loop.
    connect(toggleDetailedAction, &QAction::toggled, this, &ChartTab::showDetailedGraph);

    extraHeapAction = actionCollection()->addAction(QStringLiteral("toggle_extra_heap"));
    extraHeapAction->setText(i18nc("@action", "Show Allocator Overhead"));
    extraHeapAction->setToolTip(i18nc("@info:tooltip", "Draw the extra heap, the allocator's own bytes per block, as a band above the total"));
    extraHeapAction->setIcon(QIcon::fromTheme(QStringLiteral("office-chart-area-percentage")));
    extraHeapAction->setCheckable(true);
    // The state lives in the chart; the tab keeps no copy of it.
    connect(extraHeapAction, &QAction::toggled, chart, &MemoryChart::setExtraHeapShown);

    auto *stackNumWidget = new QWidget(this);
    auto *stackNumLayout = new QHBoxLayout(stackNumWidget);
    stackNumLayout->setContentsMargins(0, 0, 0, 0);
    auto *stackNumLabel = new QLabel(i18nc("@label:spinbox", "Stacked diagrams:"), stackNumWidget);
    stackNumLabel->setBuddy(stackNumBox);
    stackNumLayout->addWidget(stackNumLabel);
    stackNumLayout->addWidget(stackNumBox);
    // Set before the connect, so the initial value does not call setStackNum().
    stackNumBox->setRange(0, 50);
    stackNumBox->setValue(chart->detailedCostModel()->datasetLimit());
    connect(stackNumBox, &QSpinBox::valueChanged, this, &ChartTab::setStackNum);

    // The label and spin box reach a toolbar through this widget action, owned by the collection.
    auto *stackNumAction = new QWidgetAction(actionCollection());
    stackNumAction->setText(i18n("Stacked diagrams"));
    stackNumAction->setDefaultWidget(stackNumWidget);
    actionCollection()->addAction(QStringLiteral("stackNum"), stackNumAction);

    // These two stay out of the action collection: they appear only in the context menu, and their
    // data names the function to hide.
    hideFunctionAction = new QAction(i18nc("@action", "Hide Function"), this);
    connect(hideFunctionAction, &QAction::triggered, this, &ChartTab::slotHideFunction);
    hideOtherFunctionsAction = new QAction(i18nc("@action", "Hide Other Functions"), this);
    connect(hideOtherFunctionsAction, &QAction::triggered, this, &ChartTab::slotHideOtherFunctions);

    setupZoomActions();

    showAllFunctionsAction = actionCollection()->addAction(QStringLiteral("show_all_functions"));
    showAllFunctionsAction->setText(i18nc("@action", "Show All Functions"));
    showAllFunctionsAction->setIcon(QIcon::fromTheme(QStringLiteral("view-visible")));
    // Disabled until the detailed model reports hidden functions; buildInteraction() and each
    // peakMarkersRefreshed update it.
    showAllFunctionsAction->setEnabled(false);
    connect(showAllFunctionsAction, &QAction::triggered, this, &ChartTab::showAllFunctions);

    // Only in the chart's context menu, while zoomed.
    compareRangeAction = actionCollection()->addAction(QStringLiteral("compare_start_with_end"));
    compareRangeAction->setText(i18nc("@action", "Compare Start With End"));
    compareRangeAction->setIcon(QIcon::fromTheme(QStringLiteral("document-compare")));
    compareRangeAction->setToolTip(i18nc("@info:tooltip", "Compare the last detailed snapshot in view with the first"));
    // timeRangeChanged() enables it once the range in view holds two different detailed snapshots.
    compareRangeAction->setEnabled(false);
    connect(compareRangeAction, &QAction::triggered, this, &ChartTab::compareStartWithEnd);
}

void ChartTab::setupZoomActions()
{
    // Ctrl++ and Ctrl+- come with the standard actions; Ctrl+0 is the usual reset.
    zoomInAction = KStandardAction::zoomIn(
        this,
        [this] {
            chart->zoom()->zoomIn();
        },
        actionCollection());
    zoomInAction->setText(i18nc("@action", "Zoom In"));
    zoomOutAction = KStandardAction::zoomOut(
        this,
        [this] {
            chart->zoom()->zoomOut();
        },
        actionCollection());
    zoomOutAction->setText(i18nc("@action", "Zoom Out"));
    resetZoomAction = actionCollection()->addAction(QStringLiteral("view_zoom_reset"));
    resetZoomAction->setText(i18nc("@action", "Reset Zoom"));
    resetZoomAction->setIcon(QIcon::fromTheme(QStringLiteral("zoom-original")));
    // Ctrl+0 is set as a default shortcut so a user's own binding can replace it.
    actionCollection()->setDefaultShortcut(resetZoomAction, QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(resetZoomAction, &QAction::triggered, this, [this] {
        chart->zoom()->reset();
    });
    keepFullScaleAction = actionCollection()->addAction(QStringLiteral("zoom_keep_full_scale"));
    keepFullScaleAction->setText(i18nc("@action", "Keep Whole-Run Size Scale"));
    keepFullScaleAction->setToolTip(i18nc("@info:tooltip", "While zoomed, keep the size axis of the whole run instead of fitting it to the time shown"));
    keepFullScaleAction->setCheckable(true);
    connect(keepFullScaleAction, &QAction::toggled, chart, &MemoryChart::setKeepFullScale);
}

void ChartTab::buildInteraction()
{
    // The menu position comes in chart widget coordinates; chartContextMenuRequested() maps it
    // into the detailed diagram.
    connect(chart->chart(), &QWidget::customContextMenuRequested, this, &ChartTab::chartContextMenuRequested);
    connect(chart->totalDiagram(), &KChart::AbstractDiagram::clicked, this, &ChartTab::totalItemClicked);
    connect(chart->detailedDiagram(), &KChart::AbstractDiagram::clicked, this, &ChartTab::detailedItemClicked);
    connect(chart, &MemoryChart::timeRangeChanged, this, &ChartTab::timeRangeChanged);
    // Hiding or showing functions refreshes the peak markers, so the state is read again each
    // time; the line below sets it before any refresh has come.
    connect(chart, &MemoryChart::peakMarkersRefreshed, this, [this] {
        showAllFunctionsAction->setEnabled(chart->detailedCostModel()->hasHiddenFunctions());
    });
    showAllFunctionsAction->setEnabled(chart->detailedCostModel()->hasHiddenFunctions());

    // Installed last, the hover sees the mouse before the zoom takes its moves.
    hover = new ChartHover(chart->chart(), chart->zoom(), chart->overlay(), data, chart->detailedCostModel(), chart->detailedDiagram(), this);
    hover->setCovering({chart->legend()});
    legendControl = new ChartLegendControl(chart->legend(), this);
    connect(legendControl, &ChartLegendControl::entryClicked, this, &ChartTab::legendEntryClicked);
    connect(legendControl, &ChartLegendControl::entryDoubleClicked, this, &ChartTab::legendEntryDoubleClicked);
    // Called once now so the zoom actions, the compare action and timeRangeShown start in step
    // with the unzoomed view.
    timeRangeChanged();
}

void ChartTab::setDocumentName(const QString &name)
{
    documentName = name;
}

QString ChartTab::printTitle() const
{
    // A tab without a document name falls back to the profiled program's name.
    const QString name = documentName.isEmpty() ? chart->programName() : documentName;
    return i18nc("@title printed document, %1 the file name", "%1 – Memory Chart", name);
}

void ChartTab::settingsChanged()
{
    chart->setStyle(ChartStyle::fromSettings());
    chart->refresh();
    if (hover) {
        hover->refresh();
    }
}

void ChartTab::showDetailedGraph(bool show)
{
    chart->setDetailedShown(show);
    toggleDetailedAction->setChecked(show);
}

void ChartTab::showTotalGraph(bool show)
{
    // Keeps the action in step when the graph is switched from elsewhere; when the action itself
    // called, the state is unchanged and nothing is emitted.
    chart->setTotalShown(show);
    toggleTotalAction->setChecked(show);
}

void ChartTab::setStackNum(int num)
{
    chart->setDatasetLimit(num);
}

void ChartTab::totalItemClicked(const QModelIndex &item)
{
    // The model item is looked up one row below the clicked diagram row: a click on row 4 reads
    // row 5 of the total model.
    const QModelIndex index = chart->totalCostModel()->index(item.row() + 1, item.column(), item.parent());
    chart->setHighlights(index, QModelIndex());

    // The lock spans the emit, so a selectModelItem() reached from this signal ignores the echo
    // instead of highlighting again.
    selectionLock = true;
    Q_EMIT modelItemSelected(chart->totalCostModel()->modelItemAt(index));
    selectionLock = false;
}

void ChartTab::detailedItemClicked(const QModelIndex &item)
{
    // The highlight uses the clicked index itself, while the selected item below is read one row
    // further down, as in totalItemClicked().
    chart->setHighlights(QModelIndex(), item);

    selectionLock = true;
    const QModelIndex index = chart->detailedCostModel()->index(item.row() + 1, item.column(), item.parent());
    Q_EMIT modelItemSelected(chart->detailedCostModel()->modelItemAt(index));
    selectionLock = false;
}

void ChartTab::selectModelItem(const Massif::ModelItem &item)
{
    // The echo of our own modelItemSelected; the click has highlighted already.
    if (selectionLock) {
        return;
    }
    // An item with a tree leaf in first belongs to the detailed diagram; any other is looked up in
    // the total model.
    if (item.first) {
        chart->setHighlights(QModelIndex(), chart->detailedCostModel()->modelItemIndex(item));
    } else {
        chart->setHighlights(chart->totalCostModel()->modelItemIndex(item), QModelIndex());
    }
}

void ChartTab::chartContextMenuRequested(const QPoint &pos)
{
    // The click goes from chart coordinates through global ones into the diagram's, because
    // indexAt() works in the diagram's own coordinates.
    const QPoint diagramPos = chart->detailedDiagram()->mapFromGlobal(chart->chart()->mapToGlobal(pos));
    const QModelIndex clicked = chart->detailedDiagram()->indexAt(diagramPos);
    Massif::ModelItem item(nullptr, nullptr);
    if (clicked.isValid()) {
        item = chart->detailedCostModel()->modelItemAt(chart->detailedCostModel()->index(clicked.row() + 1, clicked.column(), clicked.parent()));
    }
    // The range in view is offered wherever the click was, not only over a function.
    const bool zoomed = chart->zoom()->isZoomed();
    // With neither a function under the click nor a zoom, the menu would hold nothing.
    if (!item.first && !zoomed) {
        return;
    }

    QMenu menu;
    // The menu stands where the panel would, and tells more.
    hover->setSuspended(true);
    if (item.first) {
        // The item rides on the action's data so the slot knows which function to hide after the
        // menu has closed.
        hideFunctionAction->setData(QVariant::fromValue(item));
        menu.addAction(hideFunctionAction);
        hideOtherFunctionsAction->setData(QVariant::fromValue(item));
        menu.addAction(hideOtherFunctionsAction);
        menu.addAction(showAllFunctionsAction);
        menu.addSeparator();
    }
    if (zoomed) {
        menu.addAction(compareRangeAction);
        menu.addSeparator();
    }
    if (item.first) {
        // Others may add their own entries for the function before the menu opens.
        Q_EMIT contextMenuRequested(item, &menu);
    }
    // exec() blocks until the menu closes, and only then does the hover resume.
    menu.exec(chart->detailedDiagram()->mapToGlobal(diagramPos));
    hover->setSuspended(false);
}

// Scans every snapshot for detailed ones (with a heap tree) whose time lies within the visible
// range, ends included, keeping the first and the last. With the range 100 to 500 and detailed
// snapshots at 50, 120, 300, 480 and 600 it gives 120 and 480. Unzoomed, with none in range or
// with just one (first equals last), both are null.
std::pair<const Massif::SnapshotItem *, const Massif::SnapshotItem *> ChartTab::zoomedDetailedEnds() const
{
    if (!chart->zoom()->isZoomed()) {
        return {nullptr, nullptr};
    }
    const auto [from, to] = chart->zoom()->visibleRange();
    const Massif::SnapshotItem *first = nullptr;
    const Massif::SnapshotItem *last = nullptr;
    for (const Massif::SnapshotItem *snapshot : data->snapshots()) {
        if (!snapshot->heapTree() || snapshot->time() < from || snapshot->time() > to) {
            continue;
        }
        if (!first) {
            first = snapshot;
        }
        last = snapshot;
    }
    if (first == last) {
        return {nullptr, nullptr};
    }
    return {first, last};
}

void ChartTab::compareStartWithEnd()
{
    const auto [first, last] = zoomedDetailedEnds();
    if (first && last) {
        // Both ends are known detailed snapshots here; only their numbers are passed on.
        Q_EMIT compareSnapshotsRequested(first->number(), last->number());
    }
}

void ChartTab::slotHideFunction()
{
    // The data was set by the context menu or by a legend double click; an item without a function
    // does nothing.
    const auto item = hideFunctionAction->data().value<Massif::ModelItem>();
    if (item.first) {
        chart->hideFunction(item.first);
    }
}

void ChartTab::slotHideOtherFunctions()
{
    const auto item = hideOtherFunctionsAction->data().value<Massif::ModelItem>();
    if (item.first) {
        chart->hideOtherFunctions(item.first);
    }
}

void ChartTab::showPrintPreviewDialog()
{
    // Screen resolution keeps the printout's pixel measures and font sizes as they are on screen.
    QPrinter printer(QPrinter::ScreenResolution);
    // A chart is wider than high; the preview's toolbar turns the page.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(printTitle());
    auto *preview = new QPrintPreviewDialog(&printer, this);
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(i18nc("@title:window", "Massif Chart Print Preview"));
    preview->resize(800, 600);
    // The preview asks again on each change of page setup and once more for the real print; each
    // time the paper colours are switched just for that drawing and then restored, so the chart on
    // screen keeps its own.
    connect(preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        // The painter's origin is already the corner of the printable area.
        const QRect page = target->pageLayout().paintRectPixels(target->resolution());
        const bool wasPaper = chart->hasPaperColours();
        chart->setPaperColours(!saveInColorSchemeAction->isChecked());
        QPainter painter(target);
        // The chart fills a rect of the printable area's size from the painter's origin.
        chart->paint(&painter, QRect(QPoint(0, 0), page.size()));
        painter.end();
        chart->setPaperColours(wasPaper);
    });
    preview->exec();
}

void ChartTab::saveCurrentDocument()
{
    // The first filter is the one the dialog opens with; a name typed without
    // a suffix takes that of the chosen filter, PNG for the one of all formats.
    const QStringList filters {
        i18n("Images (*.png *.jpg *.tiff *.svg)"),
        i18n("PNG Image (*.png)"),
        i18n("JPEG Image (*.jpg)"),
        i18n("TIFF Image (*.tiff)"),
        i18n("SVG Image (*.svg)"),
    };
    QFileDialog dialog(this, i18nc("@title:window", "Save Current Visualization"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    // The first filter's first pattern makes "png" the starting default suffix.
    dialog.setDefaultSuffix(filterSuffix(filters.first()));
    // Each filter the user picks sets its own default suffix, so a bare name gets the format
    // shown.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(filterSuffix(filter));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    QString fileName = dialog.selectedFiles().constFirst();
    if (fileName.isEmpty()) {
        return;
    }
    // A platform dialog may ignore the default suffix.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        // "chart" saved with "JPEG Image (*.jpg)" selected becomes "chart.jpg".
        fileName += QLatin1Char('.') + filterSuffix(dialog.selectedNameFilter());
    }
    if (!saveImage(fileName)) {
        // saveChartImage() returns false for an empty chart, a painter that cannot start or
        // finish, an image that cannot be made, or a file that cannot be written.
        KMessageBox::error(this, i18n("Failed to save the image to %1.", fileName), QString());
    }
}

bool ChartTab::saveImage(const QString &fileName, const QSize &size)
{
    const auto colours = saveInColorSchemeAction->isChecked() ? ChartImageColours::ColorScheme : ChartImageColours::Paper;
    // An empty size, such as 800x0, means the chart's own size at the screen's pixel ratio; any
    // other gives exactly those pixels.
    return saveChartImage(chart, fileName, size.isEmpty() ? QSize() : size, colours);
}

QVariant ChartTab::viewState() const
{
    // An unzoomed tab stores a null variant, which restoreViewState() passes over because its type
    // is not QPointF.
    if (!chart->zoom()->isZoomed()) {
        return {};
    }
    const auto [from, to] = chart->zoom()->visibleRange();
    // The range is packed as x = start time, y = end time.
    return QPointF(from, to);
}

void ChartTab::restoreViewState(const QVariant &state)
{
    // Any state other than a QPointF leaves the zoom as it is.
    if (state.typeId() == QMetaType::QPointF) {
        const QPointF range = state.toPointF();
        chart->zoom()->zoomTo(range.x(), range.y());
    }
}

void ChartTab::timeRangeChanged()
{
    const bool zoomed = chart->zoom()->isZoomed();
    // Zooming in stays available; zooming out and resetting need a zoom to undo.
    zoomOutAction->setEnabled(zoomed);
    resetZoomAction->setEnabled(zoomed);
    compareRangeAction->setEnabled(zoomedDetailedEnds().first != nullptr);
    const auto [from, to] = chart->zoom()->visibleRange();
    // Emitted unzoomed too, with the whole range, so listeners always know what is shown.
    Q_EMIT timeRangeShown(from, to);
    // The panel names what is under the mouse in the range now shown.
    if (hover) {
        hover->refresh();
    }
}

void ChartTab::legendEntryClicked(int dataset)
{
    // Legend datasets run across all diagrams, so the detailed diagram's offset is taken off; its
    // model holds two columns per function. With an offset of 1, dataset 3 is function 2, valid
    // when the model has at least 6 columns.
    const int offset = int(chart->legend()->dataSetOffset(chart->detailedDiagram()));
    const int function = dataset - offset;
    if (function < 0 || function >= chart->detailedCostModel()->columnCount() / 2) {
        return;
    }
    // A second click on the same entry takes the emphasis away.
    chart->detailedCostModel()->setEmphasizedDataset(chart->detailedCostModel()->emphasizedDataset() == function ? -1 : function);
    chart->detailedDiagram()->update();
    // The legend draws emphasis only when it is rebuilt, and the chart then repaints it.
    chart->legend()->forceRebuild();
    chart->chart()->update();
}

void ChartTab::legendEntryDoubleClicked(int dataset)
{
    // No range check is needed: a dataset outside the detailed diagram gives a function that no
    // marker's column matches, so nothing is hidden.
    const int function = dataset - int(chart->legend()->dataSetOffset(chart->detailedDiagram()));
    const QMap<QModelIndex, const Massif::TreeLeafItem *> markers = chart->detailedCostModel()->peakMarkers();
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        // Columns 4 and 5 both belong to function 2, hence the division by two.
        if (it.key().column() / 2 == function) {
            // The leaf goes through the action's data so hiding takes the same path as the context
            // menu.
            hideFunctionAction->setData(QVariant::fromValue(Massif::ModelItem(it.value(), nullptr)));
            slotHideFunction();
            return;
        }
    }
}

void ChartTab::showAllFunctions()
{
    chart->showAllFunctions();
}
