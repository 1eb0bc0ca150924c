/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MEMORYCHART_H
#define MEMORYCHART_H

#include "chartstyle.h"

#include <QList>
#include <QWidget>

class BandPlotter;
class ChartOverlay;
class ChartZoom;
class QLabel;
class QAbstractItemModel;
class QModelIndex;
class QPainter;
class QRect;
class QRectF;

namespace KChart {
class Chart;
class Legend;
} // namespace KChart

namespace Massif {
class DetailedCostModel;
class FileData;
class SnapshotItem;
class TotalCostModel;
class TreeLeafItem;
} // namespace Massif

/**
 * The memory chart of a parsed file: the total heap cost of every snapshot
 * as a filled curve and, stacked on the same plane, the most expensive
 * functions over the detailed snapshots, with a header, a legend, axes that
 * follow the time range in view, and peak labels. It has no menus and reads
 * no settings: what a window adds to it, its tab does.
 */
class MemoryChart : public QWidget
{
    Q_OBJECT
public:
    explicit MemoryChart(Massif::FileData *data, QWidget *parent = nullptr);
    ~MemoryChart() override;

    void setStyle(const ChartStyle &style);
    ChartStyle style() const
    {
        return m_style;
    }

    /// Draws again what the formatting settings shape: header, labels, legend.
    void refresh();

    /// Draws header and chart into @p target of @p painter, at any size.
    void paint(QPainter *painter, const QRect &target);

    /**
     * Black on white, whatever the colour scheme, as a chart is read on paper
     * and in web pages; otherwise in the scheme's colours, as on screen.
     */
    void setPaperColours(bool paper);
    bool hasPaperColours() const
    {
        return m_paperColours;
    }
    /// What the chart stands on, in the colours it draws with now.
    QColor backgroundColour() const;

    /// The program the file profiled: the first word of its command.
    QString programName() const;

    void setTotalShown(bool shown);
    void setDetailedShown(bool shown);
    bool isTotalShown() const;
    bool isDetailedShown() const;

    /// Draws the extra heap, the allocator's overhead, as a band above the total; the size axis grows to fit it.
    void setExtraHeapShown(bool shown);
    bool isExtraHeapShown() const;

    /// How many functions are stacked at most.
    void setDatasetLimit(int limit);

    /// While zoomed, whether the size axis keeps the whole run's scale.
    void setKeepFullScale(bool keep);

    void hideFunction(const Massif::TreeLeafItem *function);
    void hideOtherFunctions(const Massif::TreeLeafItem *function);
    void showAllFunctions();
    /// Sets the peak labels anew, as after a change of the functions stacked.
    void refreshPeakMarkers();

    /// Marks one snapshot's segment of the total, or one function's, or none.
    void setHighlights(const QModelIndex &total, const QModelIndex &detailed);

    KChart::Chart *chart() const
    {
        return m_chart;
    }
    KChart::Legend *legend() const
    {
        return m_legend;
    }
    QLabel *header() const
    {
        return m_header;
    }
    BandPlotter *totalDiagram() const
    {
        return m_totalDiagram;
    }
    BandPlotter *detailedDiagram() const
    {
        return m_detailedDiagram;
    }
    Massif::TotalCostModel *totalCostModel() const
    {
        return m_totalCostModel;
    }
    Massif::DetailedCostModel *detailedCostModel() const
    {
        return m_detailedCostModel;
    }
    ChartZoom *zoom() const
    {
        return m_zoom;
    }
    ChartOverlay *overlay() const
    {
        return m_overlay;
    }

protected:
    void changeEvent(QEvent *event) override;

Q_SIGNALS:
    /// The time range in view changed and the chart has followed it.
    void timeRangeChanged();
    /// The peak labels were set anew; the functions stacked may have changed.
    void peakMarkersRefreshed();

private:
    void buildChart();
    void buildAxes();
    void buildZoom();
    void refreshHeader();
    void clearPeakMarkers();
    void labelPeakPoint(BandPlotter *diagram, const QModelIndex &index, quint64 cost);
    double lastSnapshotTime() const;
    QList<QRectF> peakLabelAreas() const;
    void placeFloatingLegend();
    /// How high a snapshot reaches on the chart: its cost, and the extra heap while that is shown.
    quint64 drawnHeight(const Massif::SnapshotItem *snapshot) const;
    quint64 maximumCost() const;
    quint64 visibleMaximumCost() const;
    bool isInView(const QAbstractItemModel *model, const QModelIndex &index) const;
    /// Whether a peak label in the time shown stands on a point near @p maximum.
    bool peakLabelNearTop(quint64 maximum) const;
    void followTimeRange();
    void updateSizeScale();
    void updateTimeTicks();
    void applyLegendPlacement();
    void applyLegendFont();
    /// Text, legend, grid and series outlines in the colours of the current scheme, or on paper.
    void applyColours();
    QColor textColour() const;

    Massif::FileData *const m_data;
    KChart::Chart *m_chart;
    QLabel *m_header;
    Massif::TotalCostModel *m_totalCostModel;
    Massif::DetailedCostModel *m_detailedCostModel;
    KChart::Legend *m_legend;
    BandPlotter *m_totalDiagram = nullptr;
    BandPlotter *m_detailedDiagram = nullptr;
    ChartOverlay *m_overlay = nullptr;
    ChartZoom *m_zoom = nullptr;
    ChartStyle m_style;
    bool m_keepFullScale = false;
    bool m_paperColours = false;
};

#endif
