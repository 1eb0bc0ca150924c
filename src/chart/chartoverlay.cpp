/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "chartoverlay.h"

#include <QEvent>
#include <QPainter>

ChartOverlay::ChartOverlay(QWidget *chart) : QWidget(chart)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(chart->rect());
    chart->installEventFilter(this);
    raise();
}

void ChartOverlay::setBand(double fromX, double toX, const QRectF &area)
{
    // The band spans the whole height of the area between the two columns in either order and is
    // clipped to it: fromX 300, toX 50 over an area from x 100 to 400 and y 10 to 200 gives a band
    // from x 100 to 300, y 10 to 200. An empty area yields a null rect, which hasBand() reads as
    // no band.
    const QRectF band = area.isEmpty() ? QRectF() : QRectF(QPointF(qMin(fromX, toX), area.top()), QPointF(qMax(fromX, toX), area.bottom())).intersected(area);
    // Only a changed band restacks and repaints, so a drag that repeats the same band costs
    // nothing.
    if (band != m_band) {
        m_band = band;
        raiseOverChart();
        update();
    }
}

void ChartOverlay::clearBand()
{
    setBand(0, 0, QRectF());
}

bool ChartOverlay::hasBand() const
{
    return !m_band.isNull();
}

void ChartOverlay::setLine(double x, const QRectF &area)
{
    // An unchanged column and area return at once, so mouse moves within one snapshot do not
    // repaint.
    if (x == m_lineX && area == m_lineArea) {
        return;
    }
    m_lineX = x;
    m_lineArea = area;
    raiseOverChart();
    update();
}

void ChartOverlay::clearLine()
{
    // Clearing stores an empty area, and lineX() then reads 0.
    setLine(0, QRectF());
}

bool ChartOverlay::hasLine() const
{
    // The area, not the column, tells whether there is a line, since column 0 is a valid place.
    return !m_lineArea.isEmpty();
}

void ChartOverlay::keepBelow(QWidget *widget)
{
    m_below = widget;
}

void ChartOverlay::raiseOverChart()
{
    // The chart's other children may have been raised since, so every change restacks the overlay
    // above them.
    raise();
    // A band dragged under the hover panel would tint it.
    if (m_below) {
        m_below->raise();
    }
}

double ChartOverlay::lineX() const
{
    return m_lineX;
}

bool ChartOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the chart itself are followed; the event is passed on, never consumed, so
    // the chart still handles its resize.
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void ChartOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_band.isNull()) {
        QColor fill = palette().color(QPalette::Highlight);
        // The fill is translucent (alpha 70 of 255) so the stacks stay readable; the edges, at
        // 200, mark the ends of the range.
        fill.setAlpha(70);
        painter.fillRect(m_band, fill);
        QColor edge = fill;
        edge.setAlpha(200);
        painter.setPen(QPen(edge, 1));
        painter.drawLine(m_band.topLeft(), m_band.bottomLeft());
        painter.drawLine(m_band.topRight(), m_band.bottomRight());
    }
    if (!m_lineArea.isEmpty()) {
        QColor colour = palette().color(QPalette::WindowText);
        // A dashed line in the text colour stands out on light and dark schemes alike.
        colour.setAlpha(170);
        painter.setPen(QPen(colour, 1, Qt::DashLine));
        painter.drawLine(QPointF(m_lineX, m_lineArea.top()), QPointF(m_lineX, m_lineArea.bottom()));
    }
}
