/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "comparisonchart.h"

#include "axisticks.h"
#include "filedata.h"
#include "snapshotitem.h"
#include "totalcostmodel.h"

#include <KChartCartesianAxis>
#include <KChartCartesianCoordinatePlane>
#include <KChartChart>
#include <KChartGridAttributes>
#include <KChartLegend>
#include <KChartPlotter>
#include <KChartTextAttributes>
#include <KLocalizedString>

#include <QCheckBox>
#include <QEvent>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>

using namespace Massif;

namespace {

// The size axis of the memory chart: round ticks, all in the unit of the highest.
class CostAxis : public KChart::CartesianAxis
{
public:
    // Only the size axis keeps a scale; it starts empty, and rebuild() gives it the scale of the
    // current maximum before the chart draws again.
    explicit CostAxis(KChart::AbstractCartesianDiagram *diagram) : KChart::CartesianAxis(diagram)
    {
    }

    void setScale(const SizeScale &scale)
    {
        m_scale = scale;
    }

    // KChart passes each tick as text. tickValue() reads it back into a number, and only a tick
    // that reads as a number of zero or more is relabelled in the scale's unit. Any other tick,
    // such as a negative one, keeps the text KChart wrote.
    const QString customizedLabel(const QString &label) const override
    {
        double value = 0.0;
        return tickValue(label, &value) && value >= 0 ? m_scale.label(value) : label;
    }

private:
    SizeScale m_scale;
};

// The time axis: each tick that reads as a number is relabelled by timeTickLabel(); ticks that do
// not read as numbers pass through unchanged.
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

} // namespace

// The checkbox, chart and model are children of the widget, so Qt deletes them with it. The model
// holds four columns: time and cost of the baseline, then time and cost of the current side.
ComparisonChart::ComparisonChart(QWidget *parent)
    : QWidget(parent)
    , m_normalize(new QCheckBox(i18nc("@option:check", "Time as share of each run"), this))
    , m_chart(new KChart::Chart(this))
    , m_model(new QStandardItemModel(this))
{
    m_normalize->setObjectName(QStringLiteral("normalizeTime"));
    // Toggling rebuilds the whole model, because every time column switches between raw times and
    // percentages of its run.
    connect(m_normalize, &QCheckBox::toggled, this, &ComparisonChart::rebuild);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_normalize);
    layout->addWidget(m_chart, 1);

    // The plotter reads each pair of model columns as one dataset of x and y values, so dataset 0
    // is the baseline and dataset 1 is the current side.
    m_plotter = new KChart::Plotter(m_chart);
    m_plotter->setAntiAliasing(true);
    m_plotter->setModel(m_model);
    m_timeAxis = new TimeAxis(m_plotter);
    m_timeAxis->setPosition(KChart::CartesianAxis::Bottom);
    m_plotter->addAxis(m_timeAxis);
    m_costAxis = new CostAxis(m_plotter);
    m_costAxis->setPosition(KChart::CartesianAxis::Left);
    m_plotter->addAxis(m_costAxis);
    // The cast assumes the chart's default plane is cartesian. replaceDiagram() puts the plotter
    // in place of the diagram the plane started with.
    auto *plane = static_cast<KChart::CartesianCoordinatePlane *>(m_chart->coordinatePlane());
    plane->replaceDiagram(m_plotter);

    m_legend = new KChart::Legend(m_plotter, m_chart);
    m_legend->setPosition(KChart::Position::North);
    m_legend->setOrientation(Qt::Horizontal);
    m_legend->setTitleText(QString());
    m_chart->addLegend(m_legend);
    // This must come after the legend is created, because applyTextColor() also sets the legend's
    // text.
    applyTextColor();
}

ComparisonChart::~ComparisonChart() = default;

void ComparisonChart::changeEvent(QEvent *event)
{
    // The base class handles the event first. Only a palette change needs new pens, and rebuild()
    // is what picks up the new baseline pen.
    QWidget::changeEvent(event);
    // A new colour scheme: KChart draws its text and the baseline in the colours it was given.
    if (event->type() == QEvent::PaletteChange) {
        applyTextColor();
        rebuild();
    }
}

void ComparisonChart::applyTextColor()
{
    // Axis labels, axis titles and the legend all take this one pen, so they follow the colour
    // scheme's window text colour.
    const QPen text(palette().color(QPalette::WindowText));
    for (KChart::CartesianAxis *axis : {m_timeAxis, m_costAxis}) {
        // Sizes given with the pen, as the memory chart's: attributes set
        // without them would draw the title at the size of a heading.
        KChart::TextAttributes labels = axis->textAttributes();
        labels.setPen(text);
        labels.setFontSize(KChart::Measure(10));
        axis->setTextAttributes(labels);
        KChart::TextAttributes title = axis->titleTextAttributes();
        title.setPen(text);
        title.setFontSize(KChart::Measure(12));
        axis->setTitleTextAttributes(title);
    }
    // The legend keeps its own font size; only its pen changes.
    KChart::TextAttributes legend = m_legend->textAttributes();
    legend.setPen(text);
    m_legend->setTextAttributes(legend);
}

bool ComparisonChart::isNormalized() const
{
    return m_normalize->isChecked();
}

void ComparisonChart::setNormalized(bool normalized)
{
    m_normalize->setChecked(normalized);
}

// The files are stored as plain pointers without ownership. The names only feed the legend.
void ComparisonChart::setFiles(const FileData *baseline, const FileData *current, const QString &baselineName, const QString &currentName)
{
    m_baseline = baseline;
    m_current = current;
    m_baselineName = baselineName;
    m_currentName = currentName;
    // Instructions against bytes on one axis would mean nothing: only shares of each run compare.
    const bool unlikeUnits = baseline && current && baseline->timeUnit() != current->timeUnit();
    m_normalize->setEnabled(!unlikeUnits);
    m_normalize->setToolTip(unlikeUnits ? i18nc("@info:tooltip %1 and %2 time units",
                                                "The runs count time in different units (%1 and %2), so their times compare only as shares of each run",
                                                baseline->timeUnit(),
                                                current->timeUnit())
                                        : i18nc("@info:tooltip", "Show the time of both runs from 0 to 100% of their length, for runs of different lengths"));
    // Checking the box emits toggled(), which already rebuilds, so returning here avoids a second
    // rebuild. If the box was already checked, no signal fires, so rebuild() below runs instead.
    // While it stays disabled, the user cannot uncheck it.
    if (unlikeUnits && !m_normalize->isChecked()) {
        m_normalize->setChecked(true); // rebuilds
        return;
    }
    rebuild();
}

void ComparisonChart::rebuild()
{
    // Every call clears and refills the model, so the chart reflects whatever files are set at
    // that moment.
    const bool normalized = isNormalized();
    const QList<SnapshotItem *> sides[2] = {m_baseline ? m_baseline->snapshots() : QList<SnapshotItem *>(),
                                            m_current ? m_current->snapshots() : QList<SnapshotItem *>()};
    m_model->clear();
    m_model->setColumnCount(4);
    // The model has as many rows as the longer run has snapshots. A missing file gives an empty
    // list and adds no points.
    m_model->setRowCount(int(std::max(sides[0].size(), sides[1].size())));
    for (int side = 0; side < 2; ++side) {
        const QList<SnapshotItem *> &snapshots = sides[side];
        // The length is the time of the side's last snapshot. Normalised times scale against it.
        // Example: with a length of 2000, a snapshot at time 500 becomes 25.0. A length of zero
        // puts every point at 0.
        const double length = snapshots.isEmpty() ? 0.0 : snapshots.constLast()->time();
        for (int i = 0; i < snapshots.size(); ++i) {
            const SnapshotItem *snapshot = snapshots.at(i);
            const double time = normalized ? (length > 0 ? snapshot->time() * 100.0 / length : 0.0) : snapshot->time();
            m_model->setData(m_model->index(i, side * 2), time);
            m_model->setData(m_model->index(i, side * 2 + 1), double(snapshot->cost()));
        }
        // The shorter run's missing points repeat its last one, so that its curve just ends there.
        for (qsizetype i = snapshots.size(); !snapshots.isEmpty() && i < m_model->rowCount(); ++i) {
            m_model->setData(m_model->index(int(i), side * 2), m_model->index(int(snapshots.size() - 1), side * 2).data());
            m_model->setData(m_model->index(int(i), side * 2 + 1), m_model->index(int(snapshots.size() - 1), side * 2 + 1).data());
        }
    }
    // The legend names a dataset by the header of its first column.
    const QString names[2] = {i18nc("@label chart legend, %1 file name", "Baseline: %1", m_baselineName),
                              i18nc("@label chart legend, %1 file name", "Current: %1", m_currentName)};
    // Both columns of a pair get the same header, so whichever one the legend reads gives the
    // file's name.
    for (int side = 0; side < 2; ++side) {
        m_model->setHeaderData(side * 2, Qt::Horizontal, names[side]);
        m_model->setHeaderData(side * 2 + 1, Qt::Horizontal, names[side]);
    }

    // Drawn on the window's background, as the axes are.
    QPen baselinePen(palette().color(QPalette::WindowText));
    // The baseline is a dashed line in the text colour. The current side is solid red, which stays
    // readable on both light and dark backgrounds.
    baselinePen.setWidthF(2);
    baselinePen.setStyle(Qt::DashLine);
    QPen currentPen(QColor(220, 60, 40));
    currentPen.setWidthF(2);
    m_plotter->setPen(0, baselinePen);
    m_plotter->setPen(1, currentPen);
    // The brush sets the colour of each dataset's marker in the legend.
    m_plotter->setBrush(0, baselinePen.color());
    m_plotter->setBrush(1, currentPen.color());

    // Ticks at round sizes up to a tick above the highest point.
    quint64 maximum = 0;
    // The maximum is taken over the snapshots of both runs, so both curves fit under one size
    // axis.
    for (const QList<SnapshotItem *> &snapshots : sides) {
        for (const SnapshotItem *snapshot : snapshots) {
            maximum = qMax(maximum, snapshot->cost());
        }
    }
    const SizeScale scale = SizeScale::forMaximum(maximum);
    static_cast<CostAxis *>(m_costAxis)->setScale(scale);
    auto *plane = static_cast<KChart::CartesianCoordinatePlane *>(m_chart->coordinatePlane());
    KChart::GridAttributes sizeGrid = plane->gridAttributes(Qt::Vertical);
    sizeGrid.setGridStepWidth(scale.step);
    sizeGrid.setGridSubStepWidth(scale.step / 2);
    plane->setGridAttributes(Qt::Vertical, sizeGrid);
    // The top of the range rounds up to the next whole step. Example: a maximum of 1300 with a
    // step of 500 gives ceil(2.6) = 3, so the range is 0 to 1500. A step of zero gives an empty
    // pair and avoids dividing by zero.
    plane->setVerticalRange(scale.step > 0 ? QPair<qreal, qreal>(0.0, std::ceil(double(maximum) / scale.step) * scale.step) : QPair<qreal, qreal>());

    // Stacks or pages in either run make the axis more than heap.
    const auto content = [](const FileData *data) {
        // A missing file counts as heap only, so it never widens the axis title.
        return data ? TotalCostModel::content(data) : TotalCostModel::Content::Heap;
    };
    // The current side's content wins whenever it is more than heap. Otherwise the baseline's
    // content decides. Example: if the baseline has stacks and the current side is heap only, the
    // title comes from the baseline's content.
    const TotalCostModel::Content measured = content(m_current) != TotalCostModel::Content::Heap ? content(m_current) : content(m_baseline);
    m_costAxis->setTitleText(TotalCostModel::sizeAxisTitle(measured));

    // The unit is the current file's unit, then the baseline's, then empty. When the units differ,
    // the chart is already normalised and no unit is shown.
    const QString unit = m_current ? m_current->timeUnit() : (m_baseline ? m_baseline->timeUnit() : QString());
    m_timeAxis->setTitleText(normalized ? i18nc("@title:axis", "time in percent of each run") : i18nc("@title:axis", "time in %1", unit));
    m_chart->update();
}
