/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "comparisonchart.h"

#include "filedata.h"
#include "fixtures.h"
#include "parser.h"
#include "snapshotitem.h"

#include <KChartAbstractCoordinatePlane>
#include <KChartCartesianAxis>
#include <KChartCartesianCoordinatePlane>
#include <KChartChart>
#include <KChartPlotter>

#include <QCheckBox>
#include <QFile>
#include <QLocale>
#include <QStandardItemModel>
#include <QTest>

#include <cmath>
#include <memory>

using namespace Massif;

namespace {

} // namespace

// Shows a real ComparisonChart and reads back its axes and data model, checking the tick values
// and how times in different units are plotted.
class ComparisonChartTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The axes read like the memory chart's: round size ticks in one binary
    // unit, and times as localized numbers without an exponent.
    void readableTicks_data()
    {
        QTest::addColumn<QString>("baseline");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("sizeTitle");
        // The expected size title follows the pair: it mentions heap and stacks when stacks.massif
        // is compared and mapped pages when pages.massif is, and says heap size otherwise.
        QTest::newRow("two runs") << QStringLiteral("compare-small.massif") << QStringLiteral("compare-large.massif") << QStringLiteral("memory heap size");
        QTest::newRow("stacks") << QStringLiteral("simple.massif") << QStringLiteral("stacks.massif") << QStringLiteral("memory size (heap and stacks)");
        QTest::newRow("pages") << QStringLiteral("simple.massif") << QStringLiteral("pages.massif") << QStringLiteral("memory size (mapped pages)");
    }

    void readableTicks()
    {
        QFETCH(QString, baseline);
        QFETCH(QString, current);
        QFETCH(QString, sizeTitle);
        const auto before = loadFixture(baseline);
        const auto after = loadFixture(current);
        QVERIFY(before && after);
        ComparisonChart chart;
        chart.setFiles(before.get(), after.get(), baseline, current);
        chart.resize(800, 500);
        chart.show();
        // Waiting for exposure and then grab() forces layout and a paint, so the plane's grid
        // dimensions and the axis labels exist before they are read.
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        chart.grab();

        auto *kchart = chart.findChild<KChart::Chart *>();
        auto *plane = static_cast<KChart::CartesianCoordinatePlane *>(kchart->coordinatePlane());
        auto *plotter = static_cast<KChart::Plotter *>(plane->diagram());
        const KChart::CartesianAxis *time = nullptr;
        const KChart::CartesianAxis *size = nullptr;
        // Every axis that is not at the bottom is taken as the size axis; time and size must both
        // end up set.
        for (const KChart::CartesianAxis *axis : plotter->axes()) {
            (axis->position() == KChart::CartesianAxis::Bottom ? time : size) = axis;
        }
        QVERIFY(time && size);
        QCOMPARE(size->titleText(), sizeTitle);

        const QLocale locale;
        // Plain numbers come back as the localized whole number, so "1e+08" must be shown as
        // 100000000 written by QLocale, not in exponent form.
        QCOMPARE(time->customizedLabel(QStringLiteral("1e+08")), locale.toString(qlonglong(100000000)));
        QCOMPARE(time->customizedLabel(QStringLiteral("250000")), locale.toString(qlonglong(250000)));

        // highest is the largest snapshot cost across both files, the value the size axis must
        // reach (checked against sizes.end below).
        quint64 highest = 0;
        for (const FileData *data : {before.get(), after.get()}) {
            for (const SnapshotItem *snapshot : data->snapshots()) {
                highest = qMax(highest, snapshot->cost());
            }
        }
        // Entry 1 of gridDimensionsList is the vertical (size) dimension, and its stepWidth is the
        // tick spacing in bytes.
        const KChart::DataDimension sizes = plane->gridDimensionsList().at(1);
        const QStringList units {QStringLiteral("B"), QStringLiteral("KiB"), QStringLiteral("MiB"), QStringLiteral("GiB")};
        // unitBytes is 1024 raised to floor(log base 1024 of highest): for highest 50752, log1024
        // is about 1.56, so the unit is 1024 bytes (KiB).
        const double unitBytes = std::pow(1024.0, std::floor(std::log(double(highest)) / std::log(1024.0)));
        // multiple is the step expressed in that unit; for example, a 5120-byte step in KiB gives
        // multiple 5.
        const double multiple = sizes.stepWidth / unitBytes;
        const double magnitude = std::pow(10.0, std::floor(std::log10(multiple)));
        const double mantissa = multiple / magnitude;
        // Dividing by the power of ten leaves the leading digit: multiple 5 gives magnitude 1 and
        // mantissa 5, and multiple 20 gives mantissa 2, both of which pass; the failure message
        // shows multiple.
        QVERIFY2(qFuzzyCompare(mantissa, 1.0) || qFuzzyCompare(mantissa, 2.0) || qFuzzyCompare(mantissa, 5.0), qPrintable(QString::number(multiple)));
        QVERIFY(sizes.end >= double(highest));
        QString unit;
        // Walks every tick from the first step up to the axis end, formatting the raw byte value
        // without decimals, as KChart would hand it to customizedLabel.
        for (int tick = 1; tick * sizes.stepWidth <= sizes.end; ++tick) {
            const QString label = size->customizedLabel(QString::number(tick * sizes.stepWidth, 'f', 0));
            const QString tickUnit = label.section(QLatin1Char(' '), -1);
            QVERIFY2(units.contains(tickUnit), qPrintable(label));
            if (unit.isEmpty()) {
                unit = tickUnit;
            }
            // The first tick's unit becomes the reference, so all ticks on the axis must use one
            // unit.
            QCOMPARE(tickUnit, unit);
            bool ok = false;
            // Everything before the last space is the number, parsed with the system locale; it
            // must equal tick times multiple, for example 15 for tick 3 with multiple 5.
            const double shown = QLocale::system().toDouble(label.section(QLatin1Char(' '), 0, -2), &ok);
            QVERIFY2(ok && std::abs(shown - tick * multiple) < 1e-6, qPrintable(label));
        }
    }

    // Times in different units share no axis: the chart shows each run's time as a share of it.
    void unlikeTimeUnits_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("shares");
        QTest::newRow("instructions and bytes") << QStringLiteral("time-b.massif") << true;
        QTest::newRow("instructions and milliseconds") << QStringLiteral("time-ms.massif") << true;
        QTest::newRow("both instructions") << QStringLiteral("compare-small.massif") << false;
    }

    // Compares simple.massif with runs whose time units are bytes or milliseconds, and once with a
    // run whose time unit is the same.
    void unlikeTimeUnits()
    {
        QFETCH(QString, current);
        QFETCH(bool, shares);
        const auto before = loadFixture(QStringLiteral("simple.massif"));
        const auto after = loadFixture(current);
        QVERIFY(before && after);
        ComparisonChart chart;
        chart.setFiles(before.get(), after.get(), QStringLiteral("simple.massif"), current);
        // isNormalized is expected exactly when the units differ, and the normalizeTime checkbox
        // is then disabled because the choice is not the user's.
        QCOMPARE(chart.isNormalized(), shares);
        auto *normalize = chart.findChild<QCheckBox *>(QStringLiteral("normalizeTime"));
        QVERIFY(normalize);
        QCOMPARE(normalize->isEnabled(), !shares);
        // The times plotted run from 0 to 100 on both sides.
        auto *model = chart.findChild<QStandardItemModel *>();
        QVERIFY(model);
        // Column 2 of the last row of the current run holds its plotted time, which reaches
        // exactly 100 only when times are plotted as shares.
        const double lastTime = model->index(int(after->snapshots().size()) - 1, 2).data().toDouble();
        QCOMPARE(qFuzzyCompare(lastTime, 100.0), shares);

        // A later pair in one unit lets the user choose again.
        chart.setFiles(before.get(), before.get(), QStringLiteral("simple.massif"), QStringLiteral("simple.massif"));
        QVERIFY(normalize->isEnabled());
    }
};

// QTEST_MAIN creates a full application because the chart is shown as a widget.
QTEST_MAIN(ComparisonChartTest)

#include "comparisoncharttest.moc"
