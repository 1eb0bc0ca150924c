/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "legendplacement.h"

#include <QTest>

using Corners = QList<KChart::Position>;
using Points = QList<QPointF>;
using Rects = QList<QRectF>;

// Q_DECLARE_METATYPE lets QTest carry ChartStyle::LegendAlignment as a data column; addColumn and
// QFETCH both need the type registered as a metatype.
Q_DECLARE_METATYPE(ChartStyle::LegendAlignment)

namespace {
// A plane of 100 by 100, y growing downwards as on screen, and a legend of 30 by 20.
const QRectF Area(0, 0, 100, 100);
// With this legend and Area, legendRect gives corner rectangles such as NorthWest (0, 0, 30, 20)
// and SouthEast (70, 80, 30, 20), which are the rectangles the rows below are scored against.
const QSizeF Legend(30, 20);
// Low on the left, high on the right: the east corners stand on the curve.
const Points HighOnTheRight {{0, 100}, {50, 100}, {60, 10}, {100, 10}};
// Flat runs along y = 100, the bottom edge of the area on screen, so it gives the north corners no
// reason to differ.
const Points Flat {{0, 100}, {100, 100}};
} // namespace

class LegendPlacementTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row gives an alignment, a curve and label rectangles, and names the corner that
    // bestLegendCorner must choose from the corners legendCorners offers for that alignment.
    void bestCorner_data()
    {
        QTest::addColumn<ChartStyle::LegendAlignment>("alignment");
        QTest::addColumn<Points>("curve");
        QTest::addColumn<Rects>("labels");
        QTest::addColumn<KChart::Position>("expected");

        // With no curve and no labels every candidate scores the same, so the first corner in
        // Center's list, NorthEast, is kept.
        QTest::newRow("nothing to hide: the first corner") << ChartStyle::LegendAlignment::Center << Points() << Rects() << KChart::Position::NorthEast;
        QTest::newRow("curve high on the right") << ChartStyle::LegendAlignment::Center << HighOnTheRight << Rects() << KChart::Position::NorthWest;
        // Under Right alignment the label at (80, 5) lies in the NorthEast rectangle (70, 0, 30,
        // 20), so the legend goes to SouthEast even though the curve does not reach there.
        QTest::newRow("a label weighs more than the curve")
            << ChartStyle::LegendAlignment::Right << HighOnTheRight << Rects {QRectF(80, 5, 10, 10)} << KChart::Position::SouthEast;
        QTest::newRow("a label sends it where neither is")
            << ChartStyle::LegendAlignment::Center << HighOnTheRight << Rects {QRectF(5, 5, 10, 10)} << KChart::Position::SouthWest;
        QTest::newRow("left alignment avoids a label above")
            << ChartStyle::LegendAlignment::Left << Flat << Rects {QRectF(5, 5, 10, 10)} << KChart::Position::SouthWest;
        QTest::newRow("top alignment, flat curve: ties keep the first") << ChartStyle::LegendAlignment::Top << Flat << Rects() << KChart::Position::NorthEast;
        QTest::newRow("bottom alignment under a high curve") << ChartStyle::LegendAlignment::Bottom << HighOnTheRight << Rects() << KChart::Position::SouthWest;
    }

    void bestCorner()
    {
        QFETCH(ChartStyle::LegendAlignment, alignment);
        QFETCH(Points, curve);
        QFETCH(Rects, labels);
        QFETCH(KChart::Position, expected);

        // The candidates come from legendCorners(alignment), so each row tests the alignment's
        // corner list and the scoring together.
        const KChart::Position best = Massif::bestLegendCorner(Area, Legend, Massif::legendCorners(alignment), curve, labels);
        // Positions are compared through their name() strings.
        QCOMPARE(best.name(), expected.name());
    }

    void cornerRects()
    {
        QCOMPARE(Massif::legendRect(Area, Legend, KChart::Position::NorthWest), QRectF(0, 0, 30, 20));
        QCOMPARE(Massif::legendRect(Area, Legend, KChart::Position::SouthEast), QRectF(70, 80, 30, 20));
        // No corner at all still gives an answer rather than reading past an empty list.
        QCOMPARE(Massif::bestLegendCorner(Area, Legend, Corners(), Flat, Rects()).name(), KChart::Position::NorthEast.name());
    }
};

// Runs without a GUI application, since only rectangle and point arithmetic is tested.
QTEST_GUILESS_MAIN(LegendPlacementTest)

#include "legendplacementtest.moc"
