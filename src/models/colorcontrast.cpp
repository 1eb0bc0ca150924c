/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "colorcontrast.h"

#include <algorithm>
#include <cmath>

namespace Massif {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

double relativeLuminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

double contrastRatio(const QColor &first, const QColor &second)
{
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor textColorOn(const QColor &background)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

QColor readableOn(const QColor &color, const QColor &background, double minimum)
{
    // Antialiased glyphs reach their colour in their cores only, and thin
    // strokes hardly: a shade brought up to the contrast aims a little beyond.
    const double aim = minimum * 1.25;
    if (contrastRatio(color, background) >= minimum) {
        return color;
    }
    // Towards black on a light background, towards white on a dark one.
    const bool darken = textColorOn(background) == QColor(Qt::black);
    const QColor hsl = color.toHsl();
    QColor best = color;
    for (int step = 1; step <= 50; ++step) {
        const double lightness = std::clamp(hsl.lightnessF() + (darken ? -0.02 : 0.02) * step, 0.0, 1.0);
        best = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness, color.alphaF());
        if (contrastRatio(best, background) >= aim || lightness <= 0.0 || lightness >= 1.0) {
            break;
        }
    }
    return best.toRgb();
}

} // namespace Massif
