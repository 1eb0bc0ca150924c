/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "chartzoom.h"

#include "chartoverlay.h"

#include <KChartCartesianCoordinatePlane>
#include <KChartChart>

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {
// One wheel notch shows this share of the time shown before.
constexpr double WheelZoom = 0.8;
// One notch of Shift+wheel moves by this share of the time shown.
constexpr double WheelPan = 0.1;
// A narrower drag is taken for a slip of the hand, not a range.
constexpr double MinimumBandPixels = 3.0;
} // namespace

ChartZoom::ChartZoom(KChart::Chart *chart, ChartOverlay *overlay, QObject *parent)
    : QObject(parent), m_chart(chart), m_plane(static_cast<KChart::CartesianCoordinatePlane *>(chart->coordinatePlane())), m_overlay(overlay)
{
    // Installs the filter on the chart widget, so each mouse and wheel event reaches eventFilter
    // before the chart; the plane cast above is valid only if the chart's plane is cartesian.
    chart->installEventFilter(this);
}

// A reversed pair collapses to an empty range, which zoomTo treats as nothing to zoom. While
// zoomed, the old window is applied again and clipped to the new run: zoomed to 50..90 with a new
// run of 0..80, the view becomes 50..80.
void ChartZoom::setFullRange(double first, double last)
{
    m_first = first;
    m_last = qMax(first, last);
    if (m_zoomed) {
        zoomTo(m_from, m_to);
    }
}

std::pair<double, double> ChartZoom::fullRange() const
{
    return {m_first, m_last};
}

std::pair<double, double> ChartZoom::visibleRange() const
{
    return m_zoomed ? std::pair(m_from, m_to) : std::pair(m_first, m_last);
}

bool ChartZoom::isZoomed() const
{
    return m_zoomed;
}

QRectF ChartZoom::plotArea() const
{
    const QRectF range = m_plane->visibleDataRange();
    // Before the first layout, or with no data, the range has no extent; the empty rectangle
    // contains no point, so the filter leaves every event to the chart.
    if (range.width() == 0 || range.height() == 0) {
        return {};
    }
    // The plane's data rectangle as drawn; its corners tell where it lies in the chart.
    return QRectF(m_plane->translate(range.topLeft()), m_plane->translate(range.bottomRight())).normalized();
}

QPointF ChartZoom::valueAt(const QPointF &pixel) const
{
    const QRectF range = m_plane->visibleDataRange();
    const QPointF a = m_plane->translate(range.topLeft());
    const QPointF b = m_plane->translate(range.bottomRight());
    // Linear between the pixels of the two corners: corners at x 100 and 500 over times 0..1000
    // put pixel 300 at time 500. A plane of zero pixel width answers with its left edge instead of
    // dividing by zero.
    const double x = b.x() == a.x() ? range.left() : range.left() + (pixel.x() - a.x()) / (b.x() - a.x()) * range.width();
    const double y = b.y() == a.y() ? range.top() : range.top() + (pixel.y() - a.y()) / (b.y() - a.y()) * range.height();
    return {x, y};
}

double ChartZoom::pixelAt(double time) const
{
    // Any y gives the same column; the top is used only to make a point.
    return m_plane->translate(QPointF(time, m_plane->visibleDataRange().top())).x();
}

void ChartZoom::zoomTo(double from, double to)
{
    // Callers may pass the ends in either order, as a drag to the left does.
    if (from > to) {
        std::swap(from, to);
    }
    const double full = m_last - m_first;
    from = qMax(from, m_first);
    to = qMin(to, m_last);
    // A window as wide as the whole run, or a run with no width, is the unzoomed state, not a
    // zoom.
    if (full <= 0 || to - from >= full) {
        reset();
        return;
    }
    // Time values are integers in most files; below one unit nothing more is seen.
    const double minimum = qMin(full, qMax(full * 1e-9, 1.0));
    // A window narrower than the minimum is widened around its centre: over 0..1000, 500..500.2
    // becomes 499.6..500.6. The bounds keep the widened window inside the run.
    if (to - from < minimum) {
        const double centre = (from + to) / 2;
        from = qBound(m_first, centre - minimum / 2, m_last - minimum);
        to = from + minimum;
    }
    apply(from, to);
}

void ChartZoom::zoomAround(double time, double factor)
{
    const auto [from, to] = visibleRange();
    time = qBound(from, time, to);
    // Each side scales about time, so time keeps its share of the width: view 0..100, time 20,
    // factor 0.5 gives 10..60.
    zoomTo(time - (time - from) * factor, time + (to - time) * factor);
}

void ChartZoom::zoomIn()
{
    const auto [from, to] = visibleRange();
    zoomAround((from + to) / 2, 0.5);
}

void ChartZoom::zoomOut()
{
    const auto [from, to] = visibleRange();
    // A result wider than the run resets through zoomTo instead of reaching past it.
    zoomAround((from + to) / 2, 2.0);
}

void ChartZoom::panBy(double time)
{
    if (!m_zoomed) {
        return;
    }
    const double span = m_to - m_from;
    // The span stays fixed and only the start is clamped: run 0..100, view 80..95, panBy(10) gives
    // 85..100.
    const double from = qBound(m_first, m_from + time, m_last - span);
    apply(from, from + span);
}

void ChartZoom::reset()
{
    // Unzoomed, nothing changes and no rangeChanged is sent.
    if (!m_zoomed) {
        return;
    }
    m_zoomed = false;
    // An empty range gives the plane back its own fit to the data.
    m_plane->setHorizontalRange(QPair<qreal, qreal>());
    relayout();
    Q_EMIT rangeChanged();
    m_chart->update();
}

void ChartZoom::apply(double from, double to)
{
    // The same window again emits nothing, so panning against a bound does not repaint on each
    // move.
    if (m_zoomed && from == m_from && to == m_to) {
        return;
    }
    m_zoomed = true;
    m_from = from;
    m_to = to;
    m_plane->setHorizontalRange(QPair<qreal, qreal>(from, to));
    // Laid out before the signal, so listeners that call plotArea or valueAt already get the new
    // pixels.
    relayout();
    Q_EMIT rangeChanged();
    m_chart->update();
}

void ChartZoom::relayout()
{
    // The plane would lay out at the next paint; the mouse needs its pixels now.
    static_cast<KChart::AbstractCoordinatePlane *>(m_plane)->layoutDiagrams();
}

void ChartZoom::replayClick(const QPointF &position, Qt::KeyboardModifiers modifiers)
{
    // The chart selects on press; it gets the press now that no drag came of it.
    m_replaying = true;
    QMouseEvent press(QEvent::MouseButtonPress, position, m_chart->mapToGlobal(position), Qt::LeftButton, Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(m_chart, &press);
    m_replaying = false;
}

bool ChartZoom::eventFilter(QObject *watched, QEvent *event)
{
    // The gesture goes None, then Pressed on a left press in the plane, then Selecting once
    // dragged sideways, then back to None on release; a middle press while zoomed goes to Panning.
    // Returning true keeps the event from the chart.
    if (watched != m_chart || m_replaying) {
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press outside the plane, such as on an axis or the legend, goes to the chart as usual;
        // a double click counts as a press.
        if (m_gesture != Gesture::None || !plotArea().contains(mouse->position())) {
            return false;
        }
        if (mouse->button() == Qt::LeftButton) {
            m_gesture = Gesture::Pressed;
            m_pressPos = mouse->position();
            // The left press is held back; the chart gets it on release only if no drag came of
            // it.
            return true;
        }
        if (mouse->button() == Qt::MiddleButton && m_zoomed) {
            m_gesture = Gesture::Panning;
            m_panX = mouse->position().x();
            m_chart->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only the sideways distance counts, since the band selects time alone.
        if (m_gesture == Gesture::Pressed && std::abs(mouse->position().x() - m_pressPos.x()) >= QApplication::startDragDistance()) {
            m_gesture = Gesture::Selecting;
        }
        if (m_gesture == Gesture::Selecting) {
            m_overlay->setBand(m_pressPos.x(), mouse->position().x(), plotArea());
            return true;
        }
        if (m_gesture == Gesture::Panning) {
            // The time grabbed stays under the mouse.
            const double width = plotArea().width();
            if (width > 0) {
                // Pixels become time by the plane's width: a plane 400 pixels wide showing 200
                // units, dragged 40 pixels right, pans by -20, so earlier times come into view.
                panBy((m_panX - mouse->position().x()) / width * m_plane->visibleDataRange().width());
            }
            m_panX = mouse->position().x();
            return true;
        }
        // Plain moves are the hover's; the chart itself has no use for them.
        return m_gesture == Gesture::Pressed || mouse->buttons() == Qt::NoButton;
    }
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const Gesture gesture = m_gesture;
        if (gesture == Gesture::Pressed && mouse->button() == Qt::LeftButton) {
            m_gesture = Gesture::None;
            // The replayed press goes first and this release is passed on after it, so the chart
            // sees a whole click.
            replayClick(m_pressPos, mouse->modifiers());
            return false;
        }
        if (gesture == Gesture::Selecting && mouse->button() == Qt::LeftButton) {
            m_gesture = Gesture::None;
            m_overlay->clearBand();
            const double toX = mouse->position().x();
            // Only the x of the end matters; the press's y stands in so that valueAt gets a point
            // in the plane.
            if (std::abs(toX - m_pressPos.x()) >= MinimumBandPixels) {
                zoomTo(valueAt(m_pressPos).x(), valueAt(QPointF(toX, m_pressPos.y())).x());
            }
            return true;
        }
        if (gesture == Gesture::Panning && mouse->button() == Qt::MiddleButton) {
            m_gesture = Gesture::None;
            m_chart->unsetCursor();
            return true;
        }
        return false;
    }
    case QEvent::Wheel: {
        auto *wheel = static_cast<QWheelEvent *>(event);
        if (!plotArea().contains(wheel->position())) {
            return false;
        }
        // Some platforms turn Shift+wheel into a horizontal wheel.
        const QPoint delta = wheel->angleDelta();
        const bool pan = (wheel->modifiers() & Qt::ShiftModifier) || (delta.y() == 0 && delta.x() != 0);
        // 120 units of angleDelta make one notch; a horizontal-only wheel counts as a pan.
        const double notches = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
        if (notches == 0) {
            // A zero delta, as at the end of a scroll phase, is taken in without a change.
            return true;
        }
        if (pan) {
            const auto [from, to] = visibleRange();
            // Wheel up moves earlier: view 100..200, one notch pans by -10.
            panBy(-notches * WheelPan * (to - from));
        } else {
            // Wheel up zooms in: view 0..100, cursor at 50, one notch shows 10..90; one notch down
            // widens by 1.25.
            zoomAround(valueAt(wheel->position()).x(), std::pow(WheelZoom, notches));
        }
        return true;
    }
    default:
        return false;
    }
}
