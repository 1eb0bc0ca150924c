/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "memorychart.h"

#include "axisticks.h"
#include "bandplotter.h"
#include "chartoverlay.h"
#include "chartzoom.h"
#include "legendplacement.h"
#include "peaklabel.h"
#include "seriesoutline.h"

#include "detailedcostmodel.h"
#include "filedata.h"
#include "formatting.h"
#include "snapshotitem.h"
#include "totalcostmodel.h"
#include "treeleafitem.h"

#include <KChartAttributesModel>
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

#include <KColorScheme>
#include <KLocalizedString>

#include <QAbstractTextDocumentLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

namespace {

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

// @p from with @p share of @p to in it.
QColor mixed(const QColor &from, const QColor &to, qreal share)
{
    return QColor::fromRgbF(from.redF() + share * (to.redF() - from.redF()),
                            from.greenF() + share * (to.greenF() - from.greenF()),
                            from.blueF() + share * (to.blueF() - from.blueF()));
}

KChart::TextAttributes axisTextAttributes(KChart::TextAttributes attributes, const QPen &pen, qreal fontSize)
{
    attributes.setPen(pen);
    attributes.setFontSize(KChart::Measure(fontSize));
    return attributes;
}

} // namespace

MemoryChart::MemoryChart(Massif::FileData *data, QWidget *parent)
    : QWidget(parent)
    , m_data(data)
    , m_chart(new KChart::Chart(this))
    , m_header(new QLabel(this))
    , m_totalCostModel(new Massif::TotalCostModel(m_chart))
    , m_detailedCostModel(new Massif::DetailedCostModel(m_chart))
    , m_legend(new KChart::Legend(m_chart))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildChart();
}

MemoryChart::~MemoryChart() = default;

void MemoryChart::setStyle(const ChartStyle &style)
{
    if (style == m_style) {
        return;
    }
    m_style = style;
    applyLegendPlacement();
    applyLegendFont();
    m_legend->forceRebuild();
}

void MemoryChart::refresh()
{
    refreshHeader();
    // The chart keeps the texts it drew until the models announce a change;
    // the peak labels are set anew after that.
    m_totalCostModel->settingsChanged();
    m_detailedCostModel->settingsChanged();
    refreshPeakMarkers();
    m_legend->forceRebuild();
}

void MemoryChart::setTotalShown(bool shown)
{
    m_totalDiagram->setHidden(!shown);
    m_chart->update();
}

void MemoryChart::setDetailedShown(bool shown)
{
    m_detailedDiagram->setHidden(!shown);
    m_chart->update();
}

bool MemoryChart::isTotalShown() const
{
    return !m_totalDiagram->isHidden();
}

bool MemoryChart::isDetailedShown() const
{
    return !m_detailedDiagram->isHidden();
}

void MemoryChart::setExtraHeapShown(bool shown)
{
    if (shown == isExtraHeapShown()) {
        return;
    }
    m_totalCostModel->setExtraHeapShown(shown);
    // Stacked, the band starts where the total ends; alone, the total is drawn as before.
    m_totalDiagram->setType(shown ? KChart::Plotter::Stacked : KChart::Plotter::Normal);
    m_legend->forceRebuild();
    followTimeRange();
}

bool MemoryChart::isExtraHeapShown() const
{
    return m_totalCostModel->isExtraHeapShown();
}

void MemoryChart::setDatasetLimit(int limit)
{
    m_detailedCostModel->setDatasetLimit(limit);
    refreshPeakMarkers();
}

void MemoryChart::setKeepFullScale(bool keep)
{
    if (keep != m_keepFullScale) {
        m_keepFullScale = keep;
        followTimeRange();
    }
}

void MemoryChart::hideFunction(const Massif::TreeLeafItem *function)
{
    m_detailedCostModel->hideFunction(function);
    refreshPeakMarkers();
}

void MemoryChart::hideOtherFunctions(const Massif::TreeLeafItem *function)
{
    m_detailedCostModel->hideOtherFunctions(function);
    refreshPeakMarkers();
}

void MemoryChart::showAllFunctions()
{
    m_detailedCostModel->showAllFunctions();
    refreshPeakMarkers();
    m_chart->update();
}

void MemoryChart::setHighlights(const QModelIndex &total, const QModelIndex &detailed)
{
    m_totalCostModel->setHighlight(total);
    m_totalDiagram->setBand(total);
    m_detailedCostModel->setHighlight(detailed);
    m_detailedDiagram->setBand(detailed);
    m_chart->update();
}

void MemoryChart::buildZoom()
{
    m_overlay = new ChartOverlay(m_chart);
    m_zoom = new ChartZoom(m_chart, m_overlay, this);
    const QList<Massif::SnapshotItem *> snapshots = m_data->snapshots();
    // The plane's own fit starts the time axis at zero.
    m_zoom->setFullRange(snapshots.isEmpty() ? 0.0 : qMin(0.0, snapshots.constFirst()->time()), lastSnapshotTime());
    connect(m_zoom, &ChartZoom::rangeChanged, this, &MemoryChart::followTimeRange);
    followTimeRange();
}

void MemoryChart::followTimeRange()
{
    updateTimeTicks();
    updateSizeScale();
    refreshPeakMarkers();
    m_totalDiagram->relayout();
    m_detailedDiagram->relayout();
    m_chart->update();
    Q_EMIT timeRangeChanged();
}

void MemoryChart::refreshHeader()
{
    const QString command = m_data->command();
    const QString program = programName();

    // The command comes from the file and may hold any characters ("./prog <in.txt"):
    // it is escaped before it goes into markup, so that it shows as it was run.
    QString peakText;
    if (const Massif::SnapshotItem *peak = m_data->peak()) {
        peakText = i18n("Peak of %1 at snapshot #%2", Massif::formatCost(peak->cost()), peak->number());
    }
    m_header->setText(QStringLiteral("<b>%1</b><br /><i>%2</i>").arg(i18n("Memory consumption of %1", program).toHtmlEscaped(), peakText.toHtmlEscaped()));
    m_header->setToolTip(Qt::convertFromPlainText(i18n("Command: %1\nValgrind Options: %2", command, m_data->description()), Qt::WhiteSpaceNormal));
}

void MemoryChart::refreshPeakMarkers()
{
    {
        // Each label set would have KChart go over the whole model again, a
        // millisecond a label for a large file: the chart is redrawn once, after.
        const QSignalBlocker totalSignals(m_totalDiagram->attributesModel());
        const QSignalBlocker detailedSignals(m_detailedDiagram->attributesModel());
        clearPeakMarkers();

        if (const Massif::SnapshotItem *peak = m_data->peak()) {
            const QModelIndex peakIndex = m_totalCostModel->peakSnapshotIndex();
            if (peakIndex.isValid()) {
                labelPeakPoint(m_totalDiagram, peakIndex, peak->cost());
            }
        }

        const QMap<QModelIndex, const Massif::TreeLeafItem *> markers = m_detailedCostModel->peakMarkers();
        for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
            labelPeakPoint(m_detailedDiagram, it.key(), it.value()->cost());
        }
    }
    m_chart->update();
    Q_EMIT peakMarkersRefreshed();
}

void MemoryChart::clearPeakMarkers()
{
    // Hiding functions and changing the stack count move datasets to other
    // columns; a label left on a cell would mark a point that is no peak.
    m_detailedDiagram->clearLabels();
}

void MemoryChart::labelPeakPoint(BandPlotter *diagram, const QModelIndex &index, quint64 cost)
{
    PeakLabel label;
    label.text = Massif::formatCost(cost);
    label.outline = seriesOutline(diagram->model()->data(index, KChart::DatasetBrushRole).value<QBrush>().color(), backgroundColour());
    label.ink = textColour();
    label.background = backgroundColour();
    // A label whose point is zoomed out of view would hang at the plane's edge.
    label.visible = isInView(diagram->model(), index);
    const auto [shownFrom, shownTo] = m_zoom ? m_zoom->visibleRange() : std::pair(0.0, lastSnapshotTime());
    label.opensLeft = diagram->model()->data(index).toDouble() > (shownFrom + shownTo) / 2;
    // The stack of functions often tops out at the total's peak: one line
    // higher, the total's label does not cover the top function's.
    label.raised = diagram == m_totalDiagram;
    diagram->setLabel(index, peakLabelAttributes(diagram->dataValueAttributes(index), label));
}

quint64 MemoryChart::drawnHeight(const Massif::SnapshotItem *snapshot) const
{
    return snapshot->cost() + (isExtraHeapShown() ? snapshot->memHeapExtra() : 0);
}

quint64 MemoryChart::maximumCost() const
{
    quint64 maximum = 0;
    const QList<Massif::SnapshotItem *> snapshots = m_data->snapshots();
    for (const Massif::SnapshotItem *snapshot : snapshots) {
        maximum = qMax(maximum, drawnHeight(snapshot));
    }
    return maximum;
}

QList<QRectF> MemoryChart::peakLabelAreas() const
{
    // With a margin: a legend flush against a label still hides its frame.
    QList<QRectF> areas = m_totalDiagram->labelAreas() + m_detailedDiagram->labelAreas();
    for (QRectF &area : areas) {
        area.adjust(-4, -4, 4, 6);
    }
    return areas;
}

void MemoryChart::placeFloatingLegend()
{
    if (m_legend->position() != KChart::Position::Floating) {
        return;
    }
    const auto *plane = static_cast<const KChart::CartesianCoordinatePlane *>(m_chart->coordinatePlane());
    const QRectF area = QRectF(plane->geometry()).adjusted(6, 6, -6, -6);
    const QSizeF size = m_legend->sizeHint();
    if (area.width() < size.width() || area.height() < size.height()) {
        return;
    }

    // The snapshots' points on the plane: the top of what is drawn, which every function lies under.
    QList<QPointF> curve;
    const QList<Massif::SnapshotItem *> snapshots = m_data->snapshots();
    curve.reserve(snapshots.size());
    for (const Massif::SnapshotItem *snapshot : snapshots) {
        curve.append(plane->translate(QPointF(snapshot->time(), double(drawnHeight(snapshot)))));
    }
    const KChart::Position best = Massif::bestLegendCorner(area, size, Massif::legendCorners(m_style.legendAlignment), curve, peakLabelAreas());

    const KChart::RelativePosition current = m_legend->floatingPosition();
    if (current.referenceArea() == plane && current.referencePosition() == best) {
        return;
    }
    KChart::RelativePosition position;
    position.setReferenceArea(m_chart->coordinatePlane());
    position.setReferencePosition(best);
    const bool west = best == KChart::Position::NorthWest || best == KChart::Position::SouthWest;
    const bool north = best == KChart::Position::NorthWest || best == KChart::Position::NorthEast;
    position.setAlignment((west ? Qt::AlignLeft : Qt::AlignRight) | (north ? Qt::AlignTop : Qt::AlignBottom));
    position.setHorizontalPadding(KChart::Measure(west ? 6 : -6, KChartEnums::MeasureCalculationModeAbsolute));
    position.setVerticalPadding(KChart::Measure(north ? 6 : -6, KChartEnums::MeasureCalculationModeAbsolute));
    m_legend->setFloatingPosition(position);
    m_chart->reLayoutFloatingLegends();
}

double MemoryChart::lastSnapshotTime() const
{
    const QList<Massif::SnapshotItem *> snapshots = m_data->snapshots();
    return snapshots.isEmpty() ? 0.0 : snapshots.constLast()->time();
}

void MemoryChart::applyLegendPlacement()
{
    const KChart::Position position = Massif::legendPosition(m_style.legendPosition);
    m_legend->setPosition(position);
    m_legend->setAlignment(Massif::legendAlignment(m_style.legendAlignment, position));
}

void MemoryChart::applyLegendFont()
{
    KChart::TextAttributes attributes = m_legend->textAttributes();
    attributes.setAutoShrink(true);
    attributes.setFontSize(KChart::Measure(m_style.legendFontSize));
    QFont font = attributes.font();
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    attributes.setFont(font);
    m_legend->setTextAttributes(attributes);
}

void MemoryChart::updateTimeTicks()
{
    // The plane starts its ticks where the time shown starts, which after a
    // drag is anywhere: zoomed, the ticks go to round times instead.
    QMap<qreal, QString> ticks;
    if (m_zoom->isZoomed()) {
        const auto [from, to] = m_zoom->visibleRange();
        const double rough = (to - from) / 8;
        const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
        double step = magnitude;
        for (const double multiple : {1.0, 2.0, 5.0, 10.0}) {
            step = multiple * magnitude;
            if (step >= rough) {
                break;
            }
        }
        for (double tick = std::ceil(from / step) * step; tick <= to; tick += step) {
            ticks.insert(tick, timeTickLabel(tick));
        }
    }
    const auto axes = m_totalDiagram->axes();
    for (KChart::CartesianAxis *axis : axes) {
        if (dynamic_cast<TimeAxis *>(axis)) {
            axis->setAnnotations(ticks);
        }
    }
}

void MemoryChart::updateSizeScale()
{
    auto *plane = static_cast<KChart::CartesianCoordinatePlane *>(m_chart->coordinatePlane());
    const bool fit = m_zoom->isZoomed() && !m_keepFullScale;
    const quint64 maximum = fit ? visibleMaximumCost() : maximumCost();
    const SizeScale scale = SizeScale::forMaximum(maximum);
    const auto axes = m_totalDiagram->axes();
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
    plane->setVerticalRange(maximum == 0 ? QPair<qreal, qreal>() : QPair<qreal, qreal>(0.0, fit && !peakLabelNearTop(maximum) ? double(maximum) : top));
    static_cast<KChart::AbstractCoordinatePlane *>(plane)->layoutDiagrams();
}

quint64 MemoryChart::visibleMaximumCost() const
{
    const auto [from, to] = m_zoom->visibleRange();
    const QList<Massif::SnapshotItem *> snapshots = m_data->snapshots();
    quint64 maximum = 0;
    for (qsizetype i = 0; i < snapshots.size(); ++i) {
        const double time = snapshots.at(i)->time();
        // The snapshots just outside count too: the curve runs from them into view.
        const bool lastBefore = time < from && i + 1 < snapshots.size() && snapshots.at(i + 1)->time() >= from;
        const bool firstAfter = time > to && i > 0 && snapshots.at(i - 1)->time() <= to;
        if ((time >= from && time <= to) || lastBefore || firstAfter) {
            maximum = qMax(maximum, drawnHeight(snapshots.at(i)));
        }
    }
    return maximum;
}

bool MemoryChart::peakLabelNearTop(quint64 maximum) const
{
    // A label above a point this high would reach beyond the top.
    const double high = 0.85 * double(maximum);
    const QModelIndex totalPeak = m_totalCostModel->peakSnapshotIndex();
    if (totalPeak.isValid() && isInView(m_totalCostModel, totalPeak) && double(m_data->peak()->cost()) >= high) {
        return true;
    }
    const QMap<QModelIndex, const Massif::TreeLeafItem *> markers = m_detailedCostModel->peakMarkers();
    for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
        if (!isInView(m_detailedCostModel, it.key())) {
            continue;
        }
        // The label stands on the top of its function's area in the stack.
        double height = 0.0;
        for (int column = 1; column <= it.key().column() + 1; column += 2) {
            height += m_detailedCostModel->index(it.key().row(), column).data().toDouble();
        }
        if (height >= high) {
            return true;
        }
    }
    return false;
}

bool MemoryChart::isInView(const QAbstractItemModel *model, const QModelIndex &index) const
{
    if (!m_zoom || !m_zoom->isZoomed()) {
        return true;
    }
    const double time = model->index(index.row(), index.column() - index.column() % 2).data().toDouble();
    const auto [from, to] = m_zoom->visibleRange();
    return time >= from && time <= to;
}

void MemoryChart::paint(QPainter *painter, const QRect &target)
{
    // The header as the label shows it: centred, in the label's font and colour.
    QTextDocument headerText;
    headerText.setDefaultFont(m_header->font());
    headerText.setDocumentMargin(2);
    headerText.setHtml(QStringLiteral("<div align=\"center\">%1</div>").arg(m_header->text()));
    headerText.setTextWidth(target.width());
    const int headerHeight = qMin(qCeil(headerText.size().height()), target.height());

    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = m_header->palette();
    context.palette.setColor(QPalette::Text, m_paperColours ? textColour() : m_header->palette().color(QPalette::WindowText));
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
    const QSize limit = m_chart->maximumSize();
    m_chart->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_chart->paint(painter, chartArea);
    m_chart->setMaximumSize(limit);
    painter->restore();
}

void MemoryChart::buildChart()
{
    layout()->addWidget(m_header);
    layout()->addWidget(m_chart);
    m_chart->setGlobalLeadingRight(10);
    m_chart->setGlobalLeadingLeft(10);
    m_chart->setGlobalLeadingTop(20);
    m_chart->setContextMenuPolicy(Qt::CustomContextMenu);

    applyLegendPlacement();
    m_legend->setTitleText(QString());
    m_legend->setSortOrder(Qt::DescendingOrder);
    m_chart->addLegend(m_legend);
    applyLegendFont();
    m_legend->setTextAlignment(Qt::AlignLeft);
    m_legend->hide();

    m_header->setAlignment(Qt::AlignCenter);
    m_header->setTextFormat(Qt::RichText);
    refreshHeader();

    buildAxes();
}

void MemoryChart::setPaperColours(bool paper)
{
    if (paper == m_paperColours) {
        return;
    }
    m_paperColours = paper;
    applyColours();
    refreshPeakMarkers();
    m_chart->update();
}

QColor MemoryChart::textColour() const
{
    return m_paperColours ? QColor(Qt::black) : KColorScheme(QPalette::Active, KColorScheme::Window).foreground().color();
}

QColor MemoryChart::backgroundColour() const
{
    return m_paperColours ? QColor(Qt::white) : KColorScheme(QPalette::Active, KColorScheme::Window).background().color();
}

void MemoryChart::applyColours()
{
    const QColor text = textColour();
    const QColor background = backgroundColour();
    const QPen foreground(text);
    for (BandPlotter *diagram : {m_totalDiagram, m_detailedDiagram}) {
        if (diagram) {
            diagram->setOutlineBackground(background);
        }
    }

    QColor legendBackground =
        m_paperColours ? QColor(0xf0, 0xf0, 0xf0) : KColorScheme(QPalette::Active, KColorScheme::Window).background(KColorScheme::AlternateBackground).color();
    legendBackground.setAlpha(200);
    KChart::BackgroundAttributes legendBackgroundAttributes = m_legend->backgroundAttributes();
    legendBackgroundAttributes.setBrush(QBrush(legendBackground, Qt::SolidPattern));
    legendBackgroundAttributes.setVisible(true);
    m_legend->setBackgroundAttributes(legendBackgroundAttributes);
    KChart::TextAttributes legendText = m_legend->textAttributes();
    legendText.setPen(foreground);
    m_legend->setTextAttributes(legendText);

    const auto axes = m_totalDiagram->axes();
    for (KChart::CartesianAxis *axis : axes) {
        axis->setTextAttributes(axisTextAttributes(axis->textAttributes(), foreground, 10));
        axis->setTitleTextAttributes(axisTextAttributes(axis->titleTextAttributes(), foreground, 12));
    }

    // Lines between the background and the text, faint enough to read the curves across.
    auto *plane = static_cast<KChart::CartesianCoordinatePlane *>(m_chart->coordinatePlane());
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        KChart::GridAttributes grid = plane->gridAttributes(orientation);
        grid.setGridPen(QPen(mixed(background, text, 0.3), 0));
        grid.setSubGridPen(QPen(mixed(background, text, 0.15), 0));
        grid.setZeroLinePen(QPen(mixed(background, text, 0.5), 0));
        plane->setGridAttributes(orientation, grid);
    }
}

void MemoryChart::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Another colour scheme: the chart's own colours follow it.
    if (event->type() == QEvent::PaletteChange && m_detailedDiagram) {
        applyColours();
        refreshPeakMarkers();
        m_chart->update();
    }
}

void MemoryChart::buildAxes()
{
    // The total model's cells are its snapshots, each the point a segment rises to.
    m_totalDiagram = new BandPlotter(BandPlotter::SegmentCell::End, this);
    m_totalDiagram->setAntiAliasing(true);

    auto *timeAxis = new TimeAxis(m_totalDiagram);
    timeAxis->setTitleText(i18n("time in %1", m_data->timeUnit()));
    timeAxis->setPosition(KChart::CartesianAxis::Bottom);
    m_totalDiagram->addAxis(timeAxis);

    auto *sizeAxis = new SizeAxis(m_totalDiagram);
    sizeAxis->setTitleText(Massif::TotalCostModel::sizeAxisTitle(Massif::TotalCostModel::content(m_data)));
    sizeAxis->setPosition(KChart::CartesianAxis::Right);
    m_totalDiagram->addAxis(sizeAxis);
    const SizeScale scale = SizeScale::forMaximum(maximumCost());
    sizeAxis->setScale(scale);

    m_totalCostModel->setFileData(m_data);
    m_totalDiagram->setModel(m_totalCostModel);
    auto *plane = static_cast<KChart::CartesianCoordinatePlane *>(m_chart->coordinatePlane());
    plane->addDiagram(m_totalDiagram);
    KChart::GridAttributes grid = plane->gridAttributes(Qt::Horizontal);
    grid.setAdjustBoundsToGrid(false, false);
    plane->setGridAttributes(Qt::Horizontal, grid);
    if (scale.step > 0) {
        KChart::GridAttributes sizeGrid = plane->gridAttributes(Qt::Vertical);
        sizeGrid.setGridStepWidth(scale.step);
        sizeGrid.setGridSubStepWidth(scale.step / 2);
        plane->setGridAttributes(Qt::Vertical, sizeGrid);
    }
    m_legend->addDiagram(m_totalDiagram);
    applyColours();

    // Parentless until the plane takes it: the plane hands its diagrams to the chart.
    // The detailed model's cells are named as clicks report them: by the segment's start.
    m_detailedDiagram = new BandPlotter(BandPlotter::SegmentCell::Start);
    // The total's band and labels would hide behind the functions stacked over it.
    m_totalDiagram->setCoveredBy(m_detailedDiagram);
    m_detailedDiagram->setAntiAliasing(true);
    m_detailedDiagram->setOutlineBackground(backgroundColour());
    m_detailedDiagram->setType(KChart::Plotter::Stacked);
    m_detailedCostModel->setFileData(m_data);
    m_detailedDiagram->setModel(m_detailedCostModel);
    // The peaks are labelled once the zoom knows the range shown.

    plane->addDiagram(m_detailedDiagram);
    m_legend->addDiagram(m_detailedDiagram);
    m_legend->show();

    // Each drawing, on screen or for an export, finds the legend its place once
    // the plane is laid out and before the legend is drawn.
    const auto place = [this] {
        outlineLegendMarkers(m_legend, backgroundColour());
        placeFloatingLegend();
    };
    m_totalDiagram->setAfterPaint(place);
    m_detailedDiagram->setAfterPaint(place);

    buildZoom();
}

QString MemoryChart::programName() const
{
    const QStringList words = m_data->command().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}
