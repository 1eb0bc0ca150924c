/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "peaklabel.h"

#include <KChartBackgroundAttributes>
#include <KChartFrameAttributes>
#include <KChartMarkerAttributes>
#include <KChartMeasure>
#include <KChartPosition>
#include <KChartRelativePosition>
#include <KChartTextAttributes>

#include <QPen>

KChart::DataValueAttributes peakLabelAttributes(KChart::DataValueAttributes attributes, const PeakLabel &label)
{
    attributes.setDataLabel(label.text);
    attributes.setVisible(label.visible);
    attributes.setShowRepetitiveDataLabels(true);
    attributes.setShowOverlappingDataLabels(false);

    KChart::FrameAttributes frame = attributes.frameAttributes();
    frame.setVisible(true);
    frame.setPen(QPen(label.outline, 2));
    attributes.setFrameAttributes(frame);

    KChart::MarkerAttributes marker = attributes.markerAttributes();
    marker.setVisible(true);
    marker.setMarkerSize(QSizeF(7, 7));
    marker.setPen(QPen(label.outline));
    marker.setMarkerStyle(KChart::MarkerAttributes::MarkerDiamond);
    attributes.setMarkerAttributes(marker);

    KChart::TextAttributes text = attributes.textAttributes();
    text.setPen(QPen(label.ink));
    text.setFontSize(KChart::Measure(12));
    text.setRotation(0);
    attributes.setTextAttributes(text);

    // Horizontal labels read best; they open towards the middle of the chart so
    // that a peak near either end keeps its label inside the plane.
    KChart::RelativePosition position = attributes.positivePosition();
    position.setAlignment(Qt::AlignTop | (label.opensLeft ? Qt::AlignLeft : Qt::AlignRight));
    // A plotter gives each point the area up to the next point; its north-west
    // corner is the point itself, where the marker belongs. Other references
    // put label and marker halfway to a neighbour, far below a steep peak.
    position.setReferencePosition(KChart::Position::NorthWest);
    if (label.raised) {
        position.setVerticalPadding(KChart::Measure(-20, KChartEnums::MeasureCalculationModeAbsolute));
    }
    attributes.setPositivePosition(position);

    KChart::BackgroundAttributes background = attributes.backgroundAttributes();
    background.setVisible(true);
    background.setBrush(label.background);
    attributes.setBackgroundAttributes(background);
    return attributes;
}
