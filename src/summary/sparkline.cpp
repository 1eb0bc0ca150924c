/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "sparkline.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace {
// Room for the pen and the end dot, so that neither is cut at the edges.
constexpr qreal Margin = 2.0;
} // namespace

Sparkline::Sparkline(const QList<quint64> &values, const QColor &color) : m_values(values), m_color(color)
{
}

// The image is allocated in device pixels but painted in logical ones: 100×20 at ratio 2 gives
// 200×40 pixels.
QImage Sparkline::image(const QSize &size, qreal devicePixelRatio) const
{
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    // No values or an empty size give a transparent image.
    if (m_values.isEmpty() || size.isEmpty()) {
        return image;
    }

    // Values are scaled to the largest, so the peak reaches the top and zero the bottom.
    const quint64 maximum = *std::max_element(m_values.cbegin(), m_values.cend());
    const QRectF area = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(Margin, Margin, -Margin, -Margin);
    const qsizetype last = m_values.size() - 1;
    const auto pointAt = [&](qsizetype i) {
        // A lone value sits at the right edge. With width 104 and height 24, the area spans x
        // 2–102 and y 2–22; values {0, 50, 100} map to x 2, 52, 102, and 50 to y 22 − 10 = 12.
        const qreal x = last == 0 ? area.right() : area.left() + area.width() * qreal(i) / qreal(last);
        const qreal y = maximum == 0 ? area.bottom() : area.bottom() - area.height() * qreal(m_values.at(i)) / qreal(maximum);
        return QPointF(x, y);
    };

    QPainterPath line;
    line.moveTo(pointAt(0));
    for (qsizetype i = 1; i <= last; ++i) {
        line.lineTo(pointAt(i));
    }
    // The fill follows the line, then closes down along the bottom between the first and last
    // points.
    QPainterPath fill = line;
    fill.lineTo(pointAt(last).x(), area.bottom());
    fill.lineTo(pointAt(0).x(), area.bottom());
    fill.closeSubpath();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fillColor = m_color;
    fillColor.setAlphaF(0.25);
    painter.fillPath(fill, fillColor);
    painter.setPen(QPen(m_color, 1.5));
    painter.drawPath(line);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    // The dot's radius equals Margin, so it stays inside the image at the right edge.
    painter.drawEllipse(pointAt(last), Margin, Margin);
    return image;
}
