/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "bandplotter.h"
#include "charthover.h"
#include "chartlegendcontrol.h"
#include "chartoverlay.h"
#include "charttab.h"
#include "chartzoom.h"
#include "detailedcostmodel.h"
#include "filedata.h"
#include "fixtures.h"
#include "formatting.h"
#include "labelpieces.h"
#include "modal.h"
#include "settings.h"
#include "snapshotitem.h"
#include "totalcostmodel.h"
#include "treeleafitem.h"

#include <KChartCartesianCoordinatePlane>
#include <KChartChart>
#include <KChartDataValueAttributes>
#include <KChartLegend>
#include <KChartLineAttributes>
#include <KChartPlotter>

#include <KActionCollection>
#include <KConfig>
#include <KLocalizedString>
#include <KSharedConfig>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidgetAction>

#include <cmath>
#include <functional>
#include <memory>

using Massif::Settings;

namespace {

// One snapshot exactly as the fixture's text states it. Expected values come from here rather than
// from the parser under test.
struct SnapshotLine
{
    // The number from the "snapshot=" line, -1 until one is read.
    int number = -1;
    QByteArray time;
    // Heap plus stacks. "mem_heap_extra_B=" does not start with "mem_heap_B=", so the allocator's
    // extra heap is left out.
    quint64 total = 0;
    bool detailed = false;
};

/// The snapshots as the file's text gives them, without the parser.
QList<SnapshotLine> snapshotsFromFile(const QString &name)
{
    // The fixture name is appended to the fixtures directory. Names such as
    // "../../examples/massif.out.example" reach files outside it.
    QFile file(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name);
    file.open(QIODevice::ReadOnly);
    QList<SnapshotLine> snapshots;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("snapshot=")) {
            // "snapshot=" is 9 characters long. Each such line starts a new entry, and the lines
            // after it fill in the last entry.
            snapshots.append({line.mid(9).toInt(), {}, 0, false});
        } else if (line.startsWith("time=")) {
            snapshots.last().time = line.mid(5);
        } else if (line.startsWith("mem_heap_B=") || line.startsWith("mem_stacks_B=")) {
            // Everything after the first '=' is read as an unsigned number and added to the total.
            snapshots.last().total += line.mid(line.indexOf('=') + 1).toULongLong();
        } else if (line == "heap_tree=detailed" || line == "heap_tree=peak") {
            snapshots.last().detailed = true;
        }
    }
    return snapshots;
}

// Shows a ChartTab for the data, waits until it is exposed, then finds the chart's parts through
// the object tree. The tests drive them through this struct. Diagram 0 of the plane is the total
// plotter and diagram 1 is the detailed plotter.
struct Shown
{
    // guiParent is declared before tab, so it is constructed first and is already in place when
    // the ChartTab receives its address. It is also destroyed after tab.
    explicit Shown(Massif::FileData *data) : tab(new ChartTab(data, &guiParent, nullptr))
    {
        tab->resize(900, 600);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab.get()));
        chart = tab->findChild<KChart::Chart *>();
        plane = static_cast<KChart::CartesianCoordinatePlane *>(chart->coordinatePlane());
        // The detailed plotter is assumed to be the plane's second diagram. The casts depend on
        // that order.
        detailed = static_cast<KChart::Plotter *>(plane->diagrams().at(1));
        detailedModel = static_cast<Massif::DetailedCostModel *>(detailed->model());
        zoom = tab->findChild<ChartZoom *>();
        panel = chart->findChild<QLabel *>(QStringLiteral("chartHoverPanel"));
        overlay = chart->findChild<ChartOverlay *>();
        // Grabbing lays out and paints the chart. After that, translate, plotArea and the legend
        // geometry hold real values before any test reads them.
        chart->grab();
    }

    QPoint pixel(double time, double size) const
    {
        // Maps a (time, size) point in data space to chart-widget pixels through the plane.
        return plane->translate(QPointF(time, size)).toPoint();
    }

    /// The time one pixel spans now.
    double pixelTime() const
    {
        const auto [from, to] = zoom->visibleRange();
        // Used as a one-pixel tolerance. A range of 0 to 900 drawn over 450 pixels gives 2 time
        // units per pixel.
        return (to - from) / zoom->plotArea().width();
    }

    void drag(Qt::MouseButton button, QPoint from, QPoint to) const
    {
        // Sends the events straight to the chart widget, with one move halfway and one at the end,
        // so the chart sees motion while the button is held.
        QTest::mousePress(chart, button, {}, from);
        QTest::mouseMove(chart, (from + to) / 2);
        QTest::mouseMove(chart, to);
        QTest::mouseRelease(chart, button, {}, to);
    }

    /// Where a user points at @p pos of @p widget: the position in the window.
    QPoint inWindow(const QWidget *widget, QPoint pos) const
    {
        // Window coordinates let events go through the window's own routing, as a real user's
        // would. The legend and overlay then get their share of the events.
        return widget->mapTo(tab->window(), pos);
    }

    QWindow *window() const
    {
        return tab->window()->windowHandle();
    }

    void moveOnWindow(QPoint chartPos) const
    {
        QTest::mouseMove(window(), inWindow(chart, chartPos));
    }

    void dragOnWindow(QPoint from, QPoint to) const
    {
        QTest::mousePress(window(), Qt::LeftButton, {}, inWindow(chart, from));
        QTest::mouseMove(window(), inWindow(chart, (from + to) / 2));
        QTest::mouseMove(window(), inWindow(chart, to));
        // Same press, midpoint move, end move and release sequence as drag, but delivered to the
        // window.
        QTest::mouseRelease(window(), Qt::LeftButton, {}, inWindow(chart, to));
    }

    void wheelOnWindow(QPoint chartPos, int delta) const
    {
        const QPoint at = inWindow(chart, chartPos);
        // angleDelta carries the delta on y, and 120 is one notch. The event goes to the window,
        // so it is routed like a real wheel turn.
        QWheelEvent event(at, window()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window(), &event);
    }

    void wheel(QPoint at, int delta, Qt::KeyboardModifiers modifiers = {}) const
    {
        // Sent straight to the chart with the given modifiers. wheelAndPan uses Shift to pan
        // instead of zoom.
        QWheelEvent event(at, chart->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart, &event);
    }

    // The KXMLGUIClient passed to ChartTab. tab is owned here and deleted before it.
    KXMLGUIClient guiParent;
    std::unique_ptr<ChartTab> tab;
    KChart::Chart *chart = nullptr;
    KChart::CartesianCoordinatePlane *plane = nullptr;
    KChart::Plotter *detailed = nullptr;
    Massif::DetailedCostModel *detailedModel = nullptr;
    ChartZoom *zoom = nullptr;
    QLabel *panel = nullptr;
    ChartOverlay *overlay = nullptr;
};

/// The function line of the hover panel, empty when it names none.
QString functionLine(const QLabel *panel)
{
    // After the snapshot's line, its total and its split into heap, extra heap and stacks.
    return panel->text().section(QLatin1String("<br/>"), 3, 3);
}

QStringList headers(const Massif::DetailedCostModel *model)
{
    QStringList texts;
    // One name per function: the even columns carry the header of each column pair.
    for (int column = 0; column < model->columnCount(); column += 2) {
        texts << model->headerData(column, Qt::Horizontal).toString();
    }
    return texts;
}

} // namespace

// Interaction tests for the chart tab: zooming by drag, wheel and actions, panning, clicking, the
// hover panel, the legend, the extra-heap band and comparing snapshots. Each test builds a fresh
// Shown from a fixture.
class ChartInteractionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Test mode sends configuration to a test location, and the main config name gives this
        // test its own rc file.
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain(QByteArrayLiteral("quillmap"));
        QCoreApplication::setApplicationName(QStringLiteral("quillmap"));
        KConfig::setMainConfigName(QStringLiteral("chartinteractiontestrc"));
    }

    void init()
    {
        // Runs before every test and row. The Settings group is deleted, saved and reread, and
        // formatting options are reset, so a precision saved by hoverPanel does not carry over
        // into later rows.
        KSharedConfig::openConfig()->deleteGroup(QStringLiteral("Settings"));
        KSharedConfig::openConfig()->sync();
        Settings::self()->read();
        Massif::setFormattingOptions({});
    }

    // fromRow and toRow are snapshot indices. The "right to left" row checks that a reversed drag
    // yields the same ordered range.
    void dragZoomsAndResetRestores_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("toRow");
        QTest::newRow("left to right") << QStringLiteral("simple.massif") << 10 << 30;
        QTest::newRow("right to left") << QStringLiteral("simple.massif") << 40 << 5;
        QTest::newRow("many functions") << QStringLiteral("many.massif") << 3 << 12;
        QTest::newRow("peak among close snapshots") << QStringLiteral("sites.massif") << 4 << 14;
    }

    void dragZoomsAndResetRestores()
    {
        QFETCH(QString, fixture);
        QFETCH(int, fromRow);
        QFETCH(int, toRow);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        Shown shown(data.get());
        const QRectF wholeRun = shown.plane->visibleDataRange();
        const double from = data->snapshots().at(fromRow)->time();
        const double to = data->snapshots().at(toRow)->time();
        // One pixel's worth of time, because the drag's ends are snapped to whole pixels.
        const double slack = shown.pixelTime();
        // The drag runs at a height a third of the way through the whole run's size range.
        double y = wholeRun.top() + wholeRun.height() / 3;
        // A press on the legend is a click on its entry: the drag starts beside it.
        const QRect legend = shown.chart->legend()->geometry();
        // When the start point falls on the legend, the height is moved to the size found 20
        // pixels below the legend's bottom edge, because a press there would hit a legend entry.
        if (legend.contains(shown.pixel(from, y))) {
            y = shown.zoom->valueAt(QPointF(legend.left(), legend.bottom() + 20)).y();
        }

        QSignalSpy selected(shown.tab.get(), &DocumentTabInterface::modelItemSelected);
        shown.drag(Qt::LeftButton, shown.pixel(from, y), shown.pixel(to, y));
        QVERIFY(shown.zoom->isZoomed());
        QVERIFY(!shown.overlay->hasBand());
        const auto [shownFrom, shownTo] = shown.zoom->visibleRange();
        // Whichever way the drag went, the visible range must run from the earlier time to the
        // later one, within one pixel's time.
        QVERIFY2(std::abs(shownFrom - qMin(from, to)) <= slack, qPrintable(QString::number(shownFrom)));
        QVERIFY2(std::abs(shownTo - qMax(from, to)) <= slack, qPrintable(QString::number(shownTo)));
        // The plane's horizontal range must equal the zoom's range exactly, not just
        // approximately.
        QCOMPARE(shown.plane->horizontalRange().first, shownFrom);
        QCOMPARE(shown.plane->horizontalRange().second, shownTo);
        // A drag selects nothing; the snapshot under its start stays unselected.
        QCOMPARE(selected.count(), 0);
        // The size axis fits the highest snapshot in view, not the whole run's peak.
        quint64 visibleMaximum = 0;
        for (const Massif::SnapshotItem *snapshot : data->snapshots()) {
            if (snapshot->time() >= shownFrom && snapshot->time() <= shownTo) {
                visibleMaximum = qMax(visibleMaximum, snapshot->cost());
            }
        }
        // The size axis must fit between the highest snapshot in view and the whole run's peak.
        QVERIFY(shown.plane->verticalRange().second >= double(visibleMaximum));
        QVERIFY(shown.plane->verticalRange().second <= double(data->peak()->cost()));

        shown.tab->actionCollection()->action(QStringLiteral("view_zoom_reset"))->trigger();
        QVERIFY(!shown.zoom->isZoomed());
        shown.chart->grab();
        // After reset and a fresh layout, the visible data range must equal the one recorded
        // before the drag, exactly.
        QCOMPARE(shown.plane->visibleDataRange(), wholeRun);
    }

    void wheelAndPan_data()
    {
        QTest::addColumn<int>("notches");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<double>("expectedFrom"); // shares of the range shown before
        QTest::addColumn<double>("expectedTo");
        // Zooming keeps the time under the cursor, at a third of the range, in place.
        QTest::newRow("one notch in") << 1 << false << 1.0 / 3 * 0.2 << 1.0 / 3 + 2.0 / 3 * 0.8;
        QTest::newRow("two notches in") << 2 << false << 1.0 / 3 * 0.36 << 1.0 / 3 + 2.0 / 3 * 0.64;
        // One notch out scales the span by 1.25, so the start moves to 1/3*(1-1.25), a twelfth
        // before the old start.
        QTest::newRow("one notch out") << -1 << false << 1.0 / 3 * (1 - 1.25) << 1.0 / 3 + 2.0 / 3 * 1.25;
        // With Shift, each notch pans a tenth of the span. A positive notch moves back by 0.1, and
        // -2 moves on by 0.2.
        QTest::newRow("shift pans back") << 1 << true << -0.1 << 0.9;
        QTest::newRow("shift pans on") << -2 << true << 0.2 << 1.2;
    }

    void wheelAndPan()
    {
        QFETCH(int, notches);
        QFETCH(bool, shift);
        QFETCH(double, expectedFrom);
        QFETCH(double, expectedTo);
        auto data = loadFixture(QStringLiteral("simple.massif"));
        Shown shown(data.get());
        // Start from the middle of the run, so that there is room on both sides.
        const auto [first, last] = shown.zoom->fullRange();
        // Starts at 0.4 to 0.6 of the run, so that zooming out by 1.25 or panning by 0.2 of the
        // span still stays inside it.
        const double from = first + (last - first) * 0.4;
        const double to = first + (last - first) * 0.6;
        shown.zoom->zoomTo(from, to);
        shown.chart->grab();
        const double span = to - from;
        const QRectF area = shown.zoom->plotArea();
        // The cursor is rounded to a pixel, so the data rows are checked within two pixels' time.
        const QPoint at(qRound(shown.zoom->pixelAt(from + span / 3)), qRound(area.center().y()));
        const double slack = shown.pixelTime();

        shown.wheel(at, notches * 120, shift ? Qt::ShiftModifier : Qt::NoModifier);
        const auto [newFrom, newTo] = shown.zoom->visibleRange();
        QVERIFY2(std::abs(newFrom - (from + expectedFrom * span)) <= 2 * slack, qPrintable(QString::number((newFrom - from) / span)));
        QVERIFY2(std::abs(newTo - (from + expectedTo * span)) <= 2 * slack, qPrintable(QString::number((newTo - from) / span)));
    }

    void middleDragPansAndEdgesHold()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        Shown shown(data.get());
        const auto [first, last] = shown.zoom->fullRange();
        const double from = first + (last - first) * 0.5;
        const double to = first + (last - first) * 0.7;
        shown.zoom->zoomTo(from, to);
        shown.chart->grab();
        const double pixelTime = shown.pixelTime();
        const int y = qRound(shown.zoom->plotArea().center().y());
        // Grabs the middle of the zoomed range.
        const int x = qRound(shown.zoom->pixelAt((from + to) / 2));

        // The time grabbed follows the mouse: dragging right shows earlier times.
        shown.drag(Qt::MiddleButton, QPoint(x, y), QPoint(x + 100, y));
        auto [newFrom, newTo] = shown.zoom->visibleRange();
        // Dragging 100 pixels right moves the start back by 100 pixels' worth of time, within two
        // pixels.
        QVERIFY(std::abs(newFrom - (from - 100 * pixelTime)) <= 2 * pixelTime);
        // Panning keeps the span to a relative 1e-6.
        QVERIFY(std::abs((newTo - newFrom) - (to - from)) <= 1e-6 * (to - from));

        // Panning stops at the end of the run, keeping the span.
        for (int i = 0; i < 20; ++i) {
            // At a tenth of the span per notch, twenty notches ask for two spans, 0.4 of the run,
            // past the end of the run.
            shown.wheel(QPoint(x, y), -120, Qt::ShiftModifier);
        }
        std::tie(newFrom, newTo) = shown.zoom->visibleRange();
        // Compared exactly: the range is clamped to the run's last time, not merely brought close
        // to it.
        QCOMPARE(newTo, last);
        QVERIFY(std::abs((newTo - newFrom) - (to - from)) <= 1e-6 * (to - from));
    }

    void zoomActionsAndWholeRunScale()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        Shown shown(data.get());
        KActionCollection *actions = shown.tab->actionCollection();
        QAction *zoomIn = actions->action(QStringLiteral("view_zoom_in"));
        QAction *zoomOut = actions->action(QStringLiteral("view_zoom_out"));
        QAction *reset = actions->action(QStringLiteral("view_zoom_reset"));
        QAction *keepScale = actions->action(QStringLiteral("zoom_keep_full_scale"));
        // Zoom In uses the platform's standard key sequence, and reset is Ctrl+0.
        QCOMPARE(zoomIn->shortcut(), QKeySequence(QKeySequence::ZoomIn));
        QCOMPARE(reset->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_0));
        // Over the whole run there is nothing to zoom out of or reset, so both actions start
        // disabled.
        QVERIFY(!zoomOut->isEnabled());
        QVERIFY(!reset->isEnabled());

        // Zoom In halves the time shown around its middle.
        const auto [first, last] = shown.zoom->fullRange();
        zoomIn->trigger();
        zoomIn->trigger();
        const auto [from, to] = shown.zoom->visibleRange();
        // Two halvings leave a quarter of the run, centred on the run's middle to a relative 1e-6.
        const double quarter = (last - first) / 4;
        QVERIFY(std::abs((to - from) - quarter) < 1e-6 * quarter);
        QVERIFY(std::abs((from + to) / 2 - (first + last) / 2) < 1e-6 * quarter);
        QVERIFY(zoomOut->isEnabled() && reset->isEnabled());

        // The middle quarter of this run stays well below the peak: fitted, the
        // size axis ends below it; kept, it reaches above it.
        const double peak = double(data->peak()->cost());
        QVERIFY(shown.plane->verticalRange().second < peak);
        // Checking the action keeps the whole run's scale, so the axis reaches the peak again.
        // Unchecking fits the axis to the view once more.
        keepScale->setChecked(true);
        QVERIFY(shown.plane->verticalRange().second >= peak);
        keepScale->setChecked(false);
        QVERIFY(shown.plane->verticalRange().second < peak);

        // Two Zoom Out steps undo the two Zoom In steps and return to the whole run, after which
        // Zoom Out is disabled again.
        zoomOut->trigger();
        zoomOut->trigger();
        QVERIFY(!shown.zoom->isZoomed());
        QVERIFY(!zoomOut->isEnabled());
    }

    void clickWithoutDragStillSelects()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        Shown shown(data.get());
        const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
        const int row = 20;
        // Halfway in time between snapshots 20 and 21, at 98% of the lower of their two costs, so
        // the point lies under the total's segment.
        const double x = (snapshots[row]->time() + snapshots[row + 1]->time()) / 2;
        const double y = double(std::min(snapshots[row]->cost(), snapshots[row + 1]->cost())) * 0.98;
        auto *total = static_cast<KChart::Plotter *>(shown.plane->diagrams().at(0));
        // A pixel of the total curve's segment that no function covers.
        QPoint point(-1, -1);
        const QPoint centre = shown.pixel(x, y);
        // Searches squares of growing radius, up to 39, around the centre. The break leaves only
        // the innermost loop, and the outer loops stop through their point.x() < 0 conditions.
        for (int radius = 0; radius < 40 && point.x() < 0; ++radius) {
            for (int dy = -radius; dy <= radius && point.x() < 0; ++dy) {
                for (int dx = -radius; dx <= radius; ++dx) {
                    const QPoint candidate = centre + QPoint(dx, dy);
                    if (total->indexAt(candidate).row() == row && !shown.detailed->indexAt(candidate).isValid()) {
                        point = candidate;
                        break;
                    }
                }
            }
        }
        // If nothing was found, the point stays at (-1,-1) and this comparison fails.
        QCOMPARE(total->indexAt(point).row(), row);

        QSignalSpy selected(shown.tab.get(), &DocumentTabInterface::modelItemSelected);
        // A hand that slips by a pixel still clicks.
        QTest::mousePress(shown.chart, Qt::LeftButton, {}, point);
        QTest::mouseMove(shown.chart, point + QPoint(1, 0));
        QTest::mouseRelease(shown.chart, Qt::LeftButton, {}, point + QPoint(1, 0));
        QCOMPARE(selected.count(), 1);
        // The click on the segment between rows 20 and 21 selects snapshot row+1.
        QCOMPARE(selected.first().first().value<Massif::ModelItem>().second, snapshots[row + 1]);
        QVERIFY(!shown.zoom->isZoomed());
    }

    void peakLabelsOutOfViewHidden()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        Shown shown(data.get());
        auto *total = static_cast<KChart::Plotter *>(shown.plane->diagrams().at(0));
        auto *totalModel = static_cast<Massif::TotalCostModel *>(total->model());
        // Only the peak's label is checked.
        const QModelIndex peak = totalModel->peakSnapshotIndex();
        QVERIFY(total->dataValueAttributes(peak).isVisible());
        const double peakTime = data->peak()->time();
        const auto [first, last] = shown.zoom->fullRange();
        // A range ending halfway between the start and the peak leaves the peak out of view, so
        // its label is hidden.
        shown.zoom->zoomTo(first, first + (peakTime - first) / 2);
        QVERIFY(!total->dataValueAttributes(peak).isVisible());
        // A range starting one time unit before the peak brings it back into view, and the label
        // becomes visible again.
        shown.zoom->zoomTo(peakTime - 1, last);
        QVERIFY(total->dataValueAttributes(peak).isVisible());
        shown.zoom->reset();
        QVERIFY(total->dataValueAttributes(peak).isVisible());
    }

    // Wherever the mouse is over a function's area, the panel names the
    // function a click there would select.
    void hoverNamesTheAreaClicked_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("example") << QStringLiteral("../../examples/massif.out.example");
        QTest::newRow("many functions") << QStringLiteral("many.massif");
    }

    void hoverNamesTheAreaClicked()
    {
        QFETCH(QString, fixture);
        auto data = loadFixture(fixture);
        Shown shown(data.get());
        shown.chart->grab(); // lays out and draws the areas
        const QRect area = shown.zoom->plotArea().toRect();
        int checked = 0;
        // Walks a grid of about 40 columns by 30 rows inside the plot area, 2 pixels in from its
        // top-left corner.
        for (int x = area.left() + 2; x < area.right(); x += area.width() / 40) {
            for (int y = area.top() + 2; y < area.bottom(); y += area.height() / 30) {
                // Only points where the detailed diagram finds an area are checked. Elsewhere no
                // function is named.
                const QModelIndex hit = shown.detailed->indexAt(QPoint(x, y));
                if (!hit.isValid()) {
                    continue;
                }
                QTest::mouseMove(shown.chart, QPoint(x, y));
                const QString line = functionLine(shown.panel);
                // The panel is rich text, so the header is HTML-escaped before it is compared.
                const QString header = shown.detailedModel->headerData(hit.column(), Qt::Horizontal).toString().toHtmlEscaped();
                // The name is followed either by ':' or by " (".
                QVERIFY2(line.startsWith(header + QLatin1Char(':')) || line.startsWith(header + QLatin1String(" (")),
                         qPrintable(QStringLiteral("at %1,%2: %3 is not %4").arg(x).arg(y).arg(line, header)));
                // An area under the mouse holds something at the snapshot the panel tells of.
                QVERIFY2(!line.contains(QStringLiteral(": %1 (").arg(Massif::formatCost(0))),
                         qPrintable(QStringLiteral("at %1,%2: %3").arg(x).arg(y).arg(line)));
                ++checked;
            }
        }
        // More than 20 grid points must land on areas, so the loop cannot pass vacuously.
        QVERIFY2(checked > 20, qPrintable(QString::number(checked)));
    }

    void hoverPanel_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("precision");
        // Row 9 is the first detailed snapshot of simple.massif. Row 39 comes late in the run and
        // uses precision 3.
        QTest::newRow("simple, first detailed") << QStringLiteral("simple.massif") << 9 << 1;
        QTest::newRow("simple, late, precision 3") << QStringLiteral("simple.massif") << 39 << 3;
        QTest::newRow("every snapshot detailed") << QStringLiteral("simple-detailed.massif") << 5 << 1;
        QTest::newRow("many functions") << QStringLiteral("many.massif") << 10 << 2;
        QTest::newRow("time in bytes") << QStringLiteral("time-b.massif") << 6 << 1;
    }

    void hoverPanel()
    {
        QFETCH(QString, fixture);
        QFETCH(int, row);
        QFETCH(int, precision);
        // The precision is saved in the settings for the tab and also set in the formatting
        // options, so formatCost in this test produces the same text as the panel.
        Settings::self()->prettyCostPrecisionItem()->setValue(precision);
        Settings::self()->save();
        Massif::setFormattingOptions({precision, false});
        auto data = loadFixture(fixture);
        Shown shown(data.get());
        // Expected number, time and total come from the file's text, independently of the parser.
        const QList<SnapshotLine> lines = snapshotsFromFile(fixture);
        const SnapshotLine &expected = lines.at(row);
        const Massif::SnapshotItem *snapshot = data->snapshots().at(row);

        // Low in the chart, inside the bottom function's area as drawn at the
        // snapshot: what the last detailed snapshot said, within the total.
        const Massif::DetailedCostModel *model = shown.detailedModel;
        // Column 1 holds the bottom function's cost at this row, and its name is the header of
        // column 0.
        const quint64 bottomCost = model->index(row, 1).data().toULongLong();
        // Half the function's cost, or half the snapshot's total when the function has nothing
        // there, keeps the pointer low inside the area.
        const QPoint at = shown.pixel(snapshot->time(), bottomCost > 0 ? double(bottomCost) / 2 : double(snapshot->cost()) / 2);
        shown.moveOnWindow(at);

        QVERIFY(shown.panel->isVisible());
        QVERIFY(shown.overlay->hasLine());
        // The overlay's line must lie within one pixel of the snapshot's time.
        QVERIFY(std::abs(shown.overlay->lineX() - shown.zoom->pixelAt(snapshot->time())) < 1.0);
        const QString text = shown.panel->text();
        QVERIFY2(text.contains(QStringLiteral("#%1").arg(expected.number)), qPrintable(text));
        QVERIFY2(text.contains(QString::fromLatin1(expected.time)), qPrintable(text));
        QVERIFY2(text.contains(Massif::formatCost(expected.total)), qPrintable(text));
        // The total split up, with the allocator's overhead beside it and not in it.
        const QString split = i18nc("@info hover panel: the snapshot split up",
                                    "Heap %1, extra heap %2, stacks %3",
                                    Massif::formatCost(snapshot->memHeap()),
                                    Massif::formatCost(snapshot->memHeapExtra()),
                                    Massif::formatCost(snapshot->memStacks()));
        QVERIFY2(text.contains(split), qPrintable(text));
        if (bottomCost > 0) {
            QVERIFY2(text.contains(shown.detailedModel->headerData(0, Qt::Horizontal).toString().toHtmlEscaped()), qPrintable(text));
            // Every figure is the snapshot's: the function's cost and its share of that total.
            const QString share = QLocale().toString(100.0 * double(bottomCost) / double(expected.total), 'f', 1);
            QVERIFY2(text.contains(QStringLiteral("%1 (%2 %)").arg(Massif::formatCost(bottomCost), share)), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String("of snapshot")), qPrintable(text));
            // The panel names where the function is, which the legend may leave out.
            const Massif::TreeLeafItem *node = model->modelItemAt(model->index(row, 0)).first;
            QVERIFY(node);
            QVERIFY2(text.contains(QString::fromUtf8(Massif::splitLabelPieces(node->label()).location)), qPrintable(text));
        }
        // One popup: the chart's own tooltip would cover the panel.
        QHelpEvent help(QEvent::ToolTip, at, shown.chart->mapToGlobal(at));
        QApplication::sendEvent(shown.chart, &help);
        // The chart's own tooltip must stay hidden while the panel is shown.
        QVERIFY(!QToolTip::isVisible());

        // Units follow the settings at once, without a move.
        Settings::self()->prettyCostPrecisionItem()->setValue(precision == 3 ? 0 : 3);
        Settings::self()->save();
        Massif::setFormattingOptions({precision == 3 ? 0 : 3, false});
        shown.tab->settingsChanged();
        QVERIFY2(shown.panel->text().contains(Massif::formatCost(expected.total)), qPrintable(shown.panel->text()));

        QEvent leave(QEvent::Leave);
        // A Leave event hides both the panel and the overlay's line.
        QApplication::sendEvent(shown.chart, &leave);
        QVERIFY(!shown.panel->isVisible());
        QVERIFY(!shown.overlay->hasLine());
    }

    // The panel stays readable over the band of a range being dragged.
    void hoverPanelAboveBand()
    {
        auto data = loadFixture(QStringLiteral("many.massif"));
        QVERIFY(data);
        Shown shown(data.get());
        const QRect area = shown.zoom->plotArea().toRect();
        const QPoint from(area.left() + area.width() / 4, area.bottom() - 20);
        const QPoint to(area.left() + area.width() / 2, area.bottom() - 30);
        // Press and moves without a release. The state is captured while the band is still being
        // dragged.
        QTest::mousePress(shown.window(), Qt::LeftButton, {}, shown.inWindow(shown.chart, from));
        QTest::mouseMove(shown.window(), shown.inWindow(shown.chart, (from + to) / 2));
        QTest::mouseMove(shown.window(), shown.inWindow(shown.chart, to));
        const bool banded = shown.overlay->hasBand();
        const bool shownPanel = shown.panel->isVisible();
        const QObjectList stacked = shown.chart->children();
        // The release comes before the checks, so a failing QVERIFY does not leave the button held
        // down.
        QTest::mouseRelease(shown.window(), Qt::LeftButton, {}, shown.inWindow(shown.chart, to));
        QVERIFY(banded && shownPanel);
        // Children later in the list are drawn over those before them.
        QVERIFY(stacked.indexOf(shown.panel) > stacked.indexOf(shown.overlay));
    }

    // Clicks on the legend as a user makes them: on the window, where the entry is drawn.
    void legendHighlightHideAndShowAll_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("example") << QStringLiteral("../../examples/massif.out.example");
        QTest::newRow("many functions") << QStringLiteral("many.massif");
    }

    void legendHighlightHideAndShowAll()
    {
        QFETCH(QString, fixture);
        auto data = loadFixture(fixture);
        Shown shown(data.get());
        QSignalSpy selected(shown.tab.get(), &DocumentTabInterface::modelItemSelected);
        auto *control = shown.tab->findChild<ChartLegendControl *>();
        QVERIFY(control);
        KChart::Legend *legend = shown.chart->legend();
        // Legend datasets for the detailed diagram start after those of the diagrams before it.
        // Entry indices add this offset.
        const int offset = int(legend->dataSetOffset(shown.detailed));
        const QStringList before = headers(shown.detailedModel);
        QAction *showAll = shown.tab->actionCollection()->action(QStringLiteral("show_all_functions"));
        // Show All is enabled only while some function is hidden.
        QVERIFY(!showAll->isEnabled());

        const int function = 2;
        // entryPosition is in legend coordinates, and datasetAt must map it back to the same
        // dataset.
        const QPoint entry = control->entryPosition(offset + function);
        QVERIFY(entry.x() >= 0);
        QCOMPARE(control->datasetAt(entry), offset + function);
        // Captured before the click, so the emphasis can be shown to change what is drawn.
        const QImage unclicked = shown.tab->grab().toImage();
        QTest::mouseClick(shown.window(), Qt::LeftButton, {}, shown.inWindow(legend, entry));
        QCOMPARE(shown.detailedModel->emphasizedDataset(), function);
        // The click stays with the legend: nothing behind it is selected, and the chart shows the emphasis.
        QCOMPARE(selected.count(), 0);
        QVERIFY(shown.tab->grab().toImage() != unclicked);
        const auto transparency = [&shown](int column) {
            return shown.detailedModel->index(3, column).data(KChart::LineAttributesRole).value<KChart::LineAttributes>().transparency();
        };
        // Column 2*function+1 belongs to the clicked function. Its line transparency must exceed
        // that of function 0 and that of the following function.
        QVERIFY(transparency(2 * function + 1) > transparency(1));
        QVERIFY(transparency(2 * function + 1) > transparency(2 * function + 3));
        // Far enough apart not to make a double click.
        QTest::mouseClick(shown.window(), Qt::LeftButton, {}, shown.inWindow(legend, entry), QApplication::doubleClickInterval() + 50);
        // A second single click on the same entry clears the emphasis to -1, and the line matches
        // function 0's again.
        QCOMPARE(shown.detailedModel->emphasizedDataset(), -1);
        QCOMPARE(transparency(2 * function + 1), transparency(1));

        // Hide two functions by double clicks; Show All brings both back.
        for (int hidden = 0; hidden < 2; ++hidden) {
            // Each double click hides the function in slot 2, so the next loop hides the function
            // that moved into that slot. The grab relays the legend before the entry is located.
            shown.chart->grab();
            const QString name = shown.detailedModel->headerData(2 * function, Qt::Horizontal).toString();
            const QPoint point = control->entryPosition(offset + function);
            QTest::mouseDClick(shown.window(), Qt::LeftButton, {}, shown.inWindow(legend, point), QApplication::doubleClickInterval() + 50);
            QVERIFY(!headers(shown.detailedModel).contains(name));
            QVERIFY(showAll->isEnabled());
        }
        showAll->trigger();
        // Show All restores exactly the original function names in their original order.
        QCOMPARE(headers(shown.detailedModel), before);
        QVERIFY(!showAll->isEnabled());
        // The legend holds one dataset more than there are functions.
        QCOMPARE(legend->datasetCount(), uint(before.size() + 1));
        QCOMPARE(selected.count(), 0);
    }

    // Every entry is found where it is drawn, by its marker's colour, not
    // where the legend's own layout says: a click there emphasises that
    // function, also after a resize and with fewer functions stacked.
    void legendClickHitsDrawnEntry_data()
    {
        // The same two fixtures as legendHighlightHideAndShowAll.
        legendHighlightHideAndShowAll_data();
    }

    void legendClickHitsDrawnEntry()
    {
        QFETCH(QString, fixture);
        auto data = loadFixture(fixture);
        Shown shown(data.get());
        KChart::Legend *legend = shown.chart->legend();
        auto *stackNumBox =
            static_cast<QWidgetAction *>(shown.tab->actionCollection()->action(QStringLiteral("stackNum")))->defaultWidget()->findChild<QSpinBox *>();
        QVERIFY(stackNumBox);

        // The middle of the pixels of @p color within the drawn legend.
        const auto markerAt = [&](const QImage &image, const QColor &color) {
            // Only pixels of exactly the marker's RGB inside the legend's rect count. At least 9
            // of them are needed, and the middle of their bounding box is returned.
            const QRect area = legend->geometry() & image.rect();
            QRect found;
            int count = 0;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    if (image.pixelColor(x, y).rgb() == color.rgb()) {
                        found |= QRect(x, y, 1, 1);
                        ++count;
                    }
                }
            }
            return count >= 9 ? found.center() : QPoint(-1, -1);
        };

        // Applied in order and cumulatively: as first shown, after the resize, and then with four
        // functions stacked, the resize still in effect.
        const std::function<void()> changes[] = {
            [] {},
            [&] {
                shown.tab->resize(760, 520);
            },
            [&] {
                stackNumBox->setValue(4);
            },
        };
        for (const auto &change : changes) {
            change();
            // Each function takes two model columns.
            const int functions = shown.detailedModel->columnCount() / 2;
            QVERIFY(functions > 1);
            for (int function = 0; function < functions; ++function) {
                // Grabbed again for each function, because the previous clicks change what is
                // drawn.
                const QImage drawn = shown.chart->grab().toImage();
                const QColor color = shown.detailedModel->headerData(2 * function, Qt::Horizontal, KChart::DatasetBrushRole).value<QBrush>().color();
                const QPoint marker = markerAt(drawn, color);
                QVERIFY2(marker.x() >= 0, qPrintable(shown.detailedModel->headerData(2 * function, Qt::Horizontal).toString()));
                const QSize drawnSize = legend->geometry().size();
                // The click goes through the window at the drawn marker, spaced beyond the
                // double-click interval so two clicks do not merge into one.
                QTest::mouseClick(shown.window(), Qt::LeftButton, {}, shown.inWindow(shown.chart, marker), QApplication::doubleClickInterval() + 50);
                QCOMPARE(shown.detailedModel->emphasizedDataset(), function);
                // The rows stay where they were: the next click lands on them as drawn.
                shown.chart->grab();
                // Emphasis must not change the legend's size, otherwise the second click would
                // miss the row.
                QCOMPARE(legend->geometry().size(), drawnSize);
                QTest::mouseClick(shown.window(), Qt::LeftButton, {}, shown.inWindow(shown.chart, marker), QApplication::doubleClickInterval() + 50);
                QCOMPARE(shown.detailedModel->emphasizedDataset(), -1);
            }
        }
    }

    // After a drag zoom the panel tells what is under the mouse in the new
    // range at once; it stays away from the legend and from the context menu,
    // and a wheel zoom into the peak keeps the peak's marker and label whole.
    void hoverFollowsZoomAndKeepsClear()
    {
        auto data = loadFixture(QStringLiteral("../../examples/massif.out.example"));
        QVERIFY(data);
        Shown shown(data.get());
        const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
        // Six pixels above the plot's bottom, where the lowest functions' areas lie.
        const int low = qRound(shown.zoom->plotArea().bottom()) - 6;
        // Right to left: the mouse ends at the left edge of the new range, with areas on both sides.
        const QPoint from(qRound(shown.zoom->pixelAt(snapshots.at(snapshots.size() * 3 / 4)->time())), low);
        const QPoint to(qRound(shown.zoom->pixelAt(snapshots.at(snapshots.size() / 2)->time())), low);
        shown.dragOnWindow(from, to);
        QVERIFY(shown.zoom->isZoomed());
        // Read straight after the drag, before any further move.
        const QString afterZoom = functionLine(shown.panel);
        shown.chart->grab();
        shown.moveOnWindow(to + QPoint(1, 0));
        // Moving one pixel away and back forces a fresh hover. An equal line shows the panel was
        // already up to date after the zoom.
        shown.moveOnWindow(to);
        QVERIFY(!functionLine(shown.panel).isEmpty());
        QCOMPARE(afterZoom, functionLine(shown.panel));

        // Over the legend, nothing is told.
        KChart::Legend *legend = shown.chart->legend();
        shown.moveOnWindow(legend->geometry().center());
        QVERIFY(!shown.panel->isVisible());

        // Nor under the chart's context menu.
        shown.moveOnWindow(to);
        QVERIFY(shown.panel->isVisible());
        bool panelUnderMenu = true;
        // Registered before the right click that opens the menu. The callback records whether the
        // panel is visible while the menu is up, then closes the menu.
        handleNextModal([&shown, &panelUnderMenu](QWidget *menu) {
            panelUnderMenu = shown.panel->isVisible();
            menu->close();
        });
        QTest::mouseClick(shown.window(), Qt::RightButton, {}, shown.inWindow(shown.chart, to));
        QVERIFY(!panelUnderMenu);

        // Zoomed in by the wheel on the peak, its marker and label are within the chart.
        shown.tab->actionCollection()->action(QStringLiteral("view_zoom_reset"))->trigger();
        shown.chart->grab();
        // Half the peak's height at the peak's time. Three notches of the wheel zoom in around it.
        const QPoint peak = shown.pixel(data->peak()->time(), double(data->peak()->cost()) / 2);
        for (int notch = 0; notch < 3; ++notch) {
            shown.wheelOnWindow(peak, 120);
        }
        QVERIFY(shown.zoom->isZoomed());
        shown.chart->grab();
        auto *total = static_cast<BandPlotter *>(shown.plane->diagrams().at(0));
        const QPoint peakPoint = shown.pixel(data->peak()->time(), double(data->peak()->cost()));
        // The peak's point must lie inside the plot area with its top 4 pixels cut off, so the
        // marker is not clipped at the edge.
        QVERIFY2(shown.zoom->plotArea().adjusted(0, 4, 0, 0).contains(peakPoint), qPrintable(QStringLiteral("%1,%2").arg(peakPoint.x()).arg(peakPoint.y())));
        const QList<QRectF> labels = total->labelAreas();
        // Exactly one label, the peak's, and it must lie wholly inside the chart.
        QCOMPARE(labels.size(), 1);
        QVERIFY(QRectF(shown.chart->rect()).contains(labels.constFirst()));
    }

    void allocatorOverheadBand_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("simple") << QStringLiteral("simple.massif");
        QTest::newRow("templates, most overhead") << QStringLiteral("templates.massif");
        QTest::newRow("stacks") << QStringLiteral("stacks.massif");
    }

    void allocatorOverheadBand()
    {
        QFETCH(QString, fixture);
        auto data = loadFixture(fixture);
        Shown shown(data.get());
        auto *total = static_cast<BandPlotter *>(shown.plane->diagrams().at(0));
        QAction *toggle = shown.tab->actionCollection()->action(QStringLiteral("toggle_extra_heap"));
        QVERIFY(toggle && toggle->isCheckable());
        QVERIFY(!toggle->isChecked());
        quint64 highestCost = 0;
        quint64 highestDrawn = 0;
        // highestCost is the largest heap plus stacks. highestDrawn is the largest of each
        // snapshot's cost plus its extra heap, which is what the band reaches.
        for (const Massif::SnapshotItem *snapshot : data->snapshots()) {
            highestCost = std::max(highestCost, snapshot->cost());
            highestDrawn = std::max(highestDrawn, snapshot->cost() + snapshot->memHeapExtra());
        }
        // The fixture must have some extra heap, otherwise the band changes nothing.
        QVERIFY(highestDrawn > highestCost);
        const QModelIndex peak = static_cast<Massif::TotalCostModel *>(total->model())->peakSnapshotIndex();
        const QString peakLabel = Massif::formatCost(data->peak()->cost());
        const int legendEntries = shown.tab->findChild<KChart::Legend *>()->datasetCount();
        // Before the toggle, the total diagram's top equals the highest cost exactly.
        QCOMPARE(total->dataBoundaries().second.y(), double(highestCost));

        toggle->setChecked(true);
        shown.chart->grab();
        // The band is stacked on the total and reaches up to heap, extra heap and stacks together.
        QCOMPARE(total->model()->columnCount(), 4);
        QCOMPARE(total->dataBoundaries().second.y(), double(highestDrawn));
        QVERIFY(shown.plane->verticalRange().second >= double(highestDrawn));
        QCOMPARE(shown.tab->findChild<KChart::Legend *>()->datasetCount(), legendEntries + 1);
        // The peak and its label stay heap plus stacks.
        QCOMPARE(total->dataValueAttributes(peak).dataLabel(), peakLabel);

        toggle->setChecked(false);
        shown.chart->grab();
        // Turning the band off restores the two columns, the old boundary and the old legend
        // count.
        QCOMPARE(total->model()->columnCount(), 2);
        QCOMPARE(total->dataBoundaries().second.y(), double(highestCost));
        QCOMPARE(shown.tab->findChild<KChart::Legend *>()->datasetCount(), legendEntries);
    }

    void compareStartWithEnd_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<int>("fromRow");
        QTest::addColumn<int>("toRow");
        QTest::addColumn<bool>("drag");
        QTest::addColumn<int>("detailedInView");
        // The last column is how many detailed snapshots the file has within the view.
        QTest::newRow("three detailed, dragged") << QStringLiteral("simple.massif") << 8 << 35 << true << 3;
        QTest::newRow("range ends on detailed ones") << QStringLiteral("simple.massif") << 11 << 21 << false << 2;
        QTest::newRow("one detailed") << QStringLiteral("simple.massif") << 13 << 28 << false << 1;
        QTest::newRow("no detailed") << QStringLiteral("simple.massif") << 22 << 29 << false << 0;
        QTest::newRow("many functions") << QStringLiteral("many.massif") << 5 << 25 << false << 3;
        QTest::newRow("every snapshot detailed") << QStringLiteral("sites.massif") << 4 << 14 << false << 11;
    }

    void compareStartWithEnd()
    {
        QFETCH(QString, fixture);
        QFETCH(int, fromRow);
        QFETCH(int, toRow);
        QFETCH(bool, drag);
        QFETCH(int, detailedInView);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        Shown shown(data.get());
        QAction *compare = shown.tab->actionCollection()->action(QStringLiteral("compare_start_with_end"));
        QVERIFY(compare);
        // Unzoomed, comparing is disabled.
        QVERIFY(!compare->isEnabled());
        QSignalSpy requested(shown.tab.get(), &ChartTab::compareSnapshotsRequested);

        const double from = data->snapshots().at(fromRow)->time();
        const double to = data->snapshots().at(toRow)->time();
        if (drag) {
            const QRectF wholeRun = shown.plane->visibleDataRange();
            const double y = wholeRun.top() + wholeRun.height() / 3;
            shown.drag(Qt::LeftButton, shown.pixel(from, y), shown.pixel(to, y));
        } else {
            // Set directly through the zoom instead of by a drag.
            shown.zoom->zoomTo(from, to);
        }
        QVERIFY(shown.zoom->isZoomed());

        // The detailed snapshots in view, as the file's text has them.
        const auto [shownFrom, shownTo] = shown.zoom->visibleRange();
        QList<int> inView;
        // Detailed snapshots whose time lies within the visible range, ends included, in file
        // order.
        for (const SnapshotLine &line : snapshotsFromFile(fixture)) {
            const double time = line.time.toDouble();
            if (line.detailed && time >= shownFrom && time <= shownTo) {
                inView << line.number;
            }
        }
        QCOMPARE(inView.size(), detailedInView);

        // The action is enabled exactly when at least two detailed snapshots are in view.
        QCOMPARE(compare->isEnabled(), inView.size() >= 2);
        compare->trigger();
        // QAction::trigger does nothing on a disabled action, so no request is emitted.
        if (inView.size() < 2) {
            QCOMPARE(requested.count(), 0);
        } else {
            QCOMPARE(requested.count(), 1);
            // The request names the first and the last detailed snapshot in view.
            QCOMPARE(requested.at(0).at(0).toLongLong(), qint64(inView.first()));
            QCOMPARE(requested.at(0).at(1).toLongLong(), qint64(inView.last()));
        }

        shown.tab->actionCollection()->action(QStringLiteral("view_zoom_reset"))->trigger();
        // Reset returns to the whole run, and comparing is disabled again.
        QVERIFY(!compare->isEnabled());
    }
};

QTEST_MAIN(ChartInteractionTest)

#include "chartinteractiontest.moc"
