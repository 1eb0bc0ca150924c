/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef SPARKLINE_H
#define SPARKLINE_H

#include <QColor>
#include <QImage>
#include <QList>
#include <QSize>

/**
 * A word-sized chart of a series: its values as a line over a filled area,
 * from zero at the bottom to the largest value at the top, and a dot on the
 * last value.
 */
class Sparkline
{
public:
    Sparkline(const QList<quint64> &values, const QColor &color);

    /// The line drawn into an image of @p size logical pixels at @p devicePixelRatio.
    QImage image(const QSize &size, qreal devicePixelRatio = 1.0) const;

private:
    QList<quint64> m_values;
    QColor m_color;
};

#endif
