/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef SERIESOUTLINE_H
#define SERIESOUTLINE_H

#include <QColor>

namespace KChart {
class Legend;
} // namespace KChart

/**
 * The colour that outlines a series drawn in @p colour on @p background: the
 * same hue, darkened or lightened until it shows there. A function keeps its
 * colour on every scheme; only its edges follow the background.
 */
QColor seriesOutline(const QColor &colour, const QColor &background);

/// Frames each marker of @p legend in its series' outline on @p background; cheap when nothing changed.
void outlineLegendMarkers(KChart::Legend *legend, const QColor &background);

#endif
