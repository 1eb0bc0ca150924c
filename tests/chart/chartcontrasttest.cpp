/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// Every series of the chart keeps its function's hue and stays seen on the
// background: light and dark schemes, and paper.

#include "bandplotter.h"
#include "colorcontrast.h"
#include "fixtures.h"
#include "memorychart.h"

#include <KChartChart>
#include <KChartLegend>
#include <KChartMarkerAttributes>
#include <KColorScheme>
#include <KConfigGroup>
#include <KSharedConfig>

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace Massif;

// Test object for chart contrast. It keeps the palette Qt starts with as the light scheme, and a
// dark scheme file in a temporary directory. Each data row applies one of them and checks series
// outlines, legend marker frames and peak label frames against the chart's background.
class ChartContrastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before all rows. It takes the light palette before any scheme is applied, because
    // cleanup puts exactly this palette back after each row.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_lightPalette = QApplication::palette();
        // Breeze Dark's window colours, as its colour scheme file has them.
        m_darkScheme = m_dir.filePath(QStringLiteral("TestDark.colors"));
        KConfig scheme(m_darkScheme, KConfig::SimpleConfig);
        // Window, View and Button get the same colours, so the background lookup finds the dark
        // background of 32,35,38 and the foreground of 252,252,252 whichever of these sets it
        // uses.
        for (const QString &set : {QStringLiteral("Window"), QStringLiteral("View"), QStringLiteral("Button")}) {
            KConfigGroup group(&scheme, QStringLiteral("Colors:") + set);
            group.writeEntry("BackgroundNormal", QStringLiteral("32,35,38"));
            group.writeEntry("BackgroundAlternate", QStringLiteral("41,44,48"));
            group.writeEntry("ForegroundNormal", QStringLiteral("252,252,252"));
        }
        // Writes the file to disk, so that KSharedConfig::openConfig on this path in applyScheme
        // reads these entries.
        scheme.sync();
    }

    // Runs after every row, including a failed one. The next row then starts from the light
    // palette with no scheme path set on the application.
    void cleanup()
    {
        applyScheme(QString());
    }

    void seriesSeen_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("paper");
        QTest::addRow("light") << false << false;
        QTest::addRow("dark") << true << false;
        QTest::addRow("paper from dark") << true << true;
    }

    void seriesSeen()
    {
        QFETCH(bool, dark);
        QFETCH(bool, paper);
        // An empty path selects the light palette.
        applyScheme(dark ? m_darkScheme : QString());
        auto data = loadFixture(QStringLiteral("many.massif"));
        QVERIFY(data);
        MemoryChart chart(data.get());
        chart.setPaperColours(paper);
        chart.resize(1000, 600);
        chart.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chart));
        const QColor background = chart.backgroundColour();
        // A dark background is expected only for dark without paper. For "paper from dark", dark
        // && !paper is false, so the lightness must be at least 128.
        QCOMPARE(background.lightness() < 128, dark && !paper);

        QStringList faint;
        const auto check = [&](const QString &what, const QColor &colour) {
            const double contrast = contrastRatio(colour, background);
            if (contrast < GraphicsContrast) {
                faint << QStringLiteral("%1 %2 (%3:1)").arg(what, colour.name()).arg(contrast, 0, 'f', 2);
            }
        };
        // The line along each area's top, in the area's hue.
        int series = 0;
        for (BandPlotter *diagram : {chart.totalDiagram(), chart.detailedDiagram()}) {
            // Model columns come in pairs and each pair is one series, so the column steps by two.
            // The series count runs over both diagrams, so it can be compared with the legend's
            // count.
            for (int column = 0; column < diagram->model()->columnCount(); column += 2, ++series) {
                const QColor fill = diagram->model()->data(diagram->model()->index(0, column), KChart::DatasetBrushRole).value<QBrush>().color();
                const QColor outline = diagram->outlineColour(column);
                check(QStringLiteral("line %1").arg(column), outline);
                // The outline's hue must be within 2 degrees of the fill's. A grey fill has
                // saturation 0 and Qt reports its hue as -1, so its hue is not compared.
                QVERIFY(qAbs(outline.hslHue() - fill.hslHue()) <= 2 || fill.hslSaturation() == 0);
            }
        }
        // More than eight series ensures the fixture exercises enough colours for the contrast
        // checks to mean something.
        QVERIFY2(series > 8, qPrintable(QString::number(series)));
        // The legend's marker frames.
        KChart::Legend *legend = chart.legend();
        // The legend must hold exactly one dataset per series counted above.
        QCOMPARE(int(legend->datasetCount()), series);
        for (uint dataset = 0; dataset < legend->datasetCount(); ++dataset) {
            check(QStringLiteral("marker %1").arg(dataset), legend->markerAttributes(dataset).pen().color());
        }
        // The peak labels' frames, as drawn: the colour that covers most of
        // the frame's top edge, in the one of its rows the 2-pixel pen fills.
        const QImage image = chart.chart()->grab().toImage();
        // labelAreas gives logical coordinates. The grabbed image is in device pixels, so every
        // coordinate is scaled by this ratio.
        const qreal ratio = chart.chart()->devicePixelRatioF();
        // Counts each pixel colour between left and right on row y, with alpha forced to opaque so
        // alpha-only differences count together, and returns the colour seen most often.
        const auto commonColour = [&image](int y, int left, int right) {
            QHash<QRgb, int> counts;
            for (int x = left; x < right; ++x) {
                ++counts[image.pixel(x, y) | 0xff000000];
            }
            QRgb common = 0;
            for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
                if (it.value() > counts.value(common)) {
                    common = it.key();
                }
            }
            return QColor::fromRgb(common);
        };
        int labels = 0;
        for (BandPlotter *diagram : {chart.totalDiagram(), chart.detailedDiagram()}) {
            const QList<QRectF> areas = diagram->labelAreas();
            for (const QRectF &area : areas) {
                QColor frame = background;
                // Scans rows from the frame's top to 3 logical pixels below it. At ratio 2 with
                // top 100, that is image rows 200 to 206. Rows the pen misses show the background,
                // so the row contrasting most with the background is kept. Left and right are
                // inset by 4 to skip the corners.
                for (int y = int(area.top() * ratio); y <= int((area.top() + 3) * ratio); ++y) {
                    const QColor row = commonColour(y, int((area.left() + 4) * ratio), int((area.right() - 4) * ratio));
                    if (contrastRatio(row, background) > contrastRatio(frame, background)) {
                        frame = row;
                    }
                }
                ++labels;
                check(QStringLiteral("label frame at %1,%2").arg(area.left()).arg(area.top()), frame);
            }
        }
        // At least four labels must be found, so that the frame check cannot pass with nothing to
        // look at.
        QVERIFY2(labels > 3, qPrintable(QString::number(labels)));
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral(", "))));
        // For a person to look at: QUILLMAP_SCREENSHOT_DIR=DIR.
        if (const QString dir = qEnvironmentVariable("QUILLMAP_SCREENSHOT_DIR"); !dir.isEmpty()) {
            // The file is named after the data tag with spaces replaced by dashes, for example
            // "paper-from-dark.png".
            image.save(QDir(dir).filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".png")));
        }
    }

private:
    // As a chosen scheme is applied: the palette, and the file KColorScheme reads.
    void applyScheme(const QString &path)
    {
        // An empty path clears the property with an invalid QVariant instead of setting it to an
        // empty string.
        qApp->setProperty("KDE_COLOR_SCHEME_PATH", path.isEmpty() ? QVariant() : QVariant(path));
        QApplication::setPalette(path.isEmpty() ? m_lightPalette : KColorScheme::createApplicationPalette(KSharedConfig::openConfig(path)));
    }

    // Holds the dark scheme file for the whole run. QTemporaryDir removes it when the test object
    // is destroyed.
    QTemporaryDir m_dir;
    QString m_darkScheme;
    QPalette m_lightPalette;
};

QTEST_MAIN(ChartContrastTest)

#include "chartcontrasttest.moc"
