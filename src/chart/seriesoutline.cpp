/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "seriesoutline.h"

#include "colorcontrast.h"

#include <KChartLegend>
#include <KChartMarkerAttributes>

#include <QPen>

QColor seriesOutline(const QColor &colour, const QColor &background)
{
    QColor opaque = colour;
    opaque.setAlpha(255);
    return Massif::readableOn(opaque, background, Massif::GraphicsContrast);
}

void outlineLegendMarkers(KChart::Legend *legend, const QColor &background)
{
    // The legend numbers the datasets of all its diagrams in a row; a marker
    // frame left at its default black would vanish on a dark scheme.
    for (uint dataset = 0; dataset < legend->datasetCount(); ++dataset) {
        KChart::MarkerAttributes marker = legend->markerAttributes(dataset);
        const QColor outline = seriesOutline(legend->brush(dataset).color(), background);
        // Each setting rebuilds the legend: only a change is set.
        if (marker.pen().color() != outline || marker.pen().style() == Qt::NoPen) {
            marker.setPen(QPen(outline));
            legend->setMarkerAttributes(dataset, marker);
        }
    }
}
