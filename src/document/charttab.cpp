/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "charttab.h"
#include "documentdebug.h"

#include "axisticks.h"
#include "bandplotter.h"
#include "charthover.h"
#include "chartlegendcontrol.h"
#include "chartoverlay.h"
#include "chartzoom.h"

#include "detailedcostmodel.h"
#include "filedata.h"
#include "formatting.h"
#include "settings.h"
#include "snapshotitem.h"
#include "totalcostmodel.h"
#include "treeleafitem.h"

#include <KChartBackgroundAttributes>
#include <KChartCartesianAxis>
#include <KChartCartesianCoordinatePlane>
#include <KChartChart>
#include <KChartDataValueAttributes>
#include <KChartFrameAttributes>
#include <KChartGlobal>
#include <KChartGridAttributes>
#include <KChartLegend>
#include <KChartMarkerAttributes>
#include <KChartMeasure>
#include <KChartPlotter>
#include <KChartPosition>
#include <KChartRelativePosition>
#include <KChartTextAttributes>

#include <KActionCollection>
#include <KColorScheme>
#include <KFormat>
#include <KLocalizedString>
#include <KMessageBox>
#include <KStandardAction>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QBuffer>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QSvgGenerator>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtMath>

#include <cmath>

namespace {

// Each tick label that parses as a number is rewritten by timeTickLabel. Any other label passes
// through unchanged.
class TimeAxis : public KChart::CartesianAxis
{
public:
    explicit TimeAxis(KChart::AbstractCartesianDiagram *diagram) : KChart::CartesianAxis(diagram)
    {
    }

    const QString customizedLabel(const QString &label) const override
    {
        double value = 0.0;
        return tickValue(label, &value) ? timeTickLabel(value) : label;
    }
};

// Tick labels are formatted by the SizeScale set last. updateSizeScale replaces that scale
// whenever the plotted maximum changes, so the labels keep matching the grid step it sets on the
// plane.
class SizeAxis : public KChart::CartesianAxis
{
public:
    explicit SizeAxis(KChart::AbstractCartesianDiagram *diagram) : KChart::CartesianAxis(diagram)
    {
    }

    void setScale(const SizeScale &scale)
    {
        m_scale = scale;
    }

    const QString customizedLabel(const QString &label) const override
    {
        double value = 0.0;
        if (!tickValue(label, &value)) {
            return label;
        }
        return m_scale.label(value);
    }

private:
    SizeScale m_scale;
};

/// The suffix of the first pattern of a file dialog filter: "png" for "Images (*.png *.jpg)".
QString filterSuffix(const QString &filter)
{
    // Static, so the pattern is built once. The first "*.ext" in the filter wins, e.g. "Images
    // (*.png *.jpg)" gives "png", and a filter without any pattern also falls back to png.
    static const QRegularExpression pattern(QStringLiteral("\\*\\.(\\w+)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("png");
}

// Takes the axis's current attributes by value, so everything else stays as the axis had it and
// only the pen and font size change.
KChart::TextAttributes axisTextAttributes(KChart::TextAttributes attributes, const QPen &pen, qreal fontSize)
{
    attributes.setPen(pen);
    attributes.setFontSize(KChart::Measure(fontSize));
    return attributes;
}

} // namespace

// The models and the legend are given the chart as parent. The spin box exists before setupActions
// puts it into its action widget.
ChartTab::ChartTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent)
    : DocumentTabInterface(data, guiParent, parent)
    , chart(new KChart::Chart(this))
    , header(new QLabel(this))
    , totalCostModel(new Massif::TotalCostModel(chart))
    , detailedCostModel(new Massif::DetailedCostModel(chart))
    , legend(new KChart::Legend(chart))
    , stackNumBox(new QSpinBox(this))
{
    setXMLFile(QStringLiteral("charttabui.rc"), true);
    setupActions();

    // The layout must exist before buildChart, which adds the header and the chart through
    // layout().
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    buildChart();
}

ChartTab::~ChartTab() = default;

// This runs before buildChart and buildInteraction, so zoom is still null here. The zoom lambdas
// and the keep-scale connection only reach it when triggered, after buildInteraction has created
// it.
void ChartTab::setupActions()
{
    printAction = KStandardAction::print(this, &ChartTab::showPrintPreviewDialog, actionCollection());
    saveAsAction = KStandardAction::saveAs(this, &ChartTab::saveCurrentDocument, actionCollection());

    toggleTotalAction = actionCollection()->addAction(QStringLiteral("toggle_total"));
    toggleTotalAction->setText(i18nc("@action", "Toggle Total Cost Graph"));
    toggleTotalAction->setIcon(QIcon::fromTheme(QStringLiteral("office-chart-area")));
    toggleTotalAction->setCheckable(true);
    toggleTotalAction->setChecked(true);
    connect(toggleTotalAction, &QAction::toggled, this, &ChartTab::showTotalGraph);

    toggleDetailedAction = actionCollection()->addAction(QStringLiteral("toggle_detailed"));
    toggleDetailedAction->setText(i18nc("@action", "Toggle Detailed Cost Graph"));
    toggleDetailedAction->setIcon(QIcon::fromTheme(QStringLiteral("office-chart-area-stacked")));
    toggleDetailedAction->setCheckable(true);
    toggleDetailedAction->setChecked(true);
    connect(toggleDetailedAction, &QAction::toggled, this, &ChartTab::showDetailedGraph);

    auto *stackNumWidget = new QWidget(this);
    auto *stackNumLayout = new QHBoxLayout(stackNumWidget);
    stackNumLayout->setContentsMargins(0, 0, 0, 0);
    auto *stackNumLabel = new QLabel(i18nc("@label:spinbox", "Stacked diagrams:"), stackNumWidget);
    stackNumLabel->setBuddy(stackNumBox);
    stackNumLayout->addWidget(stackNumLabel);
    stackNumLayout->addWidget(stackNumBox);
    // The range is 0 to 50 with 10 to start. buildChart later sets the model's own limit;
    // valueChanged fires only if that differs, which then calls setStackNum.
    stackNumBox->setRange(0, 50);
    stackNumBox->setValue(10);
    connect(stackNumBox, &QSpinBox::valueChanged, this, &ChartTab::setStackNum);

    auto *stackNumAction = new QWidgetAction(actionCollection());
    stackNumAction->setText(i18n("Stacked diagrams"));
    stackNumAction->setDefaultWidget(stackNumWidget);
    actionCollection()->addAction(QStringLiteral("stackNum"), stackNumAction);

    // These two actions stay out of the action collection. They appear only in the chart's context
    // menu, which passes them the clicked item through the action's data.
    hideFunctionAction = new QAction(i18nc("@action", "Hide Function"), this);
    connect(hideFunctionAction, &QAction::triggered, this, &ChartTab::slotHideFunction);
    hideOtherFunctionsAction = new QAction(i18nc("@action", "Hide Other Functions"), this);
    connect(hideOtherFunctionsAction, &QAction::triggered, this, &ChartTab::slotHideOtherFunctions);

    // Ctrl++ and Ctrl+- come with the standard actions; Ctrl+0 is the usual reset.
    zoomInAction = KStandardAction::zoomIn(
        this,
        [this] {
            zoom->zoomIn();
        },
        actionCollection());
    zoomInAction->setText(i18nc("@action", "Zoom In"));
    zoomOutAction = KStandardAction::zoomOut(
        this,
        [this] {
            zoom->zoomOut();
        },
        actionCollection());
    zoomOutAction->setText(i18nc("@action", "Zoom Out"));
    resetZoomAction = actionCollection()->addAction(QStringLiteral("view_zoom_reset"));
    resetZoomAction->setText(i18nc("@action", "Reset Zoom"));
    resetZoomAction->setIcon(QIcon::fromTheme(QStringLiteral("zoom-original")));
    actionCollection()->setDefaultShortcut(resetZoomAction, QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(resetZoomAction, &QAction::triggered, this, [this] {
        zoom->reset();
    });
    keepFullScaleAction = actionCollection()->addAction(QStringLiteral("zoom_keep_full_scale"));
    keepFullScaleAction->setText(i18nc("@action", "Keep Whole-Run Size Scale"));
    keepFullScaleAction->setToolTip(i18nc("@info:tooltip", "While zoomed, keep the size axis of the whole run instead of fitting it to the time shown"));
    keepFullScaleAction->setCheckable(true);
    // Toggling the whole-run scale takes the same path as a zoom change, and updateSizeScale reads
    // the action's checked state there.
    connect(keepFullScaleAction, &QAction::toggled, this, &ChartTab::timeRangeChanged);

    showAllFunctionsAction = actionCollection()->addAction(QStringLiteral("show_all_functions"));
    showAllFunctionsAction->setText(i18nc("@action", "Show All Functions"));
    showAllFunctionsAction->setIcon(QIcon::fromTheme(QStringLiteral("view-visible")));
    // refreshPeakMarkers enables this while the detailed model has hidden functions.
    showAllFunctionsAction->setEnabled(false);
    connect(showAllFunctionsAction, &QAction::triggered, this, &ChartTab::showAllFunctions);

    // Only in the chart's context menu, while zoomed.
    compareRangeAction = actionCollection()->addAction(QStringLiteral("compare_start_with_end"));
    compareRangeAction->setText(i18nc("@action", "Compare Start With End"));
    compareRangeAction->setIcon(QIcon::fromTheme(QStringLiteral("document-compare")));
    compareRangeAction->setToolTip(i18nc("@info:tooltip", "Compare the last detailed snapshot in view with the first"));
    // timeRangeChanged enables it once the zoomed range holds two different detailed snapshots.
    compareRangeAction->setEnabled(false);
    connect(compareRangeAction, &QAction::triggered, this, &ChartTab::compareStartWithEnd);
}

// Builds the chart with header, legend, the total and stacked detailed diagrams, axes and grid.
// The interaction comes last, since the zoom, hover and legend control need the diagrams, models
// and legend in place.
void ChartTab::buildChart()
{
    layout()->addWidget(header);
    layout()->addWidget(chart);
    // Keeps the chart within the primary screen's size. paintChart lifts this limit only for the
    // length of a print or export.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        chart->setMaximumSize(screen->geometry().size());
    }
    chart->setGlobalLeadingRight(10);
    chart->setGlobalLeadingLeft(10);
    chart->setGlobalLeadingTop(20);
    chart->setContextMenuPolicy(Qt::CustomContextMenu);

    // Placement and font come from the settings; settingsChanged applies both again.
    applyLegendPlacement();
    legend->setTitleText(QString());
    legend->setSortOrder(Qt::DescendingOrder);
    chart->addLegend(legend);
    applyLegendFont();
    legend->setTextAlignment(Qt::AlignLeft);
    // The legend stays hidden until both diagrams are attached to it.
    legend->hide();

    connect(chart, &QWidget::customContextMenuRequested, this, &ChartTab::chartContextMenuRequested);

    const KColorScheme scheme(QPalette::Active, KColorScheme::Window);
    const QPen foreground(scheme.foreground().color());
    QColor legendBackground = scheme.background(KColorScheme::AlternateBackground).color();
    // Partly transparent, so curves behind a floating legend still show through.
    legendBackground.setAlpha(200);
    KChart::BackgroundAttributes legendBackgroundAttributes = legend->backgroundAttributes();
    legendBackgroundAttributes.setBrush(QBrush(legendBackground, Qt::SolidPattern));
    legendBackgroundAttributes.setVisible(true);
    legend->setBackgroundAttributes(legendBackgroundAttributes);
    KChart::TextAttributes legendText = legend->textAttributes();
    legendText.setPen(foreground);
    legend->setTextAttributes(legendText);

    header->setAlignment(Qt::AlignCenter);
    header->setTextFormat(Qt::RichText);
    refreshHeader();

    // The total model's cells are its snapshots, each the point a segment rises to.
    totalDiagram = new BandPlotter(BandPlotter::SegmentCell::End, this);
    totalDiagram->setAntiAliasing(true);

    auto *timeAxis = new TimeAxis(totalDiagram);
    timeAxis->setTextAttributes(axisTextAttributes(timeAxis->textAttributes(), foreground, 10));
    timeAxis->setTitleTextAttributes(axisTextAttributes(timeAxis->titleTextAttributes(), foreground, 12));
    timeAxis->setTitleText(i18n("time in %1", data->timeUnit()));
    timeAxis->setPosition(KChart::CartesianAxis::Bottom);
    totalDiagram->addAxis(timeAxis);

    auto *sizeAxis = new SizeAxis(totalDiagram);
    sizeAxis->setTextAttributes(axisTextAttributes(sizeAxis->textAttributes(), foreground, 10));
    sizeAxis->setTitleTextAttributes(axisTextAttributes(sizeAxis->titleTextAttributes(), foreground, 12));
    sizeAxis->setTitleText(Massif::TotalCostModel::sizeAxisTitle(Massif::TotalCostModel::content(data)));
    sizeAxis->setPosition(KChart::CartesianAxis::Right);
    totalDiagram->addAxis(sizeAxis);
    // The scale here is fitted to the whole run's highest snapshot. updateSizeScale picks a new
    // one when the view is zoomed.
    const SizeScale scale = SizeScale::forMaximum(maximumCost());
    sizeAxis->setScale(scale);

    totalCostModel->setFileData(data);
    totalDiagram->setModel(totalCostModel);
    auto *plane = static_cast<KChart::CartesianCoordinatePlane *>(chart->coordinatePlane());
    plane->addDiagram(totalDiagram);
    KChart::GridAttributes grid = plane->gridAttributes(Qt::Horizontal);
    // The time axis is not widened to whole grid steps.
    grid.setAdjustBoundsToGrid(false, false);
    plane->setGridAttributes(Qt::Horizontal, grid);
    // Only a positive step replaces the plane's vertical grid step; otherwise the plane keeps its
    // own.
    if (scale.step > 0) {
        KChart::GridAttributes sizeGrid = plane->gridAttributes(Qt::Vertical);
        sizeGrid.setGridStepWidth(scale.step);
        sizeGrid.setGridSubStepWidth(scale.step / 2);
        plane->setGridAttributes(Qt::Vertical, sizeGrid);
    }
    legend->addDiagram(totalDiagram);

    // Parentless until the plane takes it: the plane hands its diagrams to the chart.
    // The detailed model's cells are named as clicks report them: by the segment's start.
    detailedDiagram = new BandPlotter(BandPlotter::SegmentCell::Start);
    // The total's band and labels would hide behind the functions stacked over it.
    totalDiagram->setCoveredBy(detailedDiagram);
    detailedDiagram->setAntiAliasing(true);
    detailedDiagram->setType(KChart::Plotter::Stacked);
    detailedCostModel->setFileData(data);
    detailedDiagram->setModel(detailedCostModel);

    // Labels go on before the detailed diagram joins the plane. refreshPeakMarkers clears and
    // rebuilds them on every later change.
    refreshPeakMarkers();

    plane->addDiagram(detailedDiagram);
    legend->addDiagram(detailedDiagram);
    legend->show();

    // Brings the spin box in line with the model's limit, replacing the default of 10.
    stackNumBox->setValue(detailedCostModel->datasetLimit());

    connect(totalDiagram, &KChart::AbstractDiagram::clicked, this, &ChartTab::totalItemClicked);
    connect(detailedDiagram, &KChart::AbstractDiagram::clicked, this, &ChartTab::detailedItemClicked);
    // Each drawing, on screen or for an export, finds the legend its place once
    // the plane is laid out and before the legend is drawn.
    const auto place = [this] {
        placeFloatingLegend();
    };
    // Both diagrams share one placement callback, so whichever finishes painting places the
    // legend.
    totalDiagram->setAfterPaint(place);
    detailedDiagram->setAfterPaint(place);

    // Ends with a first timeRangeChanged, which sets the zoom action states, ticks and size scale.
    buildInteraction();
}

void ChartTab::setDocumentName(const QString &name)
{
    documentName = name;
}

QString ChartTab::printTitle() const
{
    // Without a document name, the program from the recorded command titles the print.
    const QString name = documentName.isEmpty() ? programName() : documentName;
    return i18nc("@title printed document, %1 the file name", "%1 – Memory Chart", name);
}

QString ChartTab::programName() const
{
    // The program is the first space-separated word of the command. An empty command gives an
    // empty name.
    const QStringList words = data->command().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

void ChartTab::refreshHeader()
{
    const QString command = data->command();
    const QString program = programName();

    // The command comes from the file and may hold any characters ("./prog <in.txt"):
    // it is escaped before it goes into markup, so that it shows as it was run.
    QString peakText;
    if (const Massif::SnapshotItem *peak = data->peak()) {
        peakText = i18n("Peak of %1 at snapshot #%2", Massif::formatCost(peak->cost()), peak->number());
    }
    header->setText(QStringLiteral("<b>%1</b><br /><i>%2</i>").arg(i18n("Memory consumption of %1", program).toHtmlEscaped(), peakText.toHtmlEscaped()));
    // The tooltip is plain text turned into rich text, so the command and options need no escaping
    // here.
    header->setToolTip(Qt::convertFromPlainText(i18n("Command: %1\nValgrind Options: %2", command, data->description()), Qt::WhiteSpaceNormal));
}

// Labels the total's peak snapshot and each of the detailed model's peak markers. It is called
// after every change that moves datasets between columns or changes the range in view.
void ChartTab::refreshPeakMarkers()
{
    clearPeakMarkers();

    if (const Massif::SnapshotItem *peak = data->peak()) {
        // The peak snapshot may have no index in the total model, and then it gets no label.
        const QModelIndex peakIndex = totalCostModel->peakSnapshotIndex();
        if (peakIndex.isValid()) {
            labelPeakPoint(totalDiagram, peakIndex, peak->cost());
        }
    }

    // Each marker pairs a detailed model cell with the tree leaf whose cost the label shows.
    const QMap<QModelIndex, const Massif::TreeLeafItem *> markers = detailedCostModel->peakMarkers();
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        labelPeakPoint(detailedDiagram, it.key(), it.value()->cost());
    }
    // Show All Functions is offered only while some function is hidden.
    if (showAllFunctionsAction) {
        showAllFunctionsAction->setEnabled(detailedCostModel->hasHiddenFunctions());
    }
}

void ChartTab::clearPeakMarkers()
{
    // Hiding functions and changing the stack count move datasets to other
    // columns; a label left on a cell would mark a point that is no peak.
    detailedDiagram->clearLabels();
}

void ChartTab::labelPeakPoint(BandPlotter *diagram, const QModelIndex &index, quint64 cost)
{
    const KColorScheme scheme(QPalette::Active, KColorScheme::Window);
    // The frame and marker take the dataset's own brush colour, so the label visibly belongs to
    // its area.
    const QColor outline = diagram->model()->data(index, KChart::DatasetBrushRole).value<QBrush>().color();

    KChart::DataValueAttributes attributes = diagram->dataValueAttributes(index);
    attributes.setDataLabel(Massif::formatCost(cost));
    // A label whose point is zoomed out of view would hang at the plane's edge.
    attributes.setVisible(isInView(diagram->model(), index));
    attributes.setShowRepetitiveDataLabels(true);
    // Repeated labels stay, since several functions may show the same cost. Overlapping ones are
    // dropped.
    attributes.setShowOverlappingDataLabels(false);

    KChart::FrameAttributes frame = attributes.frameAttributes();
    frame.setVisible(true);
    frame.setPen(QPen(outline, 2));
    attributes.setFrameAttributes(frame);

    KChart::MarkerAttributes marker = attributes.markerAttributes();
    marker.setVisible(true);
    marker.setMarkerSize(QSizeF(7, 7));
    marker.setPen(QPen(outline));
    marker.setMarkerStyle(KChart::MarkerAttributes::MarkerDiamond);
    attributes.setMarkerAttributes(marker);

    KChart::TextAttributes text = attributes.textAttributes();
    text.setPen(QPen(scheme.foreground().color()));
    text.setFontSize(KChart::Measure(12));
    text.setRotation(0);
    attributes.setTextAttributes(text);

    // Horizontal labels read best; they open towards the middle of the chart so
    // that a peak near either end keeps its label inside the plane.
    KChart::RelativePosition position = attributes.positivePosition();
    // Unzoomed, the range counts as running from 0 to the last snapshot. The model's value at the
    // index is compared with the middle of that range to pick the side.
    const auto [shownFrom, shownTo] = zoom ? zoom->visibleRange() : std::pair(0.0, lastSnapshotTime());
    const bool rightHalf = diagram->model()->data(index).toDouble() > (shownFrom + shownTo) / 2;
    position.setAlignment(Qt::AlignTop | (rightHalf ? Qt::AlignLeft : Qt::AlignRight));
    // A plotter gives each point the area up to the next point; its north-west
    // corner is the point itself, where the marker belongs. Other references
    // put label and marker halfway to a neighbour, far below a steep peak.
    position.setReferencePosition(KChart::Position::NorthWest);
    // Only the total's label is raised by 20 pixels; detailed labels keep their reference
    // position.
    if (diagram == totalDiagram) {
        // The stack of functions often tops out at the total's peak: one line
        // higher, the total's label does not cover the top function's.
        position.setVerticalPadding(KChart::Measure(-20, KChartEnums::MeasureCalculationModeAbsolute));
    }
    attributes.setPositivePosition(position);

    KChart::BackgroundAttributes background = attributes.backgroundAttributes();
    background.setVisible(true);
    background.setBrush(scheme.background());
    attributes.setBackgroundAttributes(background);

    // The diagram keeps the label per index until clearLabels or a new label for that index.
    diagram->setLabel(index, attributes);
}

// Highest snapshot cost of the whole run, or 0 when there are no snapshots.
quint64 ChartTab::maximumCost() const
{
    quint64 maximum = 0;
    const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
    for (const Massif::SnapshotItem *snapshot : snapshots) {
        maximum = qMax(maximum, snapshot->cost());
    }
    return maximum;
}

QList<QRectF> ChartTab::peakLabelAreas() const
{
    // With a margin: a legend flush against a label still hides its frame.
    QList<QRectF> areas = totalDiagram->labelAreas() + detailedDiagram->labelAreas();
    for (QRectF &area : areas) {
        // The margin is 4 pixels on the left, top and right and 6 below.
        area.adjust(-4, -4, 4, 6);
    }
    return areas;
}

// Runs after each diagram paint, and only for a floating legend. Of the corners the alignment
// allows, it picks the one whose legend-sized rectangle covers least area under the total curve.
// Each peak label overlapped adds 10 to that corner's cost.
void ChartTab::placeFloatingLegend()
{
    if (legend->position() != KChart::Position::Floating) {
        return;
    }
    const auto *plane = static_cast<const KChart::CartesianCoordinatePlane *>(chart->coordinatePlane());
    // The usable area is the plane inset by 6 pixels. A legend that does not fit leaves the
    // position as it was.
    const QRectF area = QRectF(plane->geometry()).adjusted(6, 6, -6, -6);
    const QSizeF size = legend->sizeHint();
    if (area.width() < size.width() || area.height() < size.height()) {
        return;
    }

    // The corners the alignment setting allows; centred means any of them.
    QList<KChart::Position> corners;
    switch (Massif::Settings::legendAlignment()) {
    case Massif::Settings::EnumLegendAlignment::Left:
        corners = {KChart::Position::NorthWest, KChart::Position::SouthWest};
        break;
    case Massif::Settings::EnumLegendAlignment::Right:
        corners = {KChart::Position::NorthEast, KChart::Position::SouthEast};
        break;
    case Massif::Settings::EnumLegendAlignment::Top:
        corners = {KChart::Position::NorthEast, KChart::Position::NorthWest};
        break;
    case Massif::Settings::EnumLegendAlignment::Bottom:
        corners = {KChart::Position::SouthEast, KChart::Position::SouthWest};
        break;
    default:
        corners = {KChart::Position::NorthEast, KChart::Position::NorthWest, KChart::Position::SouthEast, KChart::Position::SouthWest};
    }

    // The snapshots' points on the plane: the total curve, which every function lies under.
    QList<QPointF> curve;
    const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
    curve.reserve(snapshots.size());
    for (const Massif::SnapshotItem *snapshot : snapshots) {
        // Snapshot time and cost are translated into the plane's pixel coordinates, where y grows
        // downwards.
        curve.append(plane->translate(QPointF(snapshot->time(), double(snapshot->cost()))));
    }
    const QList<QRectF> labels = peakLabelAreas();

    // A peak label under the legend weighs more than all the curve it may cover.
    const auto cost = [&](const QRectF &rect) {
        double covered = 0;
        for (qsizetype i = 1; i < curve.size(); ++i) {
            const double from = qMax(rect.left(), qMin(curve.at(i - 1).x(), curve.at(i).x()));
            const double to = qMin(rect.right(), qMax(curve.at(i - 1).x(), curve.at(i).x()));
            const double top = qMax(rect.top(), qMin(curve.at(i - 1).y(), curve.at(i).y()));
            if (to > from && top < rect.bottom()) {
                covered += (to - from) * (rect.bottom() - top);
            }
        }
        double score = covered / (rect.width() * rect.height());
        for (const QRectF &label : labels) {
            if (label.intersects(rect)) {
                score += 10;
            }
        }
        return score;
    };
    const auto cornerRect = [&](KChart::Position corner) {
        const bool west = corner == KChart::Position::NorthWest || corner == KChart::Position::SouthWest;
        const bool north = corner == KChart::Position::NorthWest || corner == KChart::Position::NorthEast;
        return QRectF(QPointF(west ? area.left() : area.right() - size.width(), north ? area.top() : area.bottom() - size.height()), size);
    };
    // The first allowed corner is the default, and the loop below scores it again without effect.
    KChart::Position best = corners.constFirst();
    double bestCost = cost(cornerRect(best));
    for (const KChart::Position corner : std::as_const(corners)) {
        const double candidate = cost(cornerRect(corner));
        // Only a clearly lower cost replaces the best, so ties keep the earlier corner and the
        // list order sets the preference.
        if (candidate < bestCost - 1e-9) {
            best = corner;
            bestCost = candidate;
        }
    }

    const KChart::RelativePosition current = legend->floatingPosition();
    // Returning early on an unchanged corner means the re-layout below runs only when the corner
    // moves, although this method runs after every paint.
    if (current.referenceArea() == plane && current.referencePosition() == best) {
        return;
    }
    KChart::RelativePosition position;
    position.setReferenceArea(chart->coordinatePlane());
    position.setReferencePosition(best);
    const bool west = best == KChart::Position::NorthWest || best == KChart::Position::SouthWest;
    const bool north = best == KChart::Position::NorthWest || best == KChart::Position::NorthEast;
    position.setAlignment((west ? Qt::AlignLeft : Qt::AlignRight) | (north ? Qt::AlignTop : Qt::AlignBottom));
    // The 6-pixel padding points inwards from the chosen corner, matching the inset used for the
    // fit test.
    position.setHorizontalPadding(KChart::Measure(west ? 6 : -6, KChartEnums::MeasureCalculationModeAbsolute));
    position.setVerticalPadding(KChart::Measure(north ? 6 : -6, KChartEnums::MeasureCalculationModeAbsolute));
    legend->setFloatingPosition(position);
    // Re-layout places the legend at its new corner.
    chart->reLayoutFloatingLegends();
}

double ChartTab::lastSnapshotTime() const
{
    const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
    // Time of the last snapshot, or 0 without any.
    return snapshots.isEmpty() ? 0.0 : snapshots.constLast()->time();
}

void ChartTab::applyLegendPlacement()
{
    // The legend floats unless the setting names a side; an unknown value is logged and keeps it
    // floating.
    KChart::Position position = KChart::Position::Floating;
    switch (Massif::Settings::legendPosition()) {
    case Massif::Settings::EnumLegendPosition::North:
        position = KChart::Position::North;
        break;
    case Massif::Settings::EnumLegendPosition::East:
        position = KChart::Position::East;
        break;
    case Massif::Settings::EnumLegendPosition::South:
        position = KChart::Position::South;
        break;
    case Massif::Settings::EnumLegendPosition::West:
        position = KChart::Position::West;
        break;
    case Massif::Settings::EnumLegendPosition::Floating:
        break;
    default:
        qCDebug(QUILLMAP_DOCUMENT) << "invalid legend position";
    }
    legend->setPosition(position);

    // The alignment runs along the side the legend sits on. Left or right means nothing for a
    // legend on the east or west side, so it becomes centred there; top and bottom likewise for
    // north and south. A floating legend keeps any alignment.
    const bool vertical = position == KChart::Position::North || position == KChart::Position::South;
    const bool horizontal = position == KChart::Position::East || position == KChart::Position::West;
    Qt::Alignment alignment = Qt::AlignCenter;
    switch (Massif::Settings::legendAlignment()) {
    case Massif::Settings::EnumLegendAlignment::Left:
        alignment = horizontal ? Qt::AlignCenter : Qt::AlignLeft;
        break;
    case Massif::Settings::EnumLegendAlignment::Center:
        break;
    case Massif::Settings::EnumLegendAlignment::Right:
        alignment = horizontal ? Qt::AlignCenter : Qt::AlignRight;
        break;
    case Massif::Settings::EnumLegendAlignment::Top:
        alignment = vertical ? Qt::AlignCenter : Qt::AlignTop;
        break;
    case Massif::Settings::EnumLegendAlignment::Bottom:
        alignment = vertical ? Qt::AlignCenter : Qt::AlignBottom;
        break;
    default:
        qCDebug(QUILLMAP_DOCUMENT) << "invalid legend alignment";
    }
    legend->setAlignment(alignment);
}

void ChartTab::applyLegendFont()
{
    KChart::TextAttributes attributes = legend->textAttributes();
    // Auto-shrink lets long function names fit. The typewriter hint picks a fixed-width font when
    // "monospace" names no installed family.
    attributes.setAutoShrink(true);
    attributes.setFontSize(KChart::Measure(Massif::Settings::legendFontSize()));
    QFont font = attributes.font();
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    attributes.setFont(font);
    legend->setTextAttributes(attributes);
}

// The header and hover come first. The models then announce their change before the peak labels
// are set anew, and the legend is rebuilt last with its new placement and font.
void ChartTab::settingsChanged()
{
    refreshHeader();
    if (hover) {
        hover->refresh();
    }
    // The chart keeps the texts it drew until the models announce a change;
    // the peak labels are set anew after that.
    totalCostModel->settingsChanged();
    detailedCostModel->settingsChanged();
    refreshPeakMarkers();
    applyLegendPlacement();
    applyLegendFont();
    legend->forceRebuild();
}

void ChartTab::setDetailedDiagramHidden(bool hidden)
{
    detailedDiagram->setHidden(hidden);
}

void ChartTab::setDetailedDiagramVisible(bool visible)
{
    detailedDiagram->setVisible(visible);
}

void ChartTab::setTotalDiagramHidden(bool hidden)
{
    totalDiagram->setHidden(hidden);
}

void ChartTab::setTotalDiagramVisible(bool visible)
{
    totalDiagram->setVisible(visible);
}

// setChecked emits toggled only when the state changes, so a call made from the action's own
// signal does not loop.
void ChartTab::showDetailedGraph(bool show)
{
    detailedDiagram->setHidden(!show);
    toggleDetailedAction->setChecked(show);
    chart->update();
}

void ChartTab::showTotalGraph(bool show)
{
    totalDiagram->setHidden(!show);
    toggleTotalAction->setChecked(show);
    chart->update();
}

// A new stack count moves functions to other columns, so the labels are rebuilt.
void ChartTab::setStackNum(int num)
{
    detailedCostModel->setDatasetLimit(num);
    refreshPeakMarkers();
}

void ChartTab::totalItemClicked(const QModelIndex &item)
{
    // A click reports the segment by the row it starts at. The snapshot it rises to, one row
    // further, is the one highlighted and selected.
    const QModelIndex index = totalCostModel->index(item.row() + 1, item.column(), item.parent());
    setHighlights(index, QModelIndex());

    // The lock covers only the emit, so the echo that comes back through selectModelItem is
    // ignored while it is set.
    selectionLock = true;
    Q_EMIT modelItemSelected(totalCostModel->modelItemAt(index));
    selectionLock = false;
}

void ChartTab::detailedItemClicked(const QModelIndex &item)
{
    // The detailed band is highlighted at the reported cell, since detailed cells are named by the
    // segment start. The selected item comes from the next row.
    setHighlights(QModelIndex(), item);

    selectionLock = true;
    const QModelIndex index = detailedCostModel->index(item.row() + 1, item.column(), item.parent());
    Q_EMIT modelItemSelected(detailedCostModel->modelItemAt(index));
    selectionLock = false;
}

void ChartTab::selectModelItem(const Massif::ModelItem &item)
{
    // The echo of our own modelItemSelected; the click has highlighted already.
    if (selectionLock) {
        return;
    }
    // A set first member means a function, found in the detailed model; otherwise the item is a
    // snapshot, found in the total model.
    if (item.first) {
        setHighlights(QModelIndex(), detailedCostModel->modelItemIndex(item));
    } else {
        setHighlights(totalCostModel->modelItemIndex(item), QModelIndex());
    }
}

// An invalid index clears that side's highlight, so each click highlights in one diagram only.
void ChartTab::setHighlights(const QModelIndex &total, const QModelIndex &detailed)
{
    totalCostModel->setHighlight(total);
    totalDiagram->setBand(total);
    detailedCostModel->setHighlight(detailed);
    detailedDiagram->setBand(detailed);
    chart->update();
}

void ChartTab::chartContextMenuRequested(const QPoint &pos)
{
    // The position is mapped through global coordinates, because the request comes in chart
    // coordinates and indexAt needs the detailed diagram's.
    const QPoint diagramPos = detailedDiagram->mapFromGlobal(chart->mapToGlobal(pos));
    const QModelIndex clicked = detailedDiagram->indexAt(diagramPos);
    Massif::ModelItem item(nullptr, nullptr);
    // As with a click, the item is taken one row after the reported cell.
    if (clicked.isValid()) {
        item = detailedCostModel->modelItemAt(detailedCostModel->index(clicked.row() + 1, clicked.column(), clicked.parent()));
    }
    // The range in view is offered wherever the click was, not only over a function.
    const bool zoomed = zoom->isZoomed();
    if (!item.first && !zoomed) {
        return;
    }

    QMenu menu;
    // The menu stands where the panel would, and tells more.
    hover->setSuspended(true);
    if (item.first) {
        // The item travels in the action's data, and slotHideFunction reads it back from there.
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
        // Only for a function: others may add their own actions to this menu before it is shown.
        Q_EMIT contextMenuRequested(item, &menu);
    }
    menu.exec(detailedDiagram->mapToGlobal(diagramPos));
    hover->setSuspended(false);
}

// Returns the first and last snapshot in the zoomed range that have a heap tree. With fewer than
// two such snapshots, or without zoom, both are null, since there is then nothing to compare.
std::pair<const Massif::SnapshotItem *, const Massif::SnapshotItem *> ChartTab::zoomedDetailedEnds() const
{
    if (!zoom || !zoom->isZoomed()) {
        return {nullptr, nullptr};
    }
    const auto [from, to] = zoom->visibleRange();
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
        Q_EMIT compareSnapshotsRequested(first->number(), last->number());
    }
}

void ChartTab::slotHideFunction()
{
    // The item was stored by the context menu or by legendEntryDoubleClicked; an empty item does
    // nothing.
    const auto item = hideFunctionAction->data().value<Massif::ModelItem>();
    if (item.first) {
        detailedCostModel->hideFunction(item.first);
        refreshPeakMarkers();
    }
}

void ChartTab::slotHideOtherFunctions()
{
    const auto item = hideOtherFunctionsAction->data().value<Massif::ModelItem>();
    if (item.first) {
        detailedCostModel->hideOtherFunctions(item.first);
        refreshPeakMarkers();
    }
}

void ChartTab::showPrintPreviewDialog()
{
    QPrinter printer(QPrinter::ScreenResolution);
    // A chart is wider than high; the preview's toolbar turns the page.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(printTitle());
    auto *preview = new QPrintPreviewDialog(&printer, this);
    // The dialog deletes itself once closed, and exec blocks until then, so the printer on the
    // stack outlives it.
    preview->setAttribute(Qt::WA_DeleteOnClose);
    preview->setWindowTitle(i18nc("@title:window", "Massif Chart Print Preview"));
    preview->resize(800, 600);
    connect(preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter *target) {
        // The painter's origin is already the corner of the printable area.
        const QRect page = target->pageLayout().paintRectPixels(target->resolution());
        QPainter painter(target);
        // The chart fills the printable area from the painter's origin.
        paintChart(&painter, QRect(QPoint(0, 0), page.size()));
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
    dialog.setDefaultSuffix(filterSuffix(filters.first()));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString &filter) {
        dialog.setDefaultSuffix(filterSuffix(filter));
    });
    // A cancelled dialog or one without a selection saves nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    QString fileName = dialog.selectedFiles().constFirst();
    if (fileName.isEmpty()) {
        return;
    }
    // A platform dialog may ignore the default suffix.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        // Example: "chart" with the JPEG filter selected becomes "chart.jpg".
        fileName += QLatin1Char('.') + filterSuffix(dialog.selectedNameFilter());
    }
    if (!saveImage(fileName)) {
        // Any failure in saveImage ends in this one message.
        KMessageBox::error(this, i18n("Failed to save the image to %1.", fileName), QString());
    }
}

bool ChartTab::saveImage(const QString &fileName, const QSize &size)
{
    // With no size given, the widget's own size is used. A zero-sized result fails before any
    // painting.
    const QSize logicalSize = size.isEmpty() ? this->size() : size;
    if (logicalSize.isEmpty()) {
        return false;
    }
    const QRect target(QPoint(0, 0), logicalSize);
    // The chart measures its fonts against the device; ours at the widget's resolution.
    const int dpi = logicalDpiX();
    const QString suffix = QFileInfo(fileName).suffix();

    if (suffix == QLatin1String("svg")) {
        // The SVG goes to memory first, so control bytes can be replaced before anything reaches
        // the file.
        QBuffer svg;
        svg.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&svg);
        generator.setSize(logicalSize);
        generator.setViewBox(target);
        generator.setResolution(dpi);
        generator.setTitle(i18n("Memory consumption of %1", programName()));
        QPainter painter;
        if (!painter.begin(&generator)) {
            return false;
        }
        painter.fillRect(target, palette().color(QPalette::Window));
        paintChart(&painter, target);
        if (!painter.end()) {
            return false;
        }
        // The SVG writer copies text as it is, and labels from a profile may
        // hold control characters, which make the XML unreadable: they become
        // U+FFFD. In UTF-8 no other character has bytes below 0x20.
        const QByteArray &bytes = svg.buffer();
        QByteArray readable;
        readable.reserve(bytes.size());
        for (const char c : bytes) {
            // Example: a byte 0x07 becomes the three bytes EF BF BD. Tab, newline and carriage
            // return stay, and bytes from 0x80 upwards pass unchanged.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                readable += "\xEF\xBF\xBD";
            } else {
                readable += c;
            }
        }
        // An SVG file that cannot be written is a failure like any other.
        QFile file(fileName);
        // A failed open, a short write or a failed flush each report failure.
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(readable) == readable.size() && file.flush();
    }

    // Sharp on a high-resolution screen when the size is the widget's own;
    // exactly the pixels asked for otherwise.
    const qreal ratio = size.isEmpty() ? devicePixelRatioF() : 1.0;
    // Example: an 800×600 widget at ratio 2 gives a 1600×1200 image, painted in 800×600 logical
    // coordinates.
    QImage image(logicalSize * ratio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return false;
    }
    image.setDevicePixelRatio(ratio);
    // There are 0.0254 metres to the inch, so 96 dpi gives 3780 dots per metre.
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(palette().color(QPalette::Window));
    {
        QPainter painter(&image);
        paintChart(&painter, target);
    }
    // A null format lets the suffix choose it; a file without a suffix is written as PNG.
    return image.save(fileName, suffix.isEmpty() ? "png" : nullptr);
}

// Draws the header as rich text across the top of the target and the chart below it. The same path
// serves print, images and SVG.
void ChartTab::paintChart(QPainter *painter, const QRect &target)
{
    // The header as the label shows it: centred, in the label's font and colour.
    QTextDocument headerText;
    headerText.setDefaultFont(header->font());
    headerText.setDocumentMargin(2);
    headerText.setHtml(QStringLiteral("<div align=\"center\">%1</div>").arg(header->text()));
    headerText.setTextWidth(target.width());
    // The header never takes more than the target's height; when it takes all of it, the chart
    // area is empty and nothing more is drawn.
    const int headerHeight = qMin(qCeil(headerText.size().height()), target.height());

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = header->palette();
    context.palette.setColor(QPalette::Text, header->palette().color(QPalette::WindowText));
    context.clip = QRectF(0, 0, target.width(), headerHeight);
    painter->save();
    painter->translate(target.topLeft());
    headerText.documentLayout()->draw(painter, context);
    painter->restore();

    const QRect chartArea(0, 0, target.width(), target.height() - headerHeight);
    if (chartArea.isEmpty()) {
        return;
    }
    painter->save();
    painter->translate(target.left(), target.top() + headerHeight);
    // The chart lays itself out within its widget's size limit, the screen's:
    // a page or image wider than that is filled all the same.
    const QSize limit = chart->maximumSize();
    // The screen-sized limit is restored right after painting, so the widget on screen keeps it.
    chart->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    chart->paint(painter, chartArea);
    chart->setMaximumSize(limit);
    painter->restore();
}

void ChartTab::buildInteraction()
{
    auto *overlay = new ChartOverlay(chart);
    zoom = new ChartZoom(chart, overlay, this);
    const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
    // The plane's own fit starts the time axis at zero.
    zoom->setFullRange(snapshots.isEmpty() ? 0.0 : qMin(0.0, snapshots.constFirst()->time()), lastSnapshotTime());
    // Zooming, panning and reset all come back through timeRangeChanged.
    connect(zoom, &ChartZoom::rangeChanged, this, &ChartTab::timeRangeChanged);
    // Installed last, the hover sees the mouse before the zoom takes its moves.
    hover = new ChartHover(chart, zoom, overlay, data, detailedCostModel, detailedDiagram, this);

    // The legend is registered as covering the plane, for the hover.
    hover->setCovering({legend});
    legendControl = new ChartLegendControl(legend, this);
    connect(legendControl, &ChartLegendControl::entryClicked, this, &ChartTab::legendEntryClicked);
    connect(legendControl, &ChartLegendControl::entryDoubleClicked, this, &ChartTab::legendEntryDoubleClicked);
    timeRangeChanged();
}

// Ticks and size scale come first, because the peak labels' visibility and the vertical range both
// depend on the range now shown. The diagrams are laid out after that.
void ChartTab::timeRangeChanged()
{
    const bool zoomed = zoom->isZoomed();
    zoomOutAction->setEnabled(zoomed);
    resetZoomAction->setEnabled(zoomed);
    compareRangeAction->setEnabled(zoomedDetailedEnds().first != nullptr);
    updateTimeTicks();
    updateSizeScale();
    refreshPeakMarkers();
    // The panel names what is under the mouse in the range now shown.
    totalDiagram->relayout();
    detailedDiagram->relayout();
    hover->refresh();
    chart->update();
}

void ChartTab::updateTimeTicks()
{
    // The plane starts its ticks where the time shown starts, which after a
    // drag is anywhere: zoomed, the ticks go to round times instead.
    QMap<qreal, QString> ticks;
    // Unzoomed, the empty map hands the ticks back to the plane.
    if (zoom->isZoomed()) {
        const auto [from, to] = zoom->visibleRange();
        // Aims at about eight ticks and rounds the step up to 1, 2, 5 or 10 times a power of ten.
        // Example: 0..730 gives 91.25, magnitude 10, step 100, and ticks 0 to 700.
        const double rough = (to - from) / 8;
        const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
        double step = magnitude;
        for (const double multiple : {1.0, 2.0, 5.0, 10.0}) {
            step = multiple * magnitude;
            if (step >= rough) {
                break;
            }
        }
        // Ticks begin at the first multiple of the step at or after the start of the range.
        for (double tick = std::ceil(from / step) * step; tick <= to; tick += step) {
            ticks.insert(tick, timeTickLabel(tick));
        }
    }
    const auto axes = totalDiagram->axes();
    for (KChart::CartesianAxis *axis : axes) {
        // Only the time axis gets these annotations; the size axis keeps the scale's labels.
        if (dynamic_cast<TimeAxis *>(axis)) {
            axis->setAnnotations(ticks);
        }
    }
}

void ChartTab::updateSizeScale()
{
    auto *plane = static_cast<KChart::CartesianCoordinatePlane *>(chart->coordinatePlane());
    // The scale is fitted to the visible range only when zoomed and the whole-run scale is not
    // kept.
    const bool fit = zoom->isZoomed() && !keepFullScaleAction->isChecked();
    const quint64 maximum = fit ? visibleMaximumCost() : maximumCost();
    const SizeScale scale = SizeScale::forMaximum(maximum);
    const auto axes = totalDiagram->axes();
    for (KChart::CartesianAxis *axis : axes) {
        if (auto *sizeAxis = dynamic_cast<SizeAxis *>(axis)) {
            sizeAxis->setScale(scale);
        }
    }
    KChart::GridAttributes sizeGrid = plane->gridAttributes(Qt::Vertical);
    sizeGrid.setGridStepWidth(scale.step);
    sizeGrid.setGridSubStepWidth(scale.step / 2);
    plane->setGridAttributes(Qt::Vertical, sizeGrid);
    // The range ends at a tick with room above the highest point for its label,
    // which is drawn above the point and would otherwise be cut at the chart's
    // edge. Fitted to a range without a labelled peak up there, it ends at the highest point.
    const double top = scale.step > 0 ? std::ceil(double(maximum) * 1.1 / scale.step) * scale.step : double(maximum);
    // A maximum of 0 passes an empty range, leaving the plane to choose.
    plane->setVerticalRange(maximum == 0 ? QPair<qreal, qreal>() : QPair<qreal, qreal>(0.0, fit && !peakLabelNearTop(maximum) ? double(maximum) : top));
    // Laid out at once, so that the next paint and placeFloatingLegend translate with the new
    // range.
    static_cast<KChart::AbstractCoordinatePlane *>(plane)->layoutDiagrams();
}

quint64 ChartTab::visibleMaximumCost() const
{
    const auto [from, to] = zoom->visibleRange();
    const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
    quint64 maximum = 0;
    for (qsizetype i = 0; i < snapshots.size(); ++i) {
        const double time = snapshots.at(i)->time();
        // The snapshots just outside count too: the curve runs from them into view.
        const bool lastBefore = time < from && i + 1 < snapshots.size() && snapshots.at(i + 1)->time() >= from;
        const bool firstAfter = time > to && i > 0 && snapshots.at(i - 1)->time() <= to;
        if ((time >= from && time <= to) || lastBefore || firstAfter) {
            maximum = qMax(maximum, snapshots.at(i)->cost());
        }
    }
    return maximum;
}

bool ChartTab::peakLabelNearTop(quint64 maximum) const
{
    // A label above a point this high would reach beyond the top.
    const double high = 0.85 * double(maximum);
    const QModelIndex totalPeak = totalCostModel->peakSnapshotIndex();
    // The total's peak label counts only when its snapshot is in view and within 85% of the
    // maximum.
    if (totalPeak.isValid() && isInView(totalCostModel, totalPeak) && double(data->peak()->cost()) >= high) {
        return true;
    }
    const QMap<QModelIndex, const Massif::TreeLeafItem *> markers = detailedCostModel->peakMarkers();
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        if (!isInView(detailedCostModel, it.key())) {
            continue;
        }
        // The label stands on the top of its function's area in the stack.
        double height = 0.0;
        // Cost columns are the odd ones, one per dataset. The sum runs up to the marker's own
        // column, giving the top of its area in the stack; a marker at column 4 sums columns 1, 3
        // and 5.
        for (int column = 1; column <= it.key().column() + 1; column += 2) {
            height += detailedCostModel->index(it.key().row(), column).data().toDouble();
        }
        if (height >= high) {
            return true;
        }
    }
    return false;
}

bool ChartTab::isInView(const QAbstractItemModel *model, const QModelIndex &index) const
{
    if (!zoom || !zoom->isZoomed()) {
        return true;
    }
    // Each dataset fills two columns, and the time sits in the even one of its pair.
    const double time = model->index(index.row(), index.column() - index.column() % 2).data().toDouble();
    const auto [from, to] = zoom->visibleRange();
    return time >= from && time <= to;
}

void ChartTab::legendEntryClicked(int dataset)
{
    // The legend numbers datasets across both diagrams. Subtracting the detailed diagram's offset
    // gives the function, and each function fills two model columns.
    const int offset = int(legend->dataSetOffset(detailedDiagram));
    const int function = dataset - offset;
    if (function < 0 || function >= detailedCostModel->columnCount() / 2) {
        return;
    }
    // A second click on the same entry takes the emphasis away.
    detailedCostModel->setEmphasizedDataset(detailedCostModel->emphasizedDataset() == function ? -1 : function);
    detailedDiagram->update();
    legend->forceRebuild();
    chart->update();
}

void ChartTab::legendEntryDoubleClicked(int dataset)
{
    const int function = dataset - int(legend->dataSetOffset(detailedDiagram));
    const QMap<QModelIndex, const Massif::TreeLeafItem *> markers = detailedCostModel->peakMarkers();
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        // The function is found through its peak marker. A function without a marker is not
        // hidden.
        if (it.key().column() / 2 == function) {
            hideFunctionAction->setData(QVariant::fromValue(Massif::ModelItem(it.value(), nullptr)));
            slotHideFunction();
            return;
        }
    }
}

void ChartTab::showAllFunctions()
{
    // Bringing the functions back changes the columns, so the labels are rebuilt.
    detailedCostModel->showAllFunctions();
    refreshPeakMarkers();
    chart->update();
}
