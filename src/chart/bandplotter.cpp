/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "bandplotter.h"
#include "seriesoutline.h"

#include <KChartBackgroundAttributes>
#include <KChartCartesianCoordinatePlane>
#include <KChartDataValueAttributes>
#include <KChartFrameAttributes>
#include <KChartLineAttributes>
#include <KChartMarkerAttributes>
#include <KChartPaintContext>
#include <KChartRelativePosition>
#include <KChartTextAttributes>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <limits>

namespace {

constexpr qreal MinimumBandWidth = 6.0;
// The size the labels' 12-point measure comes out at on a chart of usual size.
constexpr int LabelPixelSize = 11;

// Copies the given font at a fixed pixel size; labelRect and paintLabels both call this on font(),
// so each label is measured in the font it is drawn in.
QFont labelFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(LabelPixelSize);
    return font;
}

/// The part of the segment between @p from and @p to at @p x, 0 to 1.
double share(double from, double to, double x)
{
    // Gives the fraction of the way from from to to at x: from 10, to 30 and x 15 give 0.25. A
    // zero-length segment gives 0 and does not divide by zero.
    return to == from ? 0.0 : (x - from) / (to - from);
}

} // namespace

BandPlotter::BandPlotter(SegmentCell segmentCell, QWidget *parent) : KChart::Plotter(parent), m_segmentCell(segmentCell)
{
}

std::pair<qsizetype, qsizetype> BandPlotter::segmentOfCell(qsizetype row) const
{
    // Under End, row 5 maps to the segment from row 4 to row 5; under Start, it maps to the
    // segment from row 5 to row 6. At the first or last row one end falls outside the rows, and
    // paintBand clamps it.
    return m_segmentCell == SegmentCell::End ? std::pair(row - 1, row) : std::pair(row, row + 1);
}

void BandPlotter::setBand(const QModelIndex &index)
{
    m_bandRow = index.isValid() ? index.row() : -1;
    // Rounds the column down to the even x column of its pair, so either cell of a dataset selects
    // it: column 5 becomes 4. This matches the x columns kept in Geometry::columns, which
    // paintBand searches.
    m_bandColumn = index.isValid() ? index.column() - index.column() % 2 : -1;
}

void BandPlotter::setAfterPaint(const std::function<void()> &callback)
{
    // Called only at the end of paint, by the plotter that draws last.
    m_afterPaint = callback;
}

void BandPlotter::setCoveredBy(BandPlotter *plotter)
{
    // Links the two plotters both ways. While plotter is visible, this one leaves its band and
    // labels to it. A later call with another plotter overwrites that plotter's m_covers. plotter
    // must not be null.
    m_coveredBy = plotter;
    plotter->m_covers = this;
}

void BandPlotter::setLabel(const QModelIndex &index, const KChart::DataValueAttributes &attributes)
{
    setDataValueAttributes(index, attributes);
    const std::pair cell(index.row(), index.column());
    // Remembers each cell once, so clearLabels can reset it and shownLabels can walk the labels
    // without scanning the model.
    if (!m_labelledCells.contains(cell)) {
        m_labelledCells.append(cell);
    }
}

void BandPlotter::clearLabels()
{
    const QAbstractItemModel *data = model();
    for (const auto &[row, column] : std::as_const(m_labelledCells)) {
        // A remembered cell that is no longer in the model gives an invalid index and is not
        // reset, but it is still dropped from the list below.
        const QModelIndex index = data ? data->index(row, column) : QModelIndex();
        if (index.isValid()) {
            setDataValueAttributes(index, KChart::DataValueAttributes());
        }
    }
    m_labelledCells.clear();
}

// KChart's own reads every cell through its proxy and cache of the model
// whenever the chart is laid out, which for a large file takes longer than
// drawing it: the same range comes straight from the model.
const QPair<QPointF, QPointF> BandPlotter::calculateDataBoundaries() const
{
    const QAbstractItemModel *data = model();
    const int rows = data ? data->rowCount(rootIndex()) : 0;
    const int columns = data ? data->columnCount(rootIndex()) : 0;
    // With fewer than two columns there is no complete (x, y) pair.
    if (rows == 0 || columns < 2) {
        // What KChart gives for no data.
        return {QPointF(0, 0), QPointF(10, 10)};
    }
    // Hidden datasets count too, since this loop never checks isHidden.
    const bool stacked = type() == KChart::Plotter::Stacked;
    double xMin = std::numeric_limits<double>::max();
    double xMax = std::numeric_limits<double>::lowest();
    // The stacked range starts at 0 so the baseline is always inside it: stacks of 3 and then 4
    // give a y range from 0 to 7.
    double yMin = stacked ? 0.0 : std::numeric_limits<double>::max();
    double yMax = stacked ? 0.0 : std::numeric_limits<double>::lowest();
    for (int row = 0; row < rows; ++row) {
        // Running total across the pairs of this row, so a stacked pair's top is its own y plus
        // every y to its left.
        double stack = 0.0;
        // A trailing odd column has no y partner and is skipped.
        for (int column = 0; column + 1 < columns; column += 2) {
            const double x = value(row, column);
            const double y = value(row, column + 1);
            xMin = std::min(xMin, x);
            xMax = std::max(xMax, x);
            if (stacked) {
                stack += y;
                yMin = std::min(yMin, stack);
                yMax = std::max(yMax, stack);
            } else {
                yMin = std::min(yMin, y);
                yMax = std::max(yMax, y);
            }
        }
    }
    return {QPointF(xMin, yMin), QPointF(xMax, yMax)};
}

double BandPlotter::value(int row, int column) const
{
    // Data that does not convert to a number reads as 0. Callers check that the model exists
    // before calling.
    return model()->index(row, column).data().toDouble();
}

// Translates each row of each visible dataset into pixels: one x per row, and the pixel y of the
// base and the top for each dataset. The clip is stored so that relayout can reuse it and indexAt
// can reject points outside it.
BandPlotter::Geometry BandPlotter::computeGeometry(const KChart::CartesianCoordinatePlane *plane, const QRectF &clip) const
{
    Geometry geometry;
    geometry.clip = clip;
    const QAbstractItemModel *data = model();
    if (!data) {
        return geometry;
    }
    const int rows = data->rowCount(rootIndex());
    const int columns = data->columnCount(rootIndex());
    const bool stacked = type() == KChart::Plotter::Stacked;

    // Unstacked areas all stand on the y = 0 line, so it is translated only once.
    const double zeroY = plane->translate(QPointF(0, 0)).y();
    // Sums only the visible datasets, because hidden ones are skipped before they add to it.
    // Hiding a dataset therefore lowers every stacked dataset above it.
    QList<double> sums(rows, 0.0);
    geometry.x.reserve(rows);
    for (int column = 0; column + 1 < columns; column += 2) {
        // isHidden takes the pair number: columns 4 and 5 are dataset 2.
        if (isHidden(column / 2)) {
            continue;
        }
        QList<double> bottom(rows);
        QList<double> top(rows);
        for (int row = 0; row < rows; ++row) {
            const double time = value(row, column);
            const double base = stacked ? sums.at(row) : 0.0;
            const double end = base + value(row, column + 1);
            if (stacked) {
                sums[row] = end;
            }
            const QPointF upper = plane->translate(QPointF(time, end));
            bottom[row] = stacked ? plane->translate(QPointF(time, base)).y() : zeroY;
            top[row] = upper.y();
            // The x pixels come from the first drawn dataset only, and every dataset is drawn at
            // those x positions.
            if (geometry.columns.isEmpty()) {
                geometry.x.append(upper.x());
            }
        }
        // Stores the even x column, which m_bandColumn and indexAt's result use.
        geometry.columns.append(column);
        geometry.bottom.append(bottom);
        geometry.top.append(top);
    }
    return geometry;
}

void BandPlotter::relayout()
{
    const auto *plane = static_cast<const KChart::CartesianCoordinatePlane *>(coordinatePlane());
    // Before the first paint the clip is empty, so nothing is laid out. Afterwards the clip of the
    // last paint is reused.
    if (isHidden() || !plane || m_geometry.clip.isEmpty()) {
        return;
    }
    m_geometry = computeGeometry(plane, m_geometry.clip);
}

void BandPlotter::paint(KChart::PaintContext *context)
{
    const auto *plane = static_cast<const KChart::CartesianCoordinatePlane *>(context->coordinatePlane());
    QPainter *painter = context->painter();
    if (isHidden() || !plane || !painter) {
        // Cleared geometry makes indexAt and paintBand find nothing until the next visible paint.
        m_geometry = Geometry();
        return;
    }
    m_geometry = computeGeometry(plane, context->rectangle());

    painter->save();
    // IntersectClip keeps any clip already set on the painter.
    painter->setClipRect(context->rectangle(), Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing, antiAliasing());
    paintCurves(painter);
    // The covered plotter's band is drawn after this plotter's curves, so those curves cannot hide
    // it.
    const bool coveredVisible = m_covers && !m_covers->isHidden();
    if (coveredVisible) {
        m_covers->paintBand(painter);
    }
    // A plotter is last when nothing covers it or its coverer is hidden. Only then does it draw
    // its own band and labels, above the curves of both plotters.
    const bool last = !m_coveredBy || m_coveredBy->isHidden();
    if (last) {
        paintBand(painter);
    }
    painter->restore();

    if (last) {
        // Labels go over every curve, and may reach beyond the plane.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, antiAliasing());
        if (coveredVisible) {
            m_covers->paintLabels(painter);
        }
        paintLabels(painter);
        painter->restore();
        // Runs once for each paint of the last plotter, after its labels are drawn.
        if (m_afterPaint) {
            m_afterPaint();
        }
    }
}

void BandPlotter::paintCurves(QPainter *painter) const
{
    const QAbstractItemModel *data = model();
    // Empty when no dataset is visible, so no run or line is drawn.
    const qsizetype rows = m_geometry.x.size();
    for (qsizetype dataset = 0; dataset < m_geometry.columns.size(); ++dataset) {
        const int column = m_geometry.columns.at(dataset);
        const QList<double> &top = m_geometry.top.at(dataset);
        const QList<double> &bottom = m_geometry.bottom.at(dataset);
        // One colour for the whole dataset, taken from the brush of row 0 in its x column.
        const QColor colour = brush(data->index(0, column)).color();

        // Each segment takes the transparency of its cell; a run of equal ones
        // is one filled path.
        painter->setPen(Qt::NoPen);
        qsizetype runStart = 0;
        // Starting at -1 makes the first segment always open a run.
        int runAlpha = -1;
        const auto fillRun = [&](qsizetype end) {
            // A run of alpha 0 draws nothing, and neither does a run with no segment.
            if (runAlpha <= 0 || end <= runStart) {
                return;
            }
            QPolygonF area;
            // The polygon goes along the tops from left to right, then back along the bottoms. A
            // run of rows 2 to 4 gives 6 points.
            area.reserve(2 * (end - runStart + 1));
            for (qsizetype row = runStart; row <= end; ++row) {
                area.append(QPointF(m_geometry.x.at(row), top.at(row)));
            }
            for (qsizetype row = end; row >= runStart; --row) {
                area.append(QPointF(m_geometry.x.at(row), bottom.at(row)));
            }
            QColor fill = colour;
            fill.setAlpha(runAlpha);
            painter->setBrush(fill);
            painter->drawPolygon(area);
        };
        // Under End, the segment ending at row r takes cell r; under Start, it takes cell r - 1,
        // the row it starts at.
        const int cellShift = m_segmentCell == SegmentCell::End ? 0 : -1;
        for (qsizetype row = 1; row < rows; ++row) {
            // With 4 rows and segment alphas of 255, 255 and 40, this draws rows 0 to 2 at 255 and
            // rows 2 to 3 at 40. Neighbouring runs share their boundary row, so they meet without
            // a gap.
            const int alpha = lineAttributes(data->index(int(row) + cellShift, column)).transparency();
            if (alpha != runAlpha) {
                fillRun(row - 1);
                runStart = row - 1;
                runAlpha = alpha;
            }
        }
        // Closes the final run at the last row.
        fillRun(rows - 1);
    }

    // The lines after all areas, so that no area veils the line under it.
    painter->setBrush(Qt::NoBrush);
    for (qsizetype dataset = 0; dataset < m_geometry.columns.size(); ++dataset) {
        const QList<double> &top = m_geometry.top.at(dataset);
        QPolygonF line;
        line.reserve(rows);
        for (qsizetype row = 0; row < rows; ++row) {
            line.append(QPointF(m_geometry.x.at(row), top.at(row)));
        }
        QPen linePen = pen(data->index(0, m_geometry.columns.at(dataset)));
        // Width and style come from row 0's pen, and the colour from outlineColour, so the line
        // can contrast with the background.
        linePen.setColor(outlineColour(m_geometry.columns.at(dataset)));
        painter->setPen(linePen);
        painter->drawPolyline(line);
    }
}

void BandPlotter::paintBand(QPainter *painter) const
{
    // Gives -1 when no band is set or the band's dataset is hidden.
    const qsizetype dataset = m_geometry.columns.indexOf(m_bandColumn);
    const qsizetype rows = m_geometry.x.size();
    if (m_bandRow < 0 || dataset < 0 || m_bandRow >= rows) {
        return;
    }
    // A cell at either end has half a segment; it is drawn as its point.
    const auto [from, to] = segmentOfCell(m_bandRow);
    // Under End, row 0 gives the segment (-1, 0), clamped to (0, 0): a band of zero width, which
    // is then widened.
    const qsizetype previous = qBound<qsizetype>(0, from, rows - 1);
    const qsizetype next = qBound<qsizetype>(0, to, rows - 1);
    const QList<double> &top = m_geometry.top.at(dataset);
    const QList<double> &bottom = m_geometry.bottom.at(dataset);
    double left = m_geometry.x.at(previous);
    double right = m_geometry.x.at(next);
    const double width = right - left;
    if (width >= MinimumBandWidth) {
        return; // the opaque segment shows well enough
    }
    // Widens the band equally on both sides: a 2-pixel segment grows by 2 each way, to 6.
    const double grow = (MinimumBandWidth - width) / 2;
    left -= grow;
    right += grow;
    // Takes the colour of the band cell's own brush, not the row 0 brush that paintCurves uses.
    const QColor colour = brush(model()->index(m_bandRow, m_bandColumn)).color();
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    // Spans the two clamped rows' tops and bottoms, so the band follows the slope of its segment.
    painter->drawPolygon(
        QPolygonF({QPointF(left, bottom.at(previous)), QPointF(left, top.at(previous)), QPointF(right, top.at(next)), QPointF(right, bottom.at(next))}));
}

QPointF BandPlotter::labelPoint(int row, int column) const
{
    // Reads the model, not m_geometry. shownLabels has already checked that a plane exists.
    const auto *plane = static_cast<const KChart::CartesianCoordinatePlane *>(coordinatePlane());
    double height = value(row, column + 1);
    if (type() == KChart::Plotter::Stacked) {
        // In stacked mode this adds the y column of every pair to the left: for column 4, it adds
        // columns 1 and 3.
        for (int below = 1; below < column; below += 2) {
            height += value(row, below);
        }
    }
    return plane->translate(QPointF(value(row, column), height));
}

QRectF BandPlotter::labelRect(const QPointF &point, const QString &text, const KChart::DataValueAttributes &attributes) const
{
    const QFontMetricsF metrics(labelFont(font()));
    // Pads the text by 8 pixels in width and 6 in height.
    const QSizeF size(metrics.horizontalAdvance(text) + 8, metrics.height() + 6);
    const KChart::RelativePosition position = attributes.positivePosition();
    // Aligned left, the label ends at its point; otherwise it starts there.
    const double left = position.alignment() & Qt::AlignLeft ? point.x() - size.width() : point.x();
    // The rect's bottom ends up at the point's y plus the padding value: a padding of -4 puts the
    // label's bottom 4 pixels above the point.
    const double raise = -position.verticalPadding().value();
    return QRectF(QPointF(left, point.y() - size.height() - raise), size);
}

QList<BandPlotter::Label> BandPlotter::shownLabels() const
{
    QList<Label> labels;
    const QAbstractItemModel *data = model();
    if (isHidden() || !data || !coordinatePlane()) {
        return labels;
    }
    // Sorts a copy by column and then by row, that is by dataset and then by time, so earlier
    // datasets and times win when labels overlap.
    QList<std::pair<int, int>> cells = m_labelledCells;
    std::sort(cells.begin(), cells.end(), [](const auto &a, const auto &b) {
        return std::pair(a.second, a.first) < std::pair(b.second, b.first);
    });
    for (const auto &[row, column] : std::as_const(cells)) {
        const QModelIndex index = data->index(row, column);
        if (!index.isValid()) {
            continue;
        }
        Label label;
        label.attributes = dataValueAttributes(index);
        // Invisible or empty labels are skipped and take no space.
        if (!label.attributes.isVisible() || label.attributes.dataLabel().isEmpty()) {
            continue;
        }
        label.point = labelPoint(row, column);
        label.rect = labelRect(label.point, label.attributes.dataLabel(), label.attributes);
        // Compares only with labels already kept, so a dropped label never pushes out a later one.
        const bool overlaps = std::any_of(labels.cbegin(), labels.cend(), [&label](const Label &shown) {
            return shown.rect.intersects(label.rect);
        });
        if (!overlaps || label.attributes.showOverlappingDataLabels()) {
            labels.append(label);
        }
    }
    return labels;
}

void BandPlotter::setOutlineBackground(const QColor &background)
{
    // An invalid colour, as QColor() gives, turns the contrast adjustment off.
    m_outlineBackground = background;
}

QColor BandPlotter::outlineColour(int column) const
{
    const QColor colour = pen(model()->index(0, column)).color();
    return m_outlineBackground.isValid() ? seriesOutline(colour, m_outlineBackground) : colour;
}

QList<QRectF> BandPlotter::labelAreas() const
{
    QList<QRectF> areas;
    // Recomputes the layout from the current plane on each call.
    const QList<Label> labels = shownLabels();
    for (const Label &label : labels) {
        areas.append(label.rect);
    }
    return areas;
}

void BandPlotter::paintLabels(QPainter *painter) const
{
    painter->setFont(labelFont(font()));
    const QList<Label> labels = shownLabels();
    for (const Label &label : labels) {
        const KChart::MarkerAttributes marker = label.attributes.markerAttributes();
        if (marker.isVisible()) {
            const QSizeF half = marker.markerSize() / 2;
            const QPointF &point = label.point;
            painter->setPen(marker.pen());
            painter->setBrush(marker.pen().color());
            // Always drawn as a diamond centred on the point and filled with the marker pen's
            // colour.
            painter->drawPolygon(QPolygonF(
                {point + QPointF(0, -half.height()), point + QPointF(half.width(), 0), point + QPointF(0, half.height()), point + QPointF(-half.width(), 0)}));
        }
        const KChart::BackgroundAttributes background = label.attributes.backgroundAttributes();
        const KChart::FrameAttributes frame = label.attributes.frameAttributes();
        painter->setBrush(background.isVisible() ? background.brush() : QBrush());
        painter->setPen(frame.isVisible() ? frame.pen() : QPen(Qt::NoPen));
        // Inset by one pixel on each side, inside the rect that labelAreas reports.
        painter->drawRect(label.rect.adjusted(1, 1, -1, -1));
        painter->setPen(label.attributes.textAttributes().pen());
        painter->drawText(label.rect, Qt::AlignCenter, label.attributes.dataLabel());
    }
}

QModelIndex BandPlotter::indexAt(const QPoint &point) const
{
    const QAbstractItemModel *data = model();
    const QList<double> &x = m_geometry.x;
    // Uses the clip of the last paint or relayout. With fewer than two x values there is no
    // segment.
    if (!data || isHidden() || !m_geometry.clip.contains(point) || x.size() < 2) {
        return QModelIndex();
    }
    // The segment from row r to row r + 1 that holds the point's x.
    const auto after = std::upper_bound(x.cbegin(), x.cend(), double(point.x()));
    if (after == x.cbegin() || after == x.cend()) {
        return QModelIndex();
    }
    const qsizetype row = after - x.cbegin() - 1;
    const double along = share(x.at(row), x.at(row + 1), point.x());
    // Checks from the last dataset backwards, matching the paint order in which later datasets lie
    // over earlier ones.
    for (qsizetype dataset = m_geometry.columns.size() - 1; dataset >= 0; --dataset) {
        const QList<double> &top = m_geometry.top.at(dataset);
        const QList<double> &bottom = m_geometry.bottom.at(dataset);
        // Interpolates in a straight line: tops of 100 and 60 at along 0.5 give 80.
        const double upper = top.at(row) + along * (top.at(row + 1) - top.at(row));
        const double lower = bottom.at(row) + along * (bottom.at(row + 1) - bottom.at(row));
        // qMin and qMax handle a bottom above the top, as for negative values. An area of zero
        // height never matches.
        if (point.y() >= qMin(upper, lower) && point.y() <= qMax(upper, lower) && upper != lower) {
            // Reports row r for the segment from r to r + 1, whatever the SegmentCell, with the
            // dataset's x column.
            return data->index(int(row), m_geometry.columns.at(dataset));
        }
    }
    return QModelIndex();
}
