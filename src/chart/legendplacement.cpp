/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "legendplacement.h"

namespace Massif {

namespace {

bool isWest(KChart::Position corner)
{
    // Only the two west corners count; any other position is placed at the east edge by
    // legendRect.
    return corner == KChart::Position::NorthWest || corner == KChart::Position::SouthWest;
}

bool isNorth(KChart::Position corner)
{
    // Only the two north corners count; any other position is placed at the bottom edge.
    return corner == KChart::Position::NorthWest || corner == KChart::Position::NorthEast;
}

// The share of @p rect that lies under the curve; a label under it weighs more than all the curve.
double coverCost(const QRectF &rect, const QList<QPointF> &curve, const QList<QRectF> &labels)
{
    double covered = 0;
    for (qsizetype i = 1; i < curve.size(); ++i) {
        // Each segment counts over its overlap with rect in x, as if flat at its higher end (the
        // smaller y, since pixels grow downward), down to the rect's bottom. With rect 0..100 by
        // 0..50 and a segment from (20,30) to (60,40), the area is 40 × 20 = 800.
        const double from = qMax(rect.left(), qMin(curve.at(i - 1).x(), curve.at(i).x()));
        const double to = qMin(rect.right(), qMax(curve.at(i - 1).x(), curve.at(i).x()));
        const double top = qMax(rect.top(), qMin(curve.at(i - 1).y(), curve.at(i).y()));
        if (to > from && top < rect.bottom()) {
            covered += (to - from) * (rect.bottom() - top);
        }
    }
    // As a share of the rect, 800 over 5000 gives 0.16.
    double score = covered / (rect.width() * rect.height());
    for (const QRectF &label : labels) {
        if (label.intersects(rect)) {
            score += 10;
        }
    }
    return score;
}

} // namespace

KChart::Position legendPosition(ChartStyle::LegendPosition position)
{
    switch (position) {
    case ChartStyle::LegendPosition::North:
        return KChart::Position::North;
    case ChartStyle::LegendPosition::East:
        return KChart::Position::East;
    case ChartStyle::LegendPosition::South:
        return KChart::Position::South;
    case ChartStyle::LegendPosition::West:
        return KChart::Position::West;
    case ChartStyle::LegendPosition::Floating:
        break;
    }
    // Floating, and any value outside the named cases, leaves the legend floating.
    return KChart::Position::Floating;
}

Qt::Alignment legendAlignment(ChartStyle::LegendAlignment alignment, KChart::Position position)
{
    // A floating legend is neither vertical nor horizontal, so it keeps the requested alignment
    // unchanged. On the west side, Top stays AlignTop; at north, Top becomes AlignCenter.
    const bool vertical = position == KChart::Position::North || position == KChart::Position::South;
    const bool horizontal = position == KChart::Position::East || position == KChart::Position::West;
    switch (alignment) {
    case ChartStyle::LegendAlignment::Left:
        return horizontal ? Qt::AlignCenter : Qt::AlignLeft;
    case ChartStyle::LegendAlignment::Right:
        return horizontal ? Qt::AlignCenter : Qt::AlignRight;
    case ChartStyle::LegendAlignment::Top:
        return vertical ? Qt::AlignCenter : Qt::AlignTop;
    case ChartStyle::LegendAlignment::Bottom:
        return vertical ? Qt::AlignCenter : Qt::AlignBottom;
    case ChartStyle::LegendAlignment::Center:
        break;
    }
    return Qt::AlignCenter;
}

QList<KChart::Position> legendCorners(ChartStyle::LegendAlignment alignment)
{
    // The order counts, since bestLegendCorner keeps the earlier corner on ties: NorthEast leads
    // for Right, Top and Center.
    switch (alignment) {
    case ChartStyle::LegendAlignment::Left:
        return {KChart::Position::NorthWest, KChart::Position::SouthWest};
    case ChartStyle::LegendAlignment::Right:
        return {KChart::Position::NorthEast, KChart::Position::SouthEast};
    case ChartStyle::LegendAlignment::Top:
        return {KChart::Position::NorthEast, KChart::Position::NorthWest};
    case ChartStyle::LegendAlignment::Bottom:
        return {KChart::Position::SouthEast, KChart::Position::SouthWest};
    case ChartStyle::LegendAlignment::Center:
        break;
    }
    return {KChart::Position::NorthEast, KChart::Position::NorthWest, KChart::Position::SouthEast, KChart::Position::SouthWest};
}

QRectF legendRect(const QRectF &area, const QSizeF &size, KChart::Position corner)
{
    // West corners start at the area's left, the others end at its right; likewise north and top.
    // Area 0,0 400×300, size 100×50, SouthEast gives top-left (300,250).
    const QPointF topLeft(isWest(corner) ? area.left() : area.right() - size.width(), isNorth(corner) ? area.top() : area.bottom() - size.height());
    return QRectF(topLeft, size);
}

KChart::Position
bestLegendCorner(const QRectF &area, const QSizeF &size, const QList<KChart::Position> &corners, const QList<QPointF> &curve, const QList<QRectF> &labels)
{
    if (corners.isEmpty()) {
        // With no corners to weigh, the legend goes top right.
        return KChart::Position::NorthEast;
    }
    KChart::Position best = corners.constFirst();
    // The first corner is also the starting best, so a later corner must be strictly cheaper to
    // win.
    double bestCost = coverCost(legendRect(area, size, best), curve, labels);
    for (const KChart::Position corner : corners) {
        const double candidate = coverCost(legendRect(area, size, corner), curve, labels);
        // Ties keep the earlier corner: the legend does not jump between equals.
        if (candidate < bestCost - 1e-9) {
            best = corner;
            bestCost = candidate;
        }
    }
    return best;
}

} // namespace Massif
