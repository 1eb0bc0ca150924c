/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "charttab.h"
#include "bandplotter.h"
#include "detailedcostmodel.h"
#include "filedata.h"
#include "fixtures.h"
#include "formatting.h"
#include "memorychart.h"
#include "modal.h"
#include "settings.h"
#include "snapshotitem.h"
#include "totalcostmodel.h"
#include "treeleafitem.h"

#include <KChartCartesianAxis>
#include <KChartCartesianCoordinatePlane>
#include <KChartChart>
#include <KChartDataValueAttributes>
#include <KChartGlobal>
#include <KChartLegend>
#include <KChartLineAttributes>
#include <KChartPlotter>

#include <KActionCollection>
#include <KConfig>
#include <KFormat>
#include <KLocalizedString>
#include <KSharedConfig>
#include <KStandardAction>
#include <KXMLGUIFactory>
#include <KXmlGuiWindow>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using Massif::Settings;

namespace {

/// A fixture whose header line "cmd:" is replaced.
std::unique_ptr<Massif::FileData> parseWithCommand(const QString &name, const QByteArray &command)
{
    // Reads the fixture's raw bytes so that its command line can be swapped before parsing. If the
    // fixture cannot be opened, an empty pointer is returned and callers fail on QVERIFY(data).
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QByteArray text = file.readAll();
    // The offset 6 is the length of "\ncmd: ", so start points at the first character of the
    // command itself.
    const qsizetype start = text.indexOf("\ncmd: ") + 6;
    // Replaces everything from the command's start up to the end of that line. For example, "cmd:
    // ./simple\n" becomes "cmd: ./prog<in.txt >out.txt\n", and every other header line stays as it
    // was.
    text.replace(start, text.indexOf('\n', start) - start, command);
    return parseBytes(text);
}

// The peak snapshot as the raw text gives it. A number of -1 and a cost of 0 mean that no snapshot
// was marked as the peak.
struct PeakLine
{
    // The value after "snapshot=", or -1 while no snapshot has been read.
    int number = -1;
    // The sum of heap and stack bytes. Extra heap bytes are not counted, to match the peak label
    // the chart shows.
    quint64 cost = 0;
};

/// The peak snapshot as read straight from the file text.
PeakLine peakFromFile(const QString &name)
{
    // Parses nothing through the program's own parser, so the tests have an independent figure to
    // compare the chart's header and peak label against.
    QFile file(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name);
    // A fixture that fails to open reads as at end, and the function returns the empty PeakLine.
    file.open(QIODevice::ReadOnly);
    PeakLine current;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("snapshot=")) {
            // Each "snapshot=" line starts a new record and drops the sums of the one before.
            // mid(9) skips the nine characters of "snapshot=".
            current = {line.mid(9).toInt(), 0};
        } else if (line.startsWith("mem_heap_B=") || line.startsWith("mem_stacks_B=")) {
            // Heap and stack byte lines of the current snapshot are added together. For example,
            // mem_heap_B=1000 and mem_stacks_B=24 give a cost of 1024.
            current.cost += line.mid(line.indexOf('=') + 1).toULongLong();
        } else if (line == "heap_tree=peak") {
            // "heap_tree=" follows the byte counts within a snapshot, so the sums are complete
            // when the peak marker is seen.
            return current;
        }
    }
    // No snapshot was marked "peak", so the caller sees number -1.
    return {};
}

int snapshotCountInFile(const QString &name)
{
    // Counts the snapshots straight from the text, to check the total model against it.
    QFile file(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name);
    file.open(QIODevice::ReadOnly);
    // Counts only "snapshot=" occurrences that start a line after a newline.
    return file.readAll().count("\nsnapshot=");
}

QString renderedText(const QString &html)
{
    // Lays out the label's rich text so it can be compared as plain text.
    QTextDocument document;
    document.setHtml(html);
    // toPlainText() turns line breaks into U+2028 and keeps non-breaking spaces. Both are mapped
    // to '\n' and ' ', so the expected strings can use ordinary characters.
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).replace(QChar::Nbsp, QLatin1Char(' '));
}

quint8 transparency(const QAbstractItemModel *model, int row, int column)
{
    // The alpha that the tab gave the line at this cell through KChart's line attributes role. The
    // tests expect 255 for a selected point and lower values for dimmed ones.
    return model->index(row, column).data(KChart::LineAttributesRole).value<KChart::LineAttributes>().transparency();
}

/// Reads the tab's parts the way a user meets them: through the chart widget.
struct ChartParts
{
    // The casts assume that the plane's first diagram is the total curve and its second is the
    // stacked functions, each a KChart::Plotter fed by the program's own models. The spin box is
    // found inside the widget of the "stackNum" widget action.
    explicit ChartParts(ChartTab *tab)
        : chart(tab->findChild<KChart::Chart *>())
        , plane(static_cast<KChart::CartesianCoordinatePlane *>(chart->coordinatePlane()))
        , total(static_cast<KChart::Plotter *>(plane->diagrams().at(0)))
        , detailed(static_cast<KChart::Plotter *>(plane->diagrams().at(1)))
        , totalModel(static_cast<Massif::TotalCostModel *>(total->model()))
        , detailedModel(static_cast<Massif::DetailedCostModel *>(detailed->model()))
        , legend(chart->legend())
        , header(tab->findChild<MemoryChart *>()->header())
        , stackNumBox(static_cast<QWidgetAction *>(tab->actionCollection()->action(QStringLiteral("stackNum")))->defaultWidget()->findChild<QSpinBox *>())
    {
    }

    // The single KChart chart inside the tab.
    KChart::Chart *chart;
    KChart::CartesianCoordinatePlane *plane;
    // Diagram 0 of the plane: the total cost curve.
    KChart::Plotter *total;
    // Diagram 1 of the plane: the stacked function datasets.
    KChart::Plotter *detailed;
    Massif::TotalCostModel *totalModel;
    // Each shown function takes two columns here, an even one for time and the odd one after it
    // for cost, as the loops below read them.
    Massif::DetailedCostModel *detailedModel;
    KChart::Legend *legend;
    // The rich-text label above the chart, with the program name and the peak.
    QLabel *header;
    // The spin box that sets how many functions are stacked.
    QSpinBox *stackNumBox;

    /// A chart pixel where @p wanted reports @p expected and @p other reports nothing,
    /// searched around the plane position of (x, y).
    QPoint pixelFor(const KChart::AbstractDiagram *wanted, const QModelIndex &expected, const KChart::AbstractDiagram *other, double x, double y) const
    {
        // Diagrams only know their hit areas after they have been painted, so indexAt() would find
        // nothing before this grab.
        chart->grab(); // fills the diagrams' hit areas
        // The pixel that corresponds to the data point (x, y) on the plane.
        const QPoint centre = plane->translate(QPointF(x, y)).toPoint();
        // Squares that grow from the centre, up to 39 pixels out, so the pixel nearest the wanted
        // point is found first. Inner pixels are checked again on each larger square.
        for (int radius = 0; radius < 40; ++radius) {
            for (int dy = -radius; dy <= radius; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const QPoint point = centre + QPoint(dx, dy);
                    // With other set, a pixel where both diagrams report a hit is rejected, so a
                    // click there cannot be claimed by the other diagram.
                    if (wanted->indexAt(point) == expected && !(other && other->indexAt(point).isValid())) {
                        return point;
                    }
                }
            }
        }
        // No match within the search area. Callers check x() >= 0 before they click.
        return {-1, -1};
    }

    QStringList legendTexts() const
    {
        QStringList texts;
        for (uint i = 0; i < legend->datasetCount(); ++i) {
            texts << legend->text(i);
        }
        // Sorted, so the comparison does not depend on the order in which the legend lists its
        // datasets.
        texts.sort();
        return texts;
    }

    QList<std::pair<int, int>> labelledDetailedCells() const
    {
        QList<std::pair<int, int>> cells;
        for (int row = 0; row < detailedModel->rowCount(); ++row) {
            for (int column = 0; column < detailedModel->columnCount(); ++column) {
                // A cell counts as labelled when its data value label is visible, meaning a peak
                // label would be drawn there.
                if (detailed->dataValueAttributes(detailedModel->index(row, column)).isVisible()) {
                    // Appended in row-major order, which is the order std::sort gives the marker
                    // pairs, so the two lists compare equal when they hold the same cells.
                    cells.append({row, column});
                }
            }
        }
        return cells;
    }

    QList<std::pair<int, int>> markerCells() const
    {
        QList<std::pair<int, int>> cells;
        // peakMarkers() is keyed by model index. Only the keys are used here.
        const auto markers = detailedModel->peakMarkers();
        for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
            cells.append({it.key().row(), it.key().column()});
        }
        // Pairs sort by row and then by column, to match labelledDetailedCells().
        std::sort(cells.begin(), cells.end());
        return cells;
    }
};

/// The range KChart's own plotter finds in the data of @p diagram.
QPair<QPointF, QPointF> kchartDataRange(const KChart::Plotter *diagram)
{
    // A throwaway chart with KChart's stock plotter of the same type on the same model. Its
    // boundaries are the reference for the program's own plotters.
    KChart::Chart reference;
    auto *plotter = new KChart::Plotter;
    plotter->setType(diagram->type());
    plotter->setModel(diagram->model());
    // Puts the stock plotter into the reference chart's plane, where it can compute boundaries.
    reference.coordinatePlane()->replaceDiagram(plotter);
    // The result is returned by value, so nothing here refers to the reference chart once it is
    // destroyed.
    return plotter->dataBoundaries();
}

/// A document tab as the document widget holds it: with a parent GUI client, shown.
struct ShownTab
{
    // Members are built in the order they are declared: guiParent first, then the tab, then parts,
    // which needs the tab. They are destroyed in reverse, so the tab goes before its GUI parent.
    explicit ShownTab(Massif::FileData *data) : tab(new ChartTab(data, &guiParent, nullptr)), parts(tab.get())
    {
        // The same size as the default row of legendLeavesPeakLabelsFree, so layouts across tests
        // are comparable.
        tab->resize(780, 560);
        tab->show();
        // A window that is not exposed only gives a warning. Later pixel checks fail on their own
        // if nothing was drawn.
        if (!QTest::qWaitForWindowExposed(tab.get())) {
            qWarning() << "the tab was not exposed";
        }
    }

    // Stands in for the document widget's XML GUI client that a tab is given as its parent.
    KXMLGUIClient guiParent;
    std::unique_ptr<ChartTab> tab;
    ChartParts parts;
};

} // namespace

class ChartTabTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Redirects QStandardPaths to test locations, so the user's real configuration is neither
        // read nor written.
        QStandardPaths::setTestModeEnabled(true);
        // Its messages about bad settings are debug output, off by default.
        QLoggingCategory::setFilterRules(QStringLiteral("quillmap.chart.debug=true"));
        KLocalizedString::setApplicationDomain(QByteArrayLiteral("quillmap"));
        // The XML GUI files are compiled in under the program's component name.
        QCoreApplication::setApplicationName(QStringLiteral("quillmap"));
        // Gives the settings their own config file name, separate from the application's.
        KConfig::setMainConfigName(QStringLiteral("charttabtestrc"));
        // Lets signals that carry a QMenu pointer be queued or recorded by QSignalSpy.
        qRegisterMetaType<QMenu *>();
    }

    void init()
    {
        // Every test starts from the default settings: the group is deleted, the change is
        // written, and the settings object reads it again.
        KSharedConfig::openConfig()->deleteGroup(QStringLiteral("Settings"));
        KSharedConfig::openConfig()->sync();
        Settings::self()->read();
        // Resets the global formatting options, which fontSizeAndPrecisionFromSettings and
        // settingsChangeRedrawsEverything change, so no test sees another's precision.
        Massif::setFormattingOptions({});
    }

    void datasetsAndLegend_data()
    {
        QTest::addColumn<QString>("fixture");
        // The number of functions the tab should stack, or -1 to skip that check.
        QTest::addColumn<int>("datasets");
        // The unit that should appear in the time axis title.
        QTest::addColumn<QString>("timeUnit");
        QTest::addColumn<QString>("sizeTitle");
        const QString heap = QStringLiteral("memory heap size");
        QTest::newRow("simple") << QStringLiteral("simple.massif") << 3 << QStringLiteral("i") << heap;
        QTest::newRow("many functions") << QStringLiteral("many.massif") << 10 << QStringLiteral("i") << heap;
        QTest::newRow("milliseconds") << QStringLiteral("time-ms.massif") << 3 << QStringLiteral("ms") << heap;
        // The stacks fixture only checks that the size title names heap and stacks, so its
        // function count is left open.
        QTest::newRow("stacks") << QStringLiteral("stacks.massif") << -1 << QStringLiteral("i") << QStringLiteral("memory size (heap and stacks)");
    }

    void datasetsAndLegend()
    {
        QFETCH(QString, fixture);
        QFETCH(int, datasets);
        QFETCH(QString, timeUnit);
        QFETCH(QString, sizeTitle);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;

        // One row of the total model for each snapshot in the file.
        QCOMPARE(parts.totalModel->rowCount(), snapshotCountInFile(fixture));
        QCOMPARE(parts.detailed->type(), KChart::Plotter::Stacked);
        if (datasets >= 0) {
            // Two model columns per dataset, one for time and one for cost. For example, the three
            // functions of simple.massif make six columns.
            QCOMPARE(parts.detailedModel->columnCount(), 2 * datasets);
        }
        // The stack count starts at 10 and can be set from 0 to 50.
        QCOMPARE(parts.stackNumBox->value(), 10);
        QCOMPARE(parts.stackNumBox->minimum(), 0);
        QCOMPARE(parts.stackNumBox->maximum(), 50);

        // The legend should hold the total curve's title plus one entry per function header, which
        // sits on each even column.
        QStringList expected {parts.totalModel->headerData(0, Qt::Horizontal).toString()};
        for (int column = 0; column < parts.detailedModel->columnCount(); column += 2) {
            expected << parts.detailedModel->headerData(column, Qt::Horizontal).toString();
        }
        expected.sort();
        // KChart paints every legend that was not hidden on purpose (re-adding a
        // legend to its layout hides the widget without that mark).
        QVERIFY(!(parts.legend->isHidden() && parts.legend->testAttribute(Qt::WA_WState_ExplicitShowHide)));
        QCOMPARE(parts.legendTexts(), expected);

        QStringList axisTitles;
        const auto axes = parts.total->axes();
        for (const KChart::CartesianAxis *axis : axes) {
            axisTitles << axis->titleText();
        }
        // The time axis comes first and then the size axis, and each title depends on the file.
        QCOMPARE(axisTitles, QStringList({QStringLiteral("time in ") + timeUnit, sizeTitle}));

        // The peak of the total curve and of every shown function is labelled.
        const QModelIndex totalPeak = parts.totalModel->peakSnapshotIndex();
        QVERIFY(parts.total->dataValueAttributes(totalPeak).isVisible());
        // The label is the file's heap plus stack bytes at the peak, formatted with one decimal.
        // For example, 142336 bytes read as "139.0 KiB".
        QCOMPARE(parts.total->dataValueAttributes(totalPeak).dataLabel(), KFormat().formatByteSize(double(peakFromFile(fixture).cost), 1));
        // Exactly the cells that are peak markers carry a visible label, no more and no fewer.
        QCOMPARE(parts.labelledDetailedCells(), parts.markerCells());
        // One marker for each shown function. columnCount / 2 is the number of functions.
        QCOMPARE(parts.markerCells().size(), parts.detailedModel->columnCount() / 2);
    }

    // Entries that would read alike are told apart, as in real profiles where one
    // function allocates from two lines, or two calls of one line.
    void legendEntriesDistinct_data()
    {
        QTest::addColumn<QString>("fixture");
        // Legend texts that must each appear. Every entry must also be unique.
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("two lines of render") << QStringLiteral("../../examples/massif.out.example")
                                             << QStringList({QStringLiteral("render (example.c:69)"), QStringLiteral("render (example.c:73)")});
        QTest::newRow("two calls on one line") << QStringLiteral("sites.massif")
                                               << QStringList({QStringLiteral("0x1091C3: either"), QStringLiteral("0x1091CF: either")});
    }

    void legendEntriesDistinct()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, expected);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        ShownTab shown(data.get());
        const QStringList texts = shown.parts.legendTexts();
        // Building a set drops duplicates, so equal sizes mean that no two legend entries read
        // alike.
        QCOMPARE(QSet<QString>(texts.cbegin(), texts.cend()).size(), texts.size());
        for (const QString &text : std::as_const(expected)) {
            // On failure, every legend text is printed, joined by " | ".
            QVERIFY2(texts.contains(text), qPrintable(texts.join(QLatin1String(" | "))));
        }
    }

    void axisLabels()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        const auto axes = shown.parts.total->axes();
        // Only two axes are expected: time first, then size.
        QCOMPARE(axes.size(), 2);
        const KChart::CartesianAxis *time = axes.at(0);
        const KChart::CartesianAxis *size = axes.at(1);
        QCOMPARE(time->position(), KChart::CartesianAxis::Bottom);
        QCOMPARE(size->position(), KChart::CartesianAxis::Right);

        // Times as the program writes numbers: localized, grouped, never with an exponent.
        const QLocale locale;
        QCOMPARE(time->customizedLabel(QStringLiteral("250")), QStringLiteral("250"));
        QCOMPARE(time->customizedLabel(QStringLiteral("1234567")), locale.toString(qlonglong(1234567)));
        // KChart hands over tick values in exponent form. The axis must write them out as a
        // grouped integer in the current locale.
        QCOMPARE(time->customizedLabel(QStringLiteral("1e+08")), locale.toString(qlonglong(100000000)));
        QCOMPARE(time->customizedLabel(QStringLiteral("0.5")), locale.toString(0.5));
        // The floating point noise of 0.1 + 0.2 must not reach the label.
        QCOMPARE(time->customizedLabel(QStringLiteral("0.30000000000000004")), locale.toString(0.3));
        // The peak of 139 KiB: ticks every 20 KiB, written in KiB as the peak label is.
        QCOMPARE(size->customizedLabel(QStringLiteral("20480")), QStringLiteral("20 KiB"));
        // 143360 is 140 × 1024, so the tick reads 140 KiB.
        QCOMPARE(size->customizedLabel(QStringLiteral("143360")), QStringLiteral("140 KiB"));
        QCOMPARE(size->customizedLabel(QStringLiteral("0")), QStringLiteral("0 KiB"));
        // An empty tick string stays empty instead of turning into "0".
        QCOMPARE(size->customizedLabel(QString()), QString());
    }

    // The size axis speaks the peak labels' units (powers of 1024), with ticks
    // at round numbers of them, so that a labelled peak sits where the axis says.
    void sizeAxisInLabelUnits_data()
    {
        QTest::addColumn<QString>("fixture");
        // The unit that the peak label should use. An empty value accepts any unit in the list
        // below.
        QTest::addColumn<QString>("unit");
        QTest::newRow("KiB") << QStringLiteral("simple.massif") << QStringLiteral("KiB");
        QTest::newRow("MiB, pages as heap") << QStringLiteral("pages.massif") << QStringLiteral("MiB");
        QTest::newRow("few KiB") << QStringLiteral("many.massif") << QString();
        QTest::newRow("stacks") << QStringLiteral("stacks.massif") << QString();
        QTest::newRow("bytes as time") << QStringLiteral("time-b.massif") << QStringLiteral("KiB");
    }

    void sizeAxisInLabelUnits()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, unit);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        parts.chart->grab(); // lays the plane out

        const QString peakLabel = parts.total->dataValueAttributes(parts.totalModel->peakSnapshotIndex()).dataLabel();
        // The last word of the peak label, for example "KiB" in "139.0 KiB".
        const QString peakUnit = peakLabel.section(QLatin1Char(' '), -1);
        if (!unit.isEmpty()) {
            QCOMPARE(peakUnit, unit);
        }
        const QStringList units {QStringLiteral("B"), QStringLiteral("KiB"), QStringLiteral("MiB"), QStringLiteral("GiB")};
        QVERIFY2(units.contains(peakUnit), qPrintable(peakLabel));
        // The position in the list gives the power of 1024. For example, KiB at index 1 gives 1024
        // bytes and MiB at index 2 gives 1048576 bytes.
        const double unitBytes = std::pow(1024.0, units.indexOf(peakUnit));

        // Entry 1 of the grid dimensions is the vertical one, measured in bytes.
        const KChart::DataDimension sizes = parts.plane->gridDimensionsList().at(1);
        // The tick step in label units, for example a 20480-byte step / 1024 = 20 KiB, which must
        // be one of the round numbers below.
        const double multiple = sizes.stepWidth / unitBytes;
        const QList<double> round {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500};
        QVERIFY2(std::any_of(round.cbegin(),
                             round.cend(),
                             [multiple](double r) {
                                 return qFuzzyCompare(r, multiple);
                             }),
                 qPrintable(QString::number(multiple)));
        // The number of steps from zero to the top of the axis. For example, 143360 / 20480 = 7,
        // which lies within 3 to 9.
        const double intervals = sizes.end / sizes.stepWidth;
        QVERIFY2(intervals >= 3 && intervals <= 9, qPrintable(QString::number(intervals)));

        const KChart::CartesianAxis *size = parts.total->axes().at(1);
        const QLocale locale = QLocale::system();
        // Every tick from zero up to the top must carry the peak's unit and show its value in that
        // unit.
        for (int tick = 0; tick * sizes.stepWidth <= sizes.end; ++tick) {
            const double value = tick * sizes.stepWidth;
            // The tick is passed as a whole number of bytes, as the axis receives it.
            const QString label = size->customizedLabel(QString::number(value, 'f', 0));
            QCOMPARE(label.section(QLatin1Char(' '), -1), peakUnit);
            bool ok = false;
            // Reads the number back in the system locale, everything before the unit.
            const double shown = locale.toDouble(label.section(QLatin1Char(' '), 0, -2), &ok);
            QVERIFY2(ok, qPrintable(label));
            // For example, tick 2 with a 20480-byte step is 40960 bytes and must read 40 KiB.
            QVERIFY2(qAbs(shown - value / unitBytes) < 1e-6, qPrintable(label));
        }
    }

    // The total's peak label stands right above the peak, not halfway down the
    // slope that leads to it.
    void totalPeakLabelAbovePeak_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("steep peak") << QStringLiteral("../../examples/massif.out.example");
        QTest::newRow("early peak") << QStringLiteral("early-peak.massif");
        QTest::newRow("late peak") << QStringLiteral("simple.massif");
    }

    void totalPeakLabelAbovePeak()
    {
        QFETCH(QString, fixture);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        const QImage image = parts.chart->grab().toImage();
        // The pixel of the peak, at the peak's time and total cost.
        const QPoint peak = parts.plane->translate(QPointF(data->peak()->time(), double(data->peak()->cost()))).toPoint();
        // The red frame of the label, in the band above the peak where no curve runs.
        int frame = 0;
        // A band from 50 to 8 pixels above the peak and up to 90 pixels to either side, clamped to
        // the image. The peak label's red frame should be here.
        for (int y = qMax(0, peak.y() - 50); y < peak.y() - 8; ++y) {
            for (int x = qMax(0, peak.x() - 90); x < qMin(image.width(), peak.x() + 90); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Strongly red pixels only. The curves' own colours must not count.
                if (pixel.red() > 200 && pixel.green() < 40 && pixel.blue() < 40) {
                    ++frame;
                }
            }
        }
        // More than 40 red pixels means a frame is drawn there and not further down the slope.
        QVERIFY2(frame > 40, qPrintable(QString::number(frame)));
    }

    // Peak labels that would cover one another are left out, and every label
    // drawn shows its dataset's frame where the legend placement expects it.
    void peakLabelsApartAndWhereReported_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("labels at one snapshot") << QStringLiteral("../../examples/massif.out.example");
        QTest::newRow("many functions") << QStringLiteral("many.massif");
        QTest::newRow("sites") << QStringLiteral("sites.massif");
        QTest::newRow("every snapshot detailed") << QStringLiteral("simple-detailed.massif");
    }

    void peakLabelsApartAndWhereReported()
    {
        QFETCH(QString, fixture);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        const QImage image = parts.chart->grab().toImage();
        // Both plotters are program subclasses of KChart::Plotter, and the cast exposes the label
        // areas they recorded while painting.
        const auto *total = static_cast<const BandPlotter *>(parts.total);
        const auto *detailed = static_cast<const BandPlotter *>(parts.detailed);
        const QList<QRectF> totalLabels = total->labelAreas();
        const QList<QRectF> detailedLabels = detailed->labelAreas();
        // The total curve has exactly one label, at its peak.
        QCOMPARE(totalLabels.size(), 1);
        QVERIFY(!detailedLabels.isEmpty());
        // Labels that would overlap are dropped, so there can be fewer labels than markers but
        // never more.
        QVERIFY(detailedLabels.size() <= parts.detailedModel->peakMarkers().size());

        const QList<QRectF> all = totalLabels + detailedLabels;
        // Each pair of detailed labels is checked once. None may overlap.
        for (qsizetype i = 0; i < detailedLabels.size(); ++i) {
            for (qsizetype j = i + 1; j < detailedLabels.size(); ++j) {
                QVERIFY2(!detailedLabels.at(i).intersects(detailedLabels.at(j)), qPrintable(QStringLiteral("labels %1 and %2").arg(i).arg(j)));
            }
        }
        // The middle of a label's top frame line, unless another label lies over it.
        int framesSeen = 0;
        for (const QRectF &label : all) {
            // A point one pixel inside the top edge of the label, halfway across, where its frame
            // line runs.
            const QPoint top(int(label.center().x()), int(label.top()) + 1);
            const bool covered = std::any_of(all.cbegin(), all.cend(), [&](const QRectF &other) {
                // The address test skips the label itself, since the loop runs over the same list.
                // Other labels are widened by a pixel so that their frames count as covering too.
                return &other != &label && other.adjusted(-1, -1, 1, 1).contains(top);
            });
            // Points hidden under another label, or outside the image, say nothing about this
            // label's frame.
            if (covered || !image.rect().contains(top)) {
                continue;
            }
            const QColor pixel = image.pixelColor(top);
            // A frame is drawn in its dataset's colour, so the pixel must be clearly saturated,
            // not grey or white.
            QVERIFY2(pixel.saturation() > 150, qPrintable(pixel.name()));
            ++framesSeen;
        }
        // At least two frames were really checked, so the test cannot pass on hidden labels alone.
        QVERIFY(framesSeen >= 2);
    }

    // The total names what it counts: stacks or mapped pages are not heap.
    void totalNamesWhatItCounts_data()
    {
        QTest::addColumn<QString>("fixture");
        // The expected header of the total curve, which is also its legend entry.
        QTest::addColumn<QString>("curve");
        // The expected title of the size axis.
        QTest::addColumn<QString>("axis");
        QTest::newRow("heap") << QStringLiteral("simple.massif") << QStringLiteral("Total Memory Heap Consumption") << QStringLiteral("memory heap size");
        QTest::newRow("stacks") << QStringLiteral("stacks.massif") << QStringLiteral("Total Memory Consumption (Heap and Stacks)")
                                << QStringLiteral("memory size (heap and stacks)");
        QTest::newRow("pages") << QStringLiteral("pages.massif") << QStringLiteral("Total Memory Consumption (Mapped Pages)")
                               << QStringLiteral("memory size (mapped pages)");
    }

    void totalNamesWhatItCounts()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, curve);
        QFETCH(QString, axis);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        QCOMPARE(parts.totalModel->headerData(0, Qt::Horizontal).toString(), curve);
        QVERIFY(parts.legendTexts().contains(curve));
        QCOMPARE(parts.total->axes().at(1)->titleText(), axis);
        // The tooltip of the first snapshot's cost cell.
        const QString tooltip = parts.totalModel->index(0, 1).data(Qt::ToolTipRole).toString();
        // Only a profile of mapped pages has no heap cost in its tooltip.
        QCOMPARE(tooltip.contains(QLatin1String("Heap cost")), fixture != QLatin1String("pages.massif"));

        // Without the options in the description, stack bytes still tell.
        if (fixture == QLatin1String("stacks.massif")) {
            // A description without the stack option. A second tab built on this data must still
            // call the total heap and stacks.
            data->setDescription(QStringLiteral("--depth=10"));
            ShownTab again(data.get());
            QCOMPARE(again.parts.totalModel->headerData(0, Qt::Horizontal).toString(), curve);
        }
    }

    void headerNamesProgramAndPeak()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        const PeakLine peak = peakFromFile(QStringLiteral("simple.massif"));
        // The fixture must mark a peak, or the header cannot be checked against it.
        QVERIFY(peak.number > 0);
        QCOMPARE(
            renderedText(shown.parts.header->text()),
            QStringLiteral("Memory consumption of ./simple\nPeak of %1 at snapshot #%2").arg(KFormat().formatByteSize(double(peak.cost), 1)).arg(peak.number));
        // The tooltip holds the full command and the options recorded in the file.
        QCOMPARE(renderedText(shown.parts.header->toolTip()), QStringLiteral("Command: ./simple\nValgrind Options: --massif-out-file=simple.massif"));
    }

    // A command may hold characters that mean something in markup; the header
    // shows it as it was run.
    void headerShowsCommandVerbatim_data()
    {
        QTest::addColumn<QByteArray>("command");
        // Only the first word of the command: the header cuts at the first blank, and markup
        // characters must show literally.
        QTest::addColumn<QString>("program");
        QTest::newRow("redirection") << QByteArrayLiteral("./prog<in.txt >out.txt") << QStringLiteral("./prog<in.txt");
        QTest::newRow("tags and entities") << QByteArrayLiteral("./a&amp;b<b>bold</b> x&y") << QStringLiteral("./a&amp;b<b>bold</b>");
        // A command of only blanks leaves the header with no program name. The comparisons below
        // trim for this reason.
        QTest::newRow("only blanks") << QByteArrayLiteral("   ") << QString();
    }

    void headerShowsCommandVerbatim()
    {
        QFETCH(QByteArray, command);
        QFETCH(QString, program);
        auto data = parseWithCommand(QStringLiteral("simple.massif"), command);
        QVERIFY(data);
        ShownTab shown(data.get());
        const QString header = renderedText(shown.parts.header->text());
        // Both sides are trimmed, so an empty program compares equal to the bare prefix.
        QCOMPARE(header.section(QLatin1Char('\n'), 0, 0).trimmed(), QString(QStringLiteral("Memory consumption of ") + program).trimmed());
        QVERIFY(header.section(QLatin1Char('\n'), 1).startsWith(QLatin1String("Peak of ")));
        // The tooltip shows the whole command as the parser stored it, not only the program name.
        QCOMPARE(renderedText(shown.parts.header->toolTip()).section(QLatin1Char('\n'), 0, 0).trimmed(),
                 QString(QStringLiteral("Command: ") + data->command()).trimmed());
    }

    void toggleActions()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        QAction *toggleTotal = shown.tab->actionCollection()->action(QStringLiteral("toggle_total"));
        QAction *toggleDetailed = shown.tab->actionCollection()->action(QStringLiteral("toggle_detailed"));
        // Both toggles start checked, with both diagrams shown.
        QVERIFY(toggleTotal->isCheckable() && toggleTotal->isChecked());
        QVERIFY(toggleDetailed->isCheckable() && toggleDetailed->isChecked());

        // Triggering a checked action unchecks it and hides its diagram, without touching the
        // other one.
        toggleTotal->trigger();
        QVERIFY(parts.total->isHidden());
        QVERIFY(!parts.detailed->isHidden());
        toggleDetailed->trigger();
        QVERIFY(parts.detailed->isHidden());

        // The slots are called by name through the meta-object, as a signal connection would. The
        // call fails if the slot does not exist.
        QVERIFY(QMetaObject::invokeMethod(shown.tab.get(), "showTotalGraph", Q_ARG(bool, true)));
        QVERIFY(!parts.total->isHidden());
        // Showing a graph through its slot must check the action too, so the two stay in step.
        QVERIFY(toggleTotal->isChecked());
        QVERIFY(QMetaObject::invokeMethod(shown.tab.get(), "showDetailedGraph", Q_ARG(bool, true)));
        QVERIFY(!parts.detailed->isHidden());
        QVERIFY(toggleDetailed->isChecked());
    }

    void stackCountToZeroAndBack()
    {
        auto data = loadFixture(QStringLiteral("many.massif"));
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        // By default many.massif stacks ten functions, giving 20 columns.
        QCOMPARE(parts.detailedModel->columnCount(), 20);

        // With zero functions the model has no columns and the legend shows only the total.
        parts.stackNumBox->setValue(0);
        QCOMPARE(parts.detailedModel->columnCount(), 0);
        QCOMPARE(parts.detailedModel->datasetLimit(), 0);
        QCOMPARE(parts.legend->datasetCount(), 1u);
        // The tab must paint with no datasets at all.
        shown.tab->grab(); // paints without datasets

        parts.stackNumBox->setValue(4);
        // Four functions: 8 columns and 5 legend entries, counting the total.
        QCOMPARE(parts.detailedModel->columnCount(), 8);
        QCOMPARE(parts.legend->datasetCount(), 5u);
        // Peak labels must follow the new set of functions as it shrinks and grows.
        QCOMPARE(parts.labelledDetailedCells(), parts.markerCells());

        parts.stackNumBox->setValue(10);
        QCOMPARE(parts.detailedModel->columnCount(), 20);
        QCOMPARE(parts.legend->datasetCount(), 11u);
        QCOMPARE(parts.labelledDetailedCells(), parts.markerCells());
    }

    void clickOnTotalPoint()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        const QList<Massif::SnapshotItem *> snapshots = data->snapshots();

        // The segment that rises to the snapshot of row 21 is reported as row 20.
        const int row = 20;
        const QModelIndex clicked = parts.totalModel->index(row, 0);
        // Halfway in time between the snapshots of rows 20 and 21.
        const double x = (snapshots[row]->time() + snapshots[row + 1]->time()) / 2;
        // 2 % below the lower end of the segment, so the point lies just under the line in the
        // filled area.
        const double y = double(std::min(snapshots[row]->cost(), snapshots[row + 1]->cost())) * 0.98;
        // A pixel where only the total curve is hit, so the click cannot go to a function.
        const QPoint point = parts.pixelFor(parts.total, clicked, parts.detailed, x, y);
        QVERIFY(point.x() >= 0);

        QSignalSpy selected(shown.tab.get(), &DocumentTabInterface::modelItemSelected);
        // The main window echoes every selection back; the tab ignores the echo.
        connect(shown.tab.get(), &DocumentTabInterface::modelItemSelected, this, [&shown, &snapshots] {
            shown.tab->selectModelItem({nullptr, snapshots[2]});
        });
        QTest::mouseClick(parts.chart, Qt::LeftButton, {}, point);

        // A single emission: the nested selection must not make the tab emit again.
        QCOMPARE(selected.count(), 1);
        const auto item = selected.first().first().value<Massif::ModelItem>();
        QCOMPARE(item.first, nullptr);
        // The segment reported as row 20 selects the snapshot it rises to, the one in row 21.
        QCOMPARE(item.second, snapshots[row + 1]);
        // The selected snapshot is fully opaque and snapshot 2 stays dimmed, so the echoed
        // selection changed nothing.
        QCOMPARE(transparency(parts.totalModel, row + 1, 0), quint8(255));
        QCOMPARE(transparency(parts.totalModel, 2, 0), quint8(50));

        // Outside of its own emission the tab follows selections made elsewhere.
        disconnect(shown.tab.get(), &DocumentTabInterface::modelItemSelected, this, nullptr);
        // Without the echo handler, a selection from elsewhere is followed and the highlight moves
        // to snapshot 2.
        shown.tab->selectModelItem({nullptr, snapshots[2]});
        QCOMPARE(transparency(parts.totalModel, 2, 0), quint8(255));
        QCOMPARE(transparency(parts.totalModel, row + 1, 0), quint8(50));
    }

    // A click on a function lights up the very segment under the mouse, not
    // the one before it.
    void clickLightsTheSegmentClicked()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        const QAbstractItemModel *model = parts.detailedModel;
        // Reads a cell of the detailed model as a number. Column 0 is the first function's time
        // and column 1 its cost.
        const auto value = [model](int row, int column) {
            return model->index(row, column).data().toDouble();
        };
        // The widest segment of the function at the bottom of the stack.
        int widest = -1;
        // The segment with the longest time span where the bottom function has a cost at both
        // ends. A wide segment gives the click room.
        for (int row = 0; row + 1 < model->rowCount(); ++row) {
            const bool shown = value(row, 1) > 0 && value(row + 1, 1) > 0;
            // Segments are compared by the difference in time between their two rows.
            if (shown && (widest < 0 || value(row + 1, 0) - value(row, 0) > value(widest + 1, 0) - value(widest, 0))) {
                widest = row;
            }
        }
        QVERIFY(widest >= 0);
        // The lower end of the segment. Half of it lies inside the bottom function's band at any
        // point along the segment.
        const double low = std::min(value(widest, 1), value(widest + 1, 1));
        // No other diagram is excluded: the functions are drawn over the total, so a hit on the
        // total here does not matter.
        const QPoint point = parts.pixelFor(parts.detailed, model->index(widest, 0), nullptr, (value(widest, 0) + value(widest + 1, 0)) / 2, low / 2);
        QVERIFY(point.x() >= 0);
        const QColor before = parts.chart->grab().toImage().pixelColor(point);
        QTest::mouseClick(parts.chart, Qt::LeftButton, {}, point);
        const QColor after = parts.chart->grab().toImage().pixelColor(point);
        // The clicked segment becomes more opaque, so the pixel under the mouse must gain more
        // than 40 in saturation.
        QVERIFY2(after.saturation() > before.saturation() + 40, qPrintable(before.name() + QLatin1String(" -> ") + after.name()));
    }

    void clickOnDetailedPoint()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;

        QList<const Massif::SnapshotItem *> detailedSnapshots;
        const auto snapshots = data->snapshots();
        for (const Massif::SnapshotItem *snapshot : snapshots) {
            // Only detailed snapshots have a heap tree, and only those give functions a point.
            if (snapshot->heapTree()) {
                detailedSnapshots << snapshot;
            }
        }
        // Dataset 0 is at the bottom of the stack; its point at the second
        // detailed snapshot's row is reached by the segment reported as the row before.
        const int row = int(snapshots.indexOf(detailedSnapshots[1])) - 1;
        const QModelIndex clicked = parts.detailedModel->index(row, 0);
        const QModelIndex next = parts.detailedModel->index(row + 1, 0);
        // Halfway in time along that segment of the bottom function.
        const double x = (parts.detailedModel->index(row, 0).data().toDouble() + next.data().toDouble()) / 2;
        // Half of the segment's lower cost, inside the bottom band.
        const double y = std::min(parts.detailedModel->index(row, 1).data().toDouble(), parts.detailedModel->index(row + 1, 1).data().toDouble()) / 2;
        const QPoint point = parts.pixelFor(parts.detailed, clicked, nullptr, x, y);
        QVERIFY(point.x() >= 0);

        QSignalSpy selected(shown.tab.get(), &DocumentTabInterface::modelItemSelected);
        // The echo clears the selection during the emission. The tab must ignore it, as the
        // transparency checks below show.
        connect(shown.tab.get(), &DocumentTabInterface::modelItemSelected, this, [&shown] {
            shown.tab->selectModelItem({});
        });
        QTest::mouseClick(parts.chart, Qt::LeftButton, {}, point);

        // The total curve lies under every function, so its click may come first;
        // the function, drawn on top, has the last word.
        QVERIFY(selected.count() >= 1);
        // The last emission comes from the function's own diagram.
        const auto item = selected.last().first().value<Massif::ModelItem>();
        QVERIFY(item.first);
        QCOMPARE(item.second, nullptr);
        // The selected tree item's label contains the function's legend header.
        QCOMPARE(QString::fromUtf8(item.first->label()).contains(parts.detailedModel->headerData(0, Qt::Horizontal).toString()), true);
        const Massif::TreeLeafItem *root = item.first;
        // Walks up to the root of the item's tree, to learn which snapshot it came from.
        while (root->parent()) {
            root = root->parent();
        }
        // The item belongs to the snapshot the segment reaches, not to the one it starts from.
        QCOMPARE(root, detailedSnapshots[1]->heapTree());

        // The alpha values the tab gives after this click: full at the clicked point, lower at the
        // next row and on the cost column, and 50 for the dimmed total.
        QCOMPARE(transparency(parts.detailedModel, row, 0), quint8(255));
        QCOMPARE(transparency(parts.detailedModel, row + 1, 0), quint8(152));
        QCOMPARE(transparency(parts.detailedModel, row, 1), quint8(127));
        QCOMPARE(transparency(parts.totalModel, row + 1, 0), quint8(50));
    }

    // A selected snapshot or function shows as a band even where its segment of
    // the curve is thinner than a pixel, as for a peak that follows the snapshot
    // before it within a few thousand instructions.
    void selectionBandIsVisible_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("wide peak segment") << QStringLiteral("simple.massif");
        // A segment that is very short in time must still give a visible band.
        QTest::newRow("peak 0.36 % after the one before") << QStringLiteral("custom-alloc.massif");
        QTest::newRow("peak 0.09 % after the one before") << QStringLiteral("sites.massif");
        QTest::newRow("every snapshot detailed") << QStringLiteral("simple-detailed.massif");
    }

    void selectionBandIsVisible()
    {
        QFETCH(QString, fixture);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        const Massif::SnapshotItem *peak = data->peak();
        QVERIFY(peak);
        // The chart with nothing selected, as the reference for counting changed columns.
        const QImage unselected = parts.chart->grab().toImage();

        shown.tab->selectModelItem({nullptr, peak});
        // Selecting the peak snapshot makes its total point fully opaque.
        QCOMPARE(transparency(parts.totalModel, parts.totalModel->peakSnapshotIndex().row(), 0), quint8(255));
        const int totalColumns = changedColumns(parts, unselected, peak->time(), double(peak->cost()));
        // At least four pixel columns around the peak must change over most of their height,
        // however thin the segment is.
        QVERIFY2(totalColumns >= 4, qPrintable(QString::number(totalColumns)));

        // The function at the bottom of the stack, at its own peak.
        const auto markers = parts.detailedModel->peakMarkers();
        // The entries map model indexes to tree items. This takes the marker of dataset 0, the
        // bottom of the stack, where its own cost is also its top on the chart.
        const auto marker = std::find_if(markers.keyValueBegin(), markers.keyValueEnd(), [](const auto &entry) {
            return entry.first.column() == 0;
        });
        QVERIFY(marker != markers.keyValueEnd());
        // Clearing the selection must bring back the unselected picture exactly, with no column
        // left changed.
        shown.tab->selectModelItem({nullptr, nullptr});
        QCOMPARE(changedColumns(parts, unselected, peak->time(), double(peak->cost())), 0);
        // Selects the function through the tree item that its peak marker holds.
        shown.tab->selectModelItem({marker->second, nullptr});
        const int row = marker->first.row();
        // The time of the function's peak, from the marker's row.
        const double x = parts.detailedModel->index(row, 0).data().toDouble();
        // The function's cost at that row is the top of the band to check, since nothing is
        // stacked below dataset 0.
        const int functionColumns = changedColumns(parts, unselected, x, parts.detailedModel->index(row, 1).data().toDouble());
        QVERIFY2(functionColumns >= 4, qPrintable(QString::number(functionColumns)));
    }

    void hideFunctionFromContextMenu()
    {
        auto data = loadFixture(QStringLiteral("many.massif"));
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        const QString first = parts.detailedModel->headerData(0, Qt::Horizontal).toString();
        // Setting the count to 11 for a moment shows the eleventh function's header at column 20,
        // the first column beyond the ten shown by default.
        parts.stackNumBox->setValue(11);
        const QString eleventh = parts.detailedModel->headerData(20, Qt::Horizontal).toString();
        parts.stackNumBox->setValue(10);
        QVERIFY(!eleventh.isEmpty());

        QSignalSpy requested(shown.tab.get(), &DocumentTabInterface::contextMenuRequested);
        QStringList entries;
        // Runs when the context menu opens. It records every entry's text, triggers the first one,
        // "Hide Function", and closes the menu.
        handleNextModal([&entries](QWidget *popup) {
            auto *menu = qobject_cast<QMenu *>(popup);
            for (QAction *action : menu->actions()) {
                entries << action->text();
            }
            menu->actions().constFirst()->trigger();
            menu->close();
        });
        // Right-clicks the highest point of the first function.
        openContextMenuOnDataset(parts, 0);

        QCOMPARE(requested.count(), 1);
        // The request carries the function's tree item, not a snapshot.
        QVERIFY(requested.first().first().value<Massif::ModelItem>().first);
        QCOMPARE(entries,
                 QStringList({QStringLiteral("Hide Function"), QStringLiteral("Hide Other Functions"), QStringLiteral("Show All Functions"), QString()}));

        // The next function moves up into the ten shown ones.
        QCOMPARE(parts.detailedModel->columnCount(), 20);
        QStringList headers;
        for (int column = 0; column < 20; column += 2) {
            headers << parts.detailedModel->headerData(column, Qt::Horizontal).toString();
        }
        QVERIFY(!headers.contains(first));
        // The function that was eleventh is now the last of the ten.
        QCOMPARE(headers.last(), eleventh);
        // No peak label is left on a point that no longer marks a peak.
        QCOMPARE(parts.labelledDetailedCells(), parts.markerCells());
        // One marker for each of the ten shown functions.
        QCOMPARE(parts.markerCells().size(), 10);
    }

    void hideOtherFunctionsFromContextMenu()
    {
        auto data = loadFixture(QStringLiteral("many.massif"));
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        const QString kept = parts.detailedModel->headerData(0, Qt::Horizontal).toString();

        handleNextModal([](QWidget *popup) {
            auto *menu = qobject_cast<QMenu *>(popup);
            // The second entry, "Hide Other Functions".
            menu->actions().at(1)->trigger();
            menu->close();
        });
        openContextMenuOnDataset(parts, 0);

        // Only the clicked function remains: two columns, and two legend entries with the total.
        QCOMPARE(parts.detailedModel->columnCount(), 2);
        QCOMPARE(parts.detailedModel->headerData(0, Qt::Horizontal).toString(), kept);
        QCOMPARE(parts.legend->datasetCount(), 2u);
        QCOMPARE(parts.labelledDetailedCells(), parts.markerCells());
    }

    void noContextMenuOffTheFunctions()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        QSignalSpy requested(shown.tab.get(), &DocumentTabInterface::contextMenuRequested);
        // Lays the chart out, so the plane's position and the diagrams' hit areas are known.
        shown.parts.chart->grab();
        // The top left corner of the chart is outside of the plane.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), shown.parts.chart->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(shown.parts.chart, &event);
        // A right click that hits no function must not ask for a context menu.
        QCOMPARE(requested.count(), 0);
    }

    // The plotters work out the range of their data themselves, as KChart's own plotter of their type does.
    void dataRangeAsKChartFindsIt_data()
    {
        QTest::addColumn<QString>("fixture");
        // The stack count to set before the ranges are compared. Zero leaves the detailed model
        // without columns.
        QTest::addColumn<int>("stackCount");
        QTest::newRow("many functions") << QStringLiteral("many.massif") << 10;
        QTest::newRow("many functions, three stacked") << QStringLiteral("many.massif") << 3;
        QTest::newRow("none stacked") << QStringLiteral("many.massif") << 0;
        QTest::newRow("sites") << QStringLiteral("sites.massif") << 10;
        QTest::newRow("every snapshot detailed") << QStringLiteral("simple-detailed.massif") << 10;
        QTest::newRow("early peak") << QStringLiteral("early-peak.massif") << 10;
        QTest::newRow("stacks") << QStringLiteral("stacks.massif") << 10;
        QTest::newRow("time in ms") << QStringLiteral("time-ms.massif") << 10;
    }

    void dataRangeAsKChartFindsIt()
    {
        QFETCH(QString, fixture);
        QFETCH(int, stackCount);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        // The ranges are compared after the stack count changes, so they must follow the model and
        // not a value cached at construction.
        parts.stackNumBox->setValue(stackCount);
        QCOMPARE(parts.total->dataBoundaries(), kchartDataRange(parts.total));
        QCOMPARE(parts.detailed->dataBoundaries(), kchartDataRange(parts.detailed));
    }

    void fileWithoutDetailedSnapshots()
    {
        // Three snapshots with "heap_tree=empty", so there is no detailed snapshot and no function
        // to stack.
        QByteArray text =
            QByteArrayLiteral("desc: (none)\ncmd: ./tiny\ntime_unit: i\n"
                              "#-----------\nsnapshot=0\n#-----------\ntime=0\nmem_heap_B=0\nmem_heap_extra_B=0\nmem_stacks_B=0\nheap_tree=empty\n"
                              "#-----------\nsnapshot=1\n#-----------\ntime=100\nmem_heap_B=400\nmem_heap_extra_B=8\nmem_stacks_B=0\nheap_tree=empty\n"
                              "#-----------\nsnapshot=2\n#-----------\ntime=200\nmem_heap_B=100\nmem_heap_extra_B=8\nmem_stacks_B=0\nheap_tree=empty\n");
        QBuffer buffer(&text);
        buffer.open(QIODevice::ReadOnly);
        // Parsed from memory through a QBuffer, with no file on disk.
        auto data = parseDevice(&buffer);
        QVERIFY(data);
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        QCOMPARE(parts.totalModel->rowCount(), 3);
        // Without detailed snapshots, the detailed model has no rows and no peak markers.
        QCOMPARE(parts.detailedModel->rowCount(), 0);
        QVERIFY(parts.detailedModel->peakMarkers().isEmpty());
        // The legend holds only the total.
        QCOMPARE(parts.legend->datasetCount(), 1u);
        // Both plotters must give the same boundaries as KChart's own, even for an empty model.
        QCOMPARE(parts.total->dataBoundaries(), kchartDataRange(parts.total));
        QCOMPARE(parts.detailed->dataBoundaries(), kchartDataRange(parts.detailed));

        QSignalSpy requested(shown.tab.get(), &DocumentTabInterface::contextMenuRequested);
        // A point inside the plane at time 100 and cost 200. With no functions, a right click
        // there still asks for no menu.
        const QPoint point = parts.plane->translate(QPointF(100, 200)).toPoint();
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, parts.chart->mapToGlobal(point));
        QApplication::sendEvent(parts.chart, &event);
        QCOMPARE(requested.count(), 0);
    }

    void saveImages_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("filter");
        // The name the file must have once saved.
        QTest::addColumn<QString>("savedName");
        // The format QImageReader should detect in the saved file, or "svg" for a vector file.
        QTest::addColumn<QByteArray>("format");
        const QString all = QStringLiteral("Images (*.png *.jpg *.tiff *.svg)");
        QTest::newRow("png") << QStringLiteral("chart.png") << all << QStringLiteral("chart.png") << QByteArrayLiteral("png");
        QTest::newRow("jpeg") << QStringLiteral("chart.jpg") << all << QStringLiteral("chart.jpg") << QByteArrayLiteral("jpeg");
        QTest::newRow("svg") << QStringLiteral("chart.svg") << all << QStringLiteral("chart.svg") << QByteArrayLiteral("svg");
        // A name without a suffix takes the chosen filter's format, PNG for all images.
        QTest::newRow("no suffix, all images") << QStringLiteral("chart") << all << QStringLiteral("chart.png") << QByteArrayLiteral("png");
        QTest::newRow("no suffix, JPEG filter") << QStringLiteral("chart") << QStringLiteral("JPEG Image (*.jpg)") << QStringLiteral("chart.jpg")
                                                << QByteArrayLiteral("jpeg");
        QTest::newRow("no suffix, SVG filter") << QStringLiteral("chart") << QStringLiteral("SVG Image (*.svg)") << QStringLiteral("chart.svg")
                                               << QByteArrayLiteral("svg");
        // An explicit suffix decides the format even when another filter is chosen.
        QTest::newRow("suffix wins over filter") << QStringLiteral("chart.png") << QStringLiteral("SVG Image (*.svg)") << QStringLiteral("chart.png")
                                                 << QByteArrayLiteral("png");
    }

    void saveImages()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, filter);
        QFETCH(QString, savedName);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());

        // Saves through the Save As action and its file dialog, as a user would.
        saveThroughDialog(shown.tab.get(), dir.filePath(fileName), {}, filter);

        const QString path = dir.filePath(savedName);
        // On failure, lists the files that were written instead.
        QVERIFY2(QFile::exists(path), qPrintable(QDir(dir.path()).entryList(QDir::Files).join(QLatin1Char(' '))));
        // The picture is the tab as shown: the header above the chart.
        const QSize size = shown.tab->size();
        QImage image;
        if (format == "svg") {
            QSvgRenderer renderer(path);
            QVERIFY(renderer.isValid());
            // An SVG's view box is in logical pixels, equal to the tab's size.
            QCOMPARE(renderer.viewBox(), QRect(QPoint(0, 0), size));
            // The SVG is painted onto a white image of that size, so the same pixel checks apply
            // to both formats.
            image = QImage(size, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            renderer.render(&painter);
        } else {
            QImageReader reader(path);
            QCOMPARE(reader.format(), format);
            image = reader.read();
            // A raster image is saved at device pixels, so it is the tab's size times the device
            // pixel ratio.
            QCOMPARE(image.size(), size * shown.tab->devicePixelRatio());
        }
        // Red pixels show that the chart was drawn, and dark pixels at the top show the header.
        QVERIFY(hasReddishPixels(image));
        QVERIFY(hasHeaderText(image));
    }

    // What a command-line report does: a tab without parents, never shown.
    void saveImageOfHiddenTab_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        // The size passed to saveImage(), which the saved picture must have exactly.
        QTest::newRow("png") << QStringLiteral("chart.png") << QSize(900, 500) << QByteArrayLiteral("png");
        QTest::newRow("jpg") << QStringLiteral("chart.jpg") << QSize(640, 480) << QByteArrayLiteral("jpeg");
        QTest::newRow("no suffix") << QStringLiteral("chart") << QSize(700, 400) << QByteArrayLiteral("png");
        QTest::newRow("svg") << QStringLiteral("chart.svg") << QSize(1000, 600) << QByteArrayLiteral("svg");
        // TIFF is only tested where an image writer plugin supports it.
        if (QImageWriter::supportedImageFormats().contains("tiff")) {
            QTest::newRow("tiff") << QStringLiteral("chart.tiff") << QSize(600, 400) << QByteArrayLiteral("tiff");
        }
    }

    void saveImageOfHiddenTab()
    {
        QFETCH(QString, fileName);
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        auto data = loadFixture(QStringLiteral("simple.massif"));
        // A tab with no GUI parent and no parent widget, as a report that only writes an image
        // would create it.
        ChartTab tab(data.get(), nullptr, nullptr);

        // Saving with an explicit size must work on a tab that was never shown.
        QVERIFY(tab.saveImage(path, size));
        // Saving must not show the tab.
        QVERIFY(!tab.isVisible());
        QImage image;
        if (format == "svg") {
            QSvgRenderer renderer(path);
            QVERIFY(renderer.isValid());
            QCOMPARE(renderer.viewBox(), QRect(QPoint(0, 0), size));
            image = QImage(size, QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            renderer.render(&painter);
        } else {
            QImageReader reader(path);
            QCOMPARE(reader.format(), format);
            image = reader.read();
        }
        // The requested size exactly, for raster and vector alike.
        QCOMPARE(image.size(), size);
        QVERIFY(hasReddishPixels(image));
        QVERIFY(hasHeaderText(image));
        // Saving into a directory that does not exist returns false.
        QVERIFY(!tab.saveImage(QStringLiteral("/nonexistent-quillmap-dir/") + fileName, size));
    }

    void saveFailureShowsError_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("png in missing directory") << QStringLiteral("/nonexistent-quillmap-dir/chart.png");
        QTest::newRow("svg in missing directory") << QStringLiteral("/nonexistent-quillmap-dir/chart.svg");
        // The placeholder is replaced with a temporary directory that exists, so the failure comes
        // from the upper-case suffix alone.
        QTest::newRow("upper-case SVG is taken as a raster format") << QStringLiteral("%1/chart.SVG");
    }

    void saveFailureShowsError()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        if (path.contains(QLatin1String("%1"))) {
            path = path.arg(dir.path());
        }
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());

        QString message;
        // Reads the text of every label in the message box that follows the failed save, then
        // closes it.
        saveThroughDialog(shown.tab.get(), path, [&message](QWidget *box) {
            const auto labels = box->findChildren<QLabel *>();
            for (const QLabel *label : labels) {
                message += label->text();
            }
            box->close();
        });
        // The message names the path that failed.
        QCOMPARE(message, QStringLiteral("Failed to save the image to %1.").arg(path));
        // A failed save leaves no file behind.
        QVERIFY(!QFile::exists(path));
    }

    void printPreview()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        // The document name goes into the printer's document name, checked below.
        shown.tab->setDocumentName(QStringLiteral("massif.out.1234"));
        QString title;
        QSize size;
        bool isPreview = false;
        QImage page;
        QPageLayout::Orientation orientation = QPageLayout::Portrait;
        QString documentTitle;
        // Runs when the print preview opens. It records the dialog's title, size, page orientation
        // and document name, plus a picture of the page, then closes it.
        handleNextModal([&](QWidget *dialog) {
            title = dialog->windowTitle();
            size = dialog->size();
            isPreview = qobject_cast<QPrintPreviewDialog *>(dialog);
            if (auto *preview = qobject_cast<QPrintPreviewDialog *>(dialog)) {
                orientation = preview->printer()->pageLayout().orientation();
                documentTitle = preview->printer()->docName();
            }
            if (auto *preview = dialog->findChild<QPrintPreviewWidget *>()) {
                // Fits the whole page into the view, so the grab shows all of it.
                preview->fitInView();
                page = pageOf(preview->grab().toImage());
            }
            dialog->close();
        });
        // The print action opens the preview, and the handler above deals with it.
        shown.tab->actionCollection()->action(QStringLiteral("file_print"))->trigger();
        QVERIFY(isPreview);
        QCOMPARE(title, QStringLiteral("Massif Chart Print Preview"));
        QCOMPARE(size, QSize(800, 600));
        // A chart is printed across the page, under the title of its file.
        QCOMPARE(orientation, QPageLayout::Landscape);
        // The file name, then an en dash and "Memory Chart".
        QCOMPARE(documentTitle, QStringLiteral("massif.out.1234 – Memory Chart"));
        // The printout, like a saved image, starts with the header over the chart.
        QVERIFY2(page.width() > 200, qPrintable(QString::number(page.width())));
        QVERIFY(hasReddishPixels(page));
        // Centred text at the top of what is printed, with nothing at either side.
        int middle = 0;
        int sides = 0;
        // The header's first line: a 35th of the page's height, across or upright.
        for (int y = 0; y < page.height() / 35; ++y) {
            for (int x = 0; x < page.width(); ++x) {
                if (page.pixelColor(x, y).lightness() < 90) {
                    // Dark pixels within a sixth of the width of the centre count as middle, and
                    // all others as sides. The middle band is the central third of the page.
                    ++(qAbs(x - page.width() / 2) < page.width() / 6 ? middle : sides);
                }
            }
        }
        // The header is centred: dark pixels in the middle and none at either side.
        QVERIFY2(middle > 20 && sides == 0, qPrintable(QStringLiteral("%1 %2").arg(middle).arg(sides)));
    }

    void legendPlacementFromSettings_data()
    {
        // The stored position setting, from 0 to 4: north, east, south, west, floating.
        QTest::addColumn<int>("position");
        // The stored alignment setting, from 0 to 4: left, centre, right, top, bottom.
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("expectedPosition");
        QTest::addColumn<int>("expectedAlignment");
        const int centre = Qt::AlignCenter;
        QTest::newRow("north left") << 0 << 0 << int(KChartEnums::PositionNorth) << int(Qt::AlignLeft);
        // A legend at the top or bottom cannot align vertically, so top and bottom become centre.
        QTest::newRow("north top") << 0 << 3 << int(KChartEnums::PositionNorth) << centre;
        // A legend at the side cannot align horizontally, so left and right become centre.
        QTest::newRow("east left") << 1 << 0 << int(KChartEnums::PositionEast) << centre;
        QTest::newRow("east bottom") << 1 << 4 << int(KChartEnums::PositionEast) << int(Qt::AlignBottom);
        QTest::newRow("south right") << 2 << 2 << int(KChartEnums::PositionSouth) << int(Qt::AlignRight);
        QTest::newRow("west left") << 3 << 0 << int(KChartEnums::PositionWest) << centre;
        QTest::newRow("west top") << 3 << 3 << int(KChartEnums::PositionWest) << int(Qt::AlignTop);
        QTest::newRow("floating top") << 4 << 3 << int(KChartEnums::PositionFloating) << int(Qt::AlignTop);
        QTest::newRow("floating right") << 4 << 2 << int(KChartEnums::PositionFloating) << int(Qt::AlignRight);
        QTest::newRow("floating center") << 4 << 1 << int(KChartEnums::PositionFloating) << centre;
        // An unknown position falls back to floating.
        QTest::newRow("invalid position") << 9 << 0 << int(KChartEnums::PositionFloating) << int(Qt::AlignLeft);
        // An unknown alignment falls back to centre.
        QTest::newRow("invalid alignment") << 0 << 9 << int(KChartEnums::PositionNorth) << centre;
    }

    void legendPlacementFromSettings()
    {
        QFETCH(int, position);
        QFETCH(int, alignment);
        QFETCH(int, expectedPosition);
        QFETCH(int, expectedAlignment);
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());

        // The settings change after the tab is built and reach it through settingsChanged().
        Settings::self()->legendPositionItem()->setValue(position);
        Settings::self()->legendAlignmentItem()->setValue(alignment);
        // Invalid values must log these debug messages. ignoreMessage() fails the test if they do
        // not appear, and it must be called before settingsChanged().
        if (position > 4) {
            QTest::ignoreMessage(QtDebugMsg, "invalid legend position");
        }
        if (alignment > 4) {
            QTest::ignoreMessage(QtDebugMsg, "invalid legend alignment");
        }
        shown.tab->settingsChanged();
        // Compared as integers, so the data rows can use plain ints.
        QCOMPARE(int(shown.parts.legend->position().value()), expectedPosition);
        QCOMPARE(int(shown.parts.legend->alignment()), expectedAlignment);
    }

    void defaultLegendIsFloatingAndCentred()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        // The defaults after init() reset the settings: floating, centred, 12-point monospace.
        QCOMPARE(shown.parts.legend->position(), KChart::Position::Floating);
        QCOMPARE(shown.parts.legend->alignment(), Qt::Alignment(Qt::AlignCenter));
        QCOMPARE(shown.parts.legend->textAttributes().fontSize().value(), 12.0);
        QCOMPARE(shown.parts.legend->textAttributes().font().family(), QStringLiteral("monospace"));
    }

    void fontSizeAndPrecisionFromSettings()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        const ChartParts &parts = shown.parts;
        // With the default precision, the header's peak has one decimal, as in "139.0 KiB".
        static const QRegularExpression oneDecimal(QStringLiteral("^Peak of \\d+\\.\\d \\S+ at"));
        static const QRegularExpression threeDecimals(QStringLiteral("^Peak of \\d+\\.\\d{3} \\S+ at"));
        QVERIFY(renderedText(parts.header->text()).section(QLatin1Char('\n'), 1).contains(oneDecimal));

        Settings::self()->legendFontSizeItem()->setValue(7);
        Settings::self()->prettyCostPrecisionItem()->setValue(3);
        // The settings are written, since the tab reads them from the stored configuration.
        QVERIFY(Settings::self()->save());
        // Handed to the formatting functions, as the main window does.
        Massif::setFormattingOptions({3, false});
        shown.tab->settingsChanged();

        QCOMPARE(parts.legend->textAttributes().fontSize().value(), 7.0);
        // Header, total peak label and function peak labels all show three decimals after the
        // change.
        QVERIFY(renderedText(parts.header->text()).section(QLatin1Char('\n'), 1).contains(threeDecimals));
        const QString peakLabel = parts.total->dataValueAttributes(parts.totalModel->peakSnapshotIndex()).dataLabel();
        QVERIFY2(peakLabel.contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3} "))), qPrintable(peakLabel));
        const auto markers = parts.detailedModel->peakMarkers();
        QVERIFY(!markers.isEmpty());
        // The first function marker's label follows the new precision too.
        QVERIFY(parts.detailed->dataValueAttributes(markers.firstKey()).dataLabel().contains(QRegularExpression(QStringLiteral("^\\d+\\.\\d{3} "))));
    }

    // After a change of settings the chart looks exactly as one built with
    // them: no label keeps the old precision until some later redraw.
    void settingsChangeRedrawsEverything_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("precision");
        QTest::addColumn<int>("fontSize");
        QTest::addColumn<bool>("shortenTemplates");
        QTest::newRow("precision 3") << QStringLiteral("simple.massif") << 3 << 12 << false;
        QTest::newRow("precision 0") << QStringLiteral("../../examples/massif.out.example") << 0 << 12 << false;
        QTest::newRow("precision 2, small legend") << QStringLiteral("many.massif") << 2 << 8 << false;
        // The only row that also turns on shortened templates, for a fixture whose names have
        // templates.
        QTest::newRow("templates shortened") << QStringLiteral("templates.massif") << 1 << 12 << true;
    }

    void settingsChangeRedrawsEverything()
    {
        QFETCH(QString, fixture);
        QFETCH(int, precision);
        QFETCH(int, fontSize);
        QFETCH(bool, shortenTemplates);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        ShownTab changed(data.get());
        // Draws the chart once with the old settings, so anything cached during painting would
        // show up in the image after the change.
        changed.parts.chart->grab(); // drawn once with the old settings

        Settings::self()->prettyCostPrecisionItem()->setValue(precision);
        Settings::self()->legendFontSizeItem()->setValue(fontSize);
        Settings::self()->shortenTemplatesItem()->setValue(shortenTemplates);
        QVERIFY(Settings::self()->save());
        Massif::setFormattingOptions({precision, shortenTemplates});
        changed.tab->settingsChanged();
        const QImage afterChange = changed.parts.chart->grab().toImage();

        // A second tab built on the same data after the change, as the reference.
        ShownTab fresh(data.get());
        // Equal sizes are needed for the pixel-by-pixel comparison.
        QCOMPARE(fresh.parts.chart->size(), changed.parts.chart->size());
        const QImage built = fresh.parts.chart->grab().toImage();
        // The changed chart must match the freshly built one pixel for pixel.
        QVERIFY(afterChange == built);
        QTemporaryDir dir;
        QVERIFY(changed.tab->saveImage(dir.filePath(QStringLiteral("changed.png"))));
        QVERIFY(fresh.tab->saveImage(dir.filePath(QStringLiteral("fresh.png"))));
        // Saved images, which include the header, must match too.
        QVERIFY(QImage(dir.filePath(QStringLiteral("changed.png"))) == QImage(dir.filePath(QStringLiteral("fresh.png"))));
    }

    // The floating legend goes where it covers no peak label.
    void legendLeavesPeakLabelsFree_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("alignment");
        const QStringList fixtures {QStringLiteral("early-peak.massif"),
                                    QStringLiteral("simple.massif"),
                                    QStringLiteral("sites.massif"),
                                    QStringLiteral("pages.massif"),
                                    QStringLiteral("many.massif"),
                                    QStringLiteral("stacks.massif"),
                                    QStringLiteral("templates.massif"),
                                    QStringLiteral("custom-alloc.massif"),
                                    QStringLiteral("../../examples/massif.out.example")};
        // Each fixture is tested at the default size and at a smaller one, with a centred legend.
        for (const QString &fixture : fixtures) {
            // Rows are named by the last part of the path only.
            QTest::addRow("%s", qPrintable(fixture.section(QLatin1Char('/'), -1))) << fixture << QSize(780, 560) << 1;
            QTest::addRow("%s, small", qPrintable(fixture.section(QLatin1Char('/'), -1))) << fixture << QSize(560, 420) << 1;
        }
        // Alignment 0 keeps the legend on the left and 2 keeps it on the right.
        QTest::newRow("left only") << QStringLiteral("simple.massif") << QSize(780, 560) << 0;
        QTest::newRow("right only") << QStringLiteral("../../examples/massif.out.example") << QSize(780, 560) << 2;
    }

    void legendLeavesPeakLabelsFree()
    {
        QFETCH(QString, fixture);
        QFETCH(QSize, size);
        QFETCH(int, alignment);
        // Set before the tab is built, so the tab reads it while setting up.
        Settings::self()->legendAlignmentItem()->setValue(alignment);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        ShownTab shown(data.get());
        // Resized after it is shown, so the layout must adapt to the new size.
        shown.tab->resize(size);
        const ChartParts &parts = shown.parts;
        parts.chart->grab();
        parts.chart->grab(); // the legend takes the place found while drawing

        const QRectF legend = parts.legend->geometry();
        const QRectF plane = parts.plane->geometry();
        // The floating legend stays inside the plane.
        QVERIFY2(plane.contains(legend),
                 qPrintable(QStringLiteral("legend %1,%2 %3x%4").arg(legend.x()).arg(legend.y()).arg(legend.width()).arg(legend.height())));
        // A left alignment keeps the legend's centre in the left half of the plane, and a right
        // alignment in the right half.
        if (alignment == 0) {
            QVERIFY(legend.center().x() < plane.center().x());
        } else if (alignment == 2) {
            QVERIFY(legend.center().x() > plane.center().x());
        }

        // Each label sits above its point and opens towards the middle of the time axis.
        const double middle = data->snapshots().constLast()->time() / 2;
        // An estimate of where a label is drawn: a box 70 by 24 pixels above the point, lifted by
        // raise. It lies left of the point past the middle and right of it before. For example, a
        // point at x = 600 past the middle gives a box from 530 to 600.
        const auto labelArea = [&](double time, double cost, double raise) {
            const QPointF point = parts.plane->translate(QPointF(time, cost));
            return QRectF(time > middle ? point.x() - 70 : point.x(), point.y() - 24 - raise, 70, 24);
        };
        // The total's peak label sits 20 pixels higher than the function labels.
        QList<QRectF> labels {labelArea(data->peak()->time(), double(data->peak()->cost()), 20)};
        const auto markers = parts.detailedModel->peakMarkers();
        for (auto it = markers.cbegin(); it != markers.cend(); ++it) {
            // A marker's label sits on top of the stack, so the costs of its dataset and of all
            // datasets below it at that row are summed.
            double stacked = 0;
            // Cost columns are odd. For a marker in column 4 (dataset 2), columns 1, 3 and 5 are
            // added.
            for (int column = 1; column <= it.key().column() + 1; column += 2) {
                stacked += parts.detailedModel->index(it.key().row(), column).data().toDouble();
            }
            // The marker's own time column gives the x position.
            labels << labelArea(parts.detailedModel->index(it.key().row(), it.key().column()).data().toDouble(), stacked, 0);
        }
        for (const QRectF &label : std::as_const(labels)) {
            // No estimated label box may overlap the legend.
            QVERIFY2(!label.intersects(legend), qPrintable(QStringLiteral("label at %1,%2").arg(label.x()).arg(label.y())));
            // Nor is any label cut at the chart's edge.
            QVERIFY2(QRectF(parts.chart->rect()).contains(label), qPrintable(QStringLiteral("label at %1,%2").arg(label.x()).arg(label.y())));
        }
    }

    void mergesIntoMainWindowGui()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        KXMLGUIClient guiParent;
        // A real XML GUI main window, into which the tab's GUI is merged.
        KXmlGuiWindow window;
        // The main window's own File menu entries, as it registers them.
        KStandardAction::open(
            &window, [] {}, window.actionCollection());
        KStandardAction::openRecent(
            &window, [](const QUrl &) {}, window.actionCollection());
        window.actionCollection()->addAction(QStringLiteral("file_reload"))->setText(QStringLiteral("Reload"));
        window.actionCollection()->addAction(QStringLiteral("file_export"))->setText(QStringLiteral("Export"));
        window.actionCollection()->addAction(QStringLiteral("print_view"))->setText(QStringLiteral("Print"));
        KStandardAction::close(
            &window, [] {}, window.actionCollection());
        KStandardAction::quit(
            &window, [] {}, window.actionCollection());
        // Builds the main window's menus and toolbars from the program's UI file.
        window.createGUI(QStringLiteral("quillmapui.rc"));
        // The window owns the tab as its parent widget, and setCentralWidget() makes it the
        // central widget.
        auto *tab = new ChartTab(data.get(), &guiParent, &window);
        window.setCentralWidget(tab);
        // Merges the tab's own actions and toolbar into the window.
        window.guiFactory()->addClient(tab);

        auto *toolBar = window.findChild<QToolBar *>(QStringLiteral("chartToolBar"));
        QVERIFY(toolBar);
        QCOMPARE(toolBar->windowTitle(), QStringLiteral("Chart Toolbar"));
        // Only actions with an object name are listed, so the order compared here ignores unnamed
        // entries.
        QCOMPARE(actionNames(toolBar->actions()),
                 QStringList({QStringLiteral("toggle_total"),
                              QStringLiteral("toggle_detailed"),
                              QStringLiteral("toggle_extra_heap"),
                              QStringLiteral("stackNum"),
                              QStringLiteral("view_zoom_in"),
                              QStringLiteral("view_zoom_out"),
                              QStringLiteral("view_zoom_reset")}));
        // The stack count spin box is placed on the toolbar inside the action's widget.
        QVERIFY(toolBar->widgetForAction(tab->actionCollection()->action(QStringLiteral("stackNum")))->findChild<QSpinBox *>());

        const QStringList fileMenu = actionNames(menuNamed(window, QStringLiteral("file"))->actions());
        QVERIFY(fileMenu.indexOf(QStringLiteral("file_save_as")) >= 0);
        // Print comes directly after Save As.
        QCOMPARE(fileMenu.indexOf(QStringLiteral("print_view")), fileMenu.indexOf(QStringLiteral("file_save_as")) + 1);
        // Saving and printing come after opening and before closing and quitting.
        QCOMPARE(fileMenu,
                 QStringList({QStringLiteral("file_open"),
                              QStringLiteral("file_open_recent"),
                              QStringLiteral("file_reload"),
                              QStringLiteral("file_export"),
                              QStringLiteral("chart_save_in_color_scheme"),
                              QStringLiteral("file_save_as"),
                              QStringLiteral("print_view"),
                              QStringLiteral("file_close"),
                              QStringLiteral("file_quit")}));
        // The View menu must hold the toggles, the zoom actions and the function action.
        const QStringList viewMenu = actionNames(menuNamed(window, QStringLiteral("view"))->actions());
        QVERIFY(viewMenu.contains(QStringLiteral("toggle_total")));
        QVERIFY(viewMenu.contains(QStringLiteral("toggle_detailed")));
        for (const char *name : {"view_zoom_in", "view_zoom_out", "view_zoom_reset", "zoom_keep_full_scale", "show_all_functions"}) {
            QVERIFY2(viewMenu.contains(QLatin1String(name)), name);
        }

        // Removing the client takes the chart toolbar away or hides it.
        window.guiFactory()->removeClient(tab);
        QVERIFY(!window.findChild<QToolBar *>(QStringLiteral("chartToolBar")) || !window.findChild<QToolBar *>(QStringLiteral("chartToolBar"))->isVisible());
    }

private:
    static void openContextMenuOnDataset(const ChartParts &parts, int dataset)
    {
        // The dataset's time column. Its cost column is the next one.
        const int column = 2 * dataset;
        const QAbstractItemModel *model = parts.detailedModel;
        // The highest point of the dataset, halfway into the segment reaching it.
        int row = 1;
        // The row where the dataset's cost is highest.
        for (int r = 1; r < model->rowCount(); ++r) {
            if (model->index(r, column + 1).data().toDouble() > model->index(row, column + 1).data().toDouble()) {
                row = r;
            }
        }
        // The costs of the datasets below it at that row, where this dataset's band begins.
        double below = 0;
        for (int d = 0; d < dataset; ++d) {
            below += model->index(row, 2 * d + 1).data().toDouble();
        }
        // Halfway in time along the segment from row - 1 to row.
        const double x = (model->index(row - 1, column).data().toDouble() + model->index(row, column).data().toDouble()) / 2;
        // Half of the segment's lower cost above the bottom of the band, so the point lies inside
        // it.
        const double y = below + std::min(model->index(row - 1, column + 1).data().toDouble(), model->index(row, column + 1).data().toDouble()) / 2;
        // Keeps the point at least one byte above the band's bottom. A segment is reported by its
        // starting row, row - 1.
        const QPoint point = parts.pixelFor(parts.detailed, model->index(row - 1, column), nullptr, x, std::max(y, below + 1));
        QVERIFY(point.x() >= 0);
        // The event is sent straight to the chart, as a right click on that pixel would be.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, parts.chart->mapToGlobal(point));
        QApplication::sendEvent(parts.chart, &event);
    }

    /// Saves through the Save As action, answering its file dialog with @p path
    /// and, when given, the name filter @p filter.
    static void saveThroughDialog(ChartTab *tab, const QString &path, const std::function<void(QWidget *)> &onError = {}, const QString &filter = {})
    {
        QString title;
        QStringList filters;
        // Runs when the next modal widget opens. Anything that is not a file dialog is closed
        // unanswered.
        handleNextModal([&title, &filters, path, onError, filter](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            if (!dialog) {
                widget->close();
                return;
            }
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            // A failed save shows a message box after the dialog is accepted, so its handler is
            // queued now.
            if (onError) {
                handleNextModal(onError);
            }
            if (!filter.isEmpty()) {
                // Chosen as a user would, in the file type box.
                auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
                const int index = types->findText(filter);
                QVERIFY(index >= 0);
                types->setCurrentIndex(index);
                // Setting the index alone does not emit these signals, and the dialog reacts to
                // the choice only through them.
                Q_EMIT types->activated(index);
                Q_EMIT types->textActivated(filter);
            }
            // Typed as a user would; selectFile() waits for the directory to be read.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
            // Accepts as the Save button would.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // The title and filters are compared right after the trigger, so the dialog must have been
        // handled by the time it returns.
        tab->actionCollection()->action(QStringLiteral("file_save_as"))->trigger();
        QCOMPARE(title, QStringLiteral("Save Current Visualization"));
        // The filters, in order: all images first, then one filter per format.
        QCOMPARE(filters,
                 QStringList({QStringLiteral("Images (*.png *.jpg *.tiff *.svg)"),
                              QStringLiteral("PNG Image (*.png)"),
                              QStringLiteral("JPEG Image (*.jpg)"),
                              QStringLiteral("TIFF Image (*.tiff)"),
                              QStringLiteral("SVG Image (*.svg)")}));
    }

    /// Columns of the chart within 20 pixels of time @p x whose pixels between
    /// @p top (bytes) and the time axis differ from @p before on most of the height.
    static int changedColumns(const ChartParts &parts, const QImage &before, double x, double top)
    {
        // The current picture, compared against before.
        const QImage image = parts.chart->grab().toImage();
        // The pixel at the top of the band to check.
        const QPointF high = parts.plane->translate(QPointF(x, top));
        // The pixel on the time axis, at zero bytes.
        const QPointF low = parts.plane->translate(QPointF(x, 0));
        // Clear of the peak's marker and of the axis line.
        const int from = qRound(high.y()) + 8;
        const int to = qRound(low.y()) - 3;
        int columns = 0;
        // Checks 41 columns, 20 pixels to each side of the time's pixel.
        for (int column = qRound(high.x()) - 20; column <= qRound(high.x()) + 20; ++column) {
            int changed = 0;
            for (int y = from; y <= to; ++y) {
                if (image.pixel(column, y) != before.pixel(column, y)) {
                    ++changed;
                }
            }
            // A column counts when more than half of its pixels changed. For example, with from =
            // 100 and to = 300, more than 100 must differ. An empty span counts nothing.
            if (to > from && changed * 2 > to - from) {
                ++columns;
            }
        }
        return columns;
    }

    /// The white page in a print preview's picture: the part of the page
    /// inside its margins, where something is printed.
    static QImage pageOf(const QImage &preview)
    {
        // First the bounding box of every white pixel: the sheet shown in the preview.
        QRect page;
        for (int y = 0; y < preview.height(); ++y) {
            for (int x = 0; x < preview.width(); ++x) {
                if (preview.pixelColor(x, y) != QColor(Qt::white)) {
                    continue;
                }
                page = page.isNull() ? QRect(x, y, 1, 1) : page.united(QRect(x, y, 1, 1));
            }
        }
        // Then the bounding box of everything that is not white within that sheet: what is printed
        // on it.
        QRect printed;
        for (int y = page.top(); y <= page.bottom(); ++y) {
            for (int x = page.left(); x <= page.right(); ++x) {
                if (preview.pixelColor(x, y) != QColor(Qt::white)) {
                    printed = printed.isNull() ? QRect(x, y, 1, 1) : printed.united(QRect(x, y, 1, 1));
                }
            }
        }
        // Only the printed content, so the checks on the header start at its top edge.
        return preview.copy(printed);
    }

    /// Dark text in the band above the chart, where the chart itself leaves a margin.
    static bool hasHeaderText(const QImage &image)
    {
        // The top 14 logical pixels, scaled by the device pixel ratio and never more than the
        // image's height.
        const int band = qMin(image.height(), 14 * qRound(image.devicePixelRatio()));
        int count = 0;
        for (int y = 0; y < band; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Dark pixels, as text in the header is.
                if (image.pixelColor(x, y).lightness() < 90) {
                    ++count;
                }
            }
        }
        // More than 20 dark pixels count as text.
        return count > 20;
    }

    static bool hasReddishPixels(const QImage &image)
    {
        int count = 0;
        // Samples every second pixel in both directions, a quarter of the image.
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QColor colour = image.pixelColor(x, y);
                // Red with little green and blue, like the chart's red elements.
                if (colour.red() > 150 && colour.green() < 120 && colour.blue() < 120) {
                    ++count;
                }
            }
        }
        // More than 50 sampled pixels are needed, so a few stray pixels do not count.
        return count > 50;
    }

    static QStringList actionNames(const QList<QAction *> &actions)
    {
        QStringList names;
        for (const QAction *action : actions) {
            // Actions without an object name are skipped.
            if (!action->objectName().isEmpty()) {
                names << action->objectName();
            }
        }
        return names;
    }

    static QMenu *menuNamed(const KXmlGuiWindow &window, const QString &name)
    {
        // Finds the menu that the XML GUI created with this object name, or null if there is none.
        return window.findChild<QMenu *>(name);
    }
};

// Creates the application the widget tests need and runs every private slot of the class as a
// test.
QTEST_MAIN(ChartTabTest)

#include "charttabtest.moc"
