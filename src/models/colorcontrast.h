/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_COLORCONTRAST_H
#define MASSIF_COLORCONTRAST_H

#include <QColor>

namespace Massif {

/// Text this far from its background reads well (WCAG's level AA for normal text).
constexpr double ReadableContrast = 4.5;
/// Lines and shapes this far from their background are seen (WCAG's figure for graphics).
constexpr double GraphicsContrast = 3.0;

/// The relative luminance of an opaque colour, 0 for black to 1 for white.
double relativeLuminance(const QColor &color);

/// The contrast ratio of two opaque colours, from 1 (alike) to 21 (black and white).
double contrastRatio(const QColor &first, const QColor &second);

/// Black or white, whichever stands out more on @p background.
QColor textColorOn(const QColor &background);

/**
 * @p color in its own hue, darkened or lightened (away from @p background)
 * until it reaches @p minimum contrast against it, or as far as it goes.
 * A colour that reads well already comes back as it is.
 */
QColor readableOn(const QColor &color, const QColor &background, double minimum = ReadableContrast);

} // namespace Massif

#endif
