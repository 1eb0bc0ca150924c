/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreeeventbars.h"

#include "formatting.h"

#include <KLocalizedString>

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {
// The padding in pixels around the labels, values and chart. It is also the indent of an event's
// name below its group's heading.
constexpr int Margin = 6;
// The bar room that minimumSizeHint keeps; sizeHint asks for three times as much.
constexpr int MinimumBarWidth = 120;
} // namespace

XtreeEventBars::XtreeEventBars(const QList<Massif::XtreeEvent> &events, QWidget *parent) : QWidget(parent), m_events(events)
{
    // Appends the group's heading and then one line per event of that unit, in the events' own
    // order. A unit with no events adds no heading at all, so a file holding only byte events
    // shows a single group.
    const auto addGroup = [this](Massif::XtreeEvent::Unit unit, const QString &heading) {
        bool headed = false;
        for (int i = 0; i < m_events.size(); ++i) {
            if (m_events.at(i).unit != unit) {
                continue;
            }
            if (!headed) {
                m_lines.append({-1, heading});
                headed = true;
            }
            m_lines.append({i, QString()});
        }
    };
    // Bytes come before blocks. An event of neither unit gets no line, so rowRect gives it a null
    // rect and it is neither drawn nor clickable.
    addGroup(Massif::XtreeEvent::Unit::Bytes, i18nc("@title a group of bars on one scale", "Bytes"));
    addGroup(Massif::XtreeEvent::Unit::Blocks, i18nc("@title a group of bars on one scale", "Blocks (counts)"));
    setMouseTracking(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void XtreeEventBars::setCurrentEvent(int index)
{
    // Repaints only when the mark really moves.
    if (index != m_current) {
        m_current = index;
        update();
    }
}

int XtreeEventBars::lineHeight() const
{
    // A line is 1.6 font heights: a 15-pixel font gives 15 * 8 / 5 = 24-pixel lines.
    return fontMetrics().height() * 8 / 5;
}

int XtreeEventBars::labelWidth() const
{
    int widest = 0;
    for (const Line &line : m_lines) {
        // Event names stand indented below their group's heading.
        const int width =
            line.event < 0 ? fontMetrics().horizontalAdvance(line.heading) : Margin + fontMetrics().horizontalAdvance(m_events.at(line.event).displayName());
        widest = std::max(widest, width);
    }
    // The label column is the widest heading or indented name, plus a margin on each side.
    return widest + 2 * Margin;
}

int XtreeEventBars::valueWidth() const
{
    int widest = 0;
    for (int i = 0; i < m_events.size(); ++i) {
        widest = std::max(widest, fontMetrics().horizontalAdvance(valueText(i)));
    }
    // As wide as the widest value of any event, so every value fits whatever its bar's length.
    return widest + 2 * Margin;
}

// A linear search of the lines; -1 for an event that has no line.
int XtreeEventBars::lineOf(int index) const
{
    for (int line = 0; line < m_lines.size(); ++line) {
        if (m_lines.at(line).event == index) {
            return line;
        }
    }
    return -1;
}

// The largest total among the events of @p unit. It is 0 when there are none or all of them are
// zero.
quint64 XtreeEventBars::groupMaximum(Massif::XtreeEvent::Unit unit) const
{
    quint64 maximum = 0;
    for (const Massif::XtreeEvent &event : m_events) {
        if (event.unit == unit) {
            maximum = std::max(maximum, event.total);
        }
    }
    return maximum;
}

QRect XtreeEventBars::rowRect(int index) const
{
    // A negative index, such as -1 for none, gives a null rect without searching.
    const int line = index >= 0 ? lineOf(index) : -1;
    if (line < 0) {
        return {};
    }
    const int height = lineHeight();
    const int left = labelWidth();
    // The bar room is whatever lies between the label and value columns, at least 1 pixel. For
    // example, 500 wide with a 120 label and an 80 value column leaves 300.
    const int width = std::max(1, this->width() - left - valueWidth());
    // The bar fills the middle two thirds of its line: with 24-pixel lines it starts 4 pixels
    // below the line's top and is 16 tall.
    return QRect(left, Margin + line * height + height / 6, width, height * 2 / 3);
}

QRect XtreeEventBars::barRect(int index) const
{
    QRect bar = rowRect(index);
    if (bar.isNull()) {
        return bar;
    }
    const Massif::XtreeEvent &event = m_events.at(index);
    const quint64 maximum = groupMaximum(event.unit);
    // Scaled against the largest total of the same unit: totals 50 and 200 in 300 pixels of room
    // give 75 and 300. A zero maximum gives length 0 instead of a division by zero.
    const int length = maximum ? int(double(event.total) / double(maximum) * bar.width()) : 0;
    // An event with anything at all shows a sliver rather than nothing.
    bar.setWidth(event.total ? std::max(2, length) : 0);
    return bar;
}

QString XtreeEventBars::valueText(int index) const
{
    return Massif::formatEventValue(m_events.at(index).total, m_events.at(index).unit);
}

QSize XtreeEventBars::sizeHint() const
{
    // One line per heading and event, plus a margin above and below. Two headings and five events
    // at 24 pixels give 12 + 7 * 24 = 180.
    return QSize(labelWidth() + valueWidth() + 3 * MinimumBarWidth, 2 * Margin + m_lines.size() * lineHeight());
}

QSize XtreeEventBars::minimumSizeHint() const
{
    return QSize(labelWidth() + valueWidth() + MinimumBarWidth, 2 * Margin + m_lines.size() * lineHeight());
}

void XtreeEventBars::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    const QPalette palette = this->palette();
    const int height = lineHeight();
    // Some styles' highlight is a pale tint, made to lie under text; a bar
    // needs more body than that.
    QColor barColor = palette.color(QPalette::Highlight);
    // A highlight lighter than 150 is rebuilt with the same hue, at least 160 saturation and value
    // 190.
    if (barColor.lightness() > 150) {
        barColor = QColor::fromHsv(barColor.hsvHue(), std::max(barColor.hsvSaturation(), 160), 190);
    }
    QColor otherBar = barColor;
    // Bars other than the current one are drawn in the same colour at half opacity.
    otherBar.setAlphaF(0.5);
    for (int line = 0; line < m_lines.size(); ++line) {
        // The text cell spans the whole line height, from the left margin to the end of the label
        // column.
        const QRect textRect(Margin, Margin + line * height, labelWidth() - Margin, height);
        const int index = m_lines.at(line).event;
        painter.setPen(palette.color(QPalette::WindowText));
        // Headings are drawn bold, and the widget's font is then restored for the lines that
        // follow.
        if (index < 0) {
            QFont bold = font();
            bold.setBold(true);
            painter.setFont(bold);
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, m_lines.at(line).heading);
            painter.setFont(font());
            continue;
        }
        painter.drawText(textRect.adjusted(Margin, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_events.at(index).displayName());
        const QRect bar = barRect(index);
        painter.fillRect(bar, index == m_current ? barColor : otherBar);
        // The value starts one margin past the end of the bar as drawn, not past the bar room, so
        // it follows each bar's length.
        const QRect valueRect(bar.right() + Margin, textRect.top(), valueWidth(), height);
        painter.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter, valueText(index));
    }
}

void XtreeEventBars::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_events.size(); ++i) {
        // The whole line answers, not only the bar, which may be a sliver.
        QRect line = rowRect(i);
        // Stretched across the whole widget, so a click on the name or the value also chooses the
        // event.
        line.setLeft(0);
        line.setRight(width());
        // The first event whose line holds the point wins. A click on a heading or below the lines
        // matches none and goes on to QWidget.
        if (line.contains(event->position().toPoint())) {
            Q_EMIT eventClicked(i);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

bool XtreeEventBars::event(QEvent *event)
{
    // Unlike a click, the hover area keeps rowRect's right edge, so it ends where the bar room
    // ends.
    if (event->type() == QEvent::ToolTip) {
        const QPoint pos = static_cast<QHelpEvent *>(event)->pos();
        for (int i = 0; i < m_events.size(); ++i) {
            QRect line = rowRect(i);
            line.setLeft(0);
            if (line.contains(pos)) {
                QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                                   i18nc("@info:tooltip %1 event name, %2 its total", "%1: %2", m_events.at(i).displayName(), valueText(i)),
                                   this);
                return true;
            }
        }
        // Outside every event line, any tooltip still shown is hidden and the event counts as
        // handled.
        QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::FontChange) {
        // A new font changes line heights and column widths, so the layout is asked for fresh size
        // hints before the event is passed on.
        updateGeometry();
    }
    return QWidget::event(event);
}
