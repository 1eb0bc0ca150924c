/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef LEGENDPLACEMENT_H
#define LEGENDPLACEMENT_H

#include "chartstyle.h"

#include <KChartEnums>
#include <KChartPosition>

#include <QList>
#include <QPointF>
#include <QRectF>

namespace Massif {

/// Where the chart puts a legend of @p position.
KChart::Position legendPosition(ChartStyle::LegendPosition position);

/// How a legend at @p position lines up; an alignment along the side it stands on is centred.
Qt::Alignment legendAlignment(ChartStyle::LegendAlignment alignment, KChart::Position position);

/// The corners of the plane a floating legend may take under @p alignment; centred means any.
QList<KChart::Position> legendCorners(ChartStyle::LegendAlignment alignment);

/// Where a legend of @p size stands in @p corner of @p area.
QRectF legendRect(const QRectF &area, const QSizeF &size, KChart::Position corner);

/**
 * The first of @p corners where a legend of @p size hides least: of the area
 * under @p curve (points on the plane, in time order) and, above all, of the
 * peak labels in @p labels.
 */
KChart::Position
bestLegendCorner(const QRectF &area, const QSizeF &size, const QList<KChart::Position> &corners, const QList<QPointF> &curve, const QList<QRectF> &labels);

} // namespace Massif

#endif
