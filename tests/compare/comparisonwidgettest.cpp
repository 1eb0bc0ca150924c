/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "comparisonwidget.h"
#include "comparisonlauncher.h"

#include "../models/modeltestdata.h"
#include "comparison.h"
#include "comparisonchart.h"
#include "difftreemodel.h"
#include "filedata.h"
#include "flamegraphview.h"
#include "formatting.h"
#include "sitediffmodel.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace Massif;

namespace {

// Builds a local-file URL for a test fixture by joining QUILLMAP_FIXTURES_DIR and the name, which
// is read as Latin-1; for example "compare-small.massif" becomes that directory plus
// "/compare-small.massif".
QUrl fixture(const char *name)
{
    return QUrl::fromLocalFile(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + QString::fromLatin1(name));
}

// Returns the texts of the menu's actions in menu order and skips separators, so the menu checks
// below compare only the visible entries wherever separators fall.
QStringList actionTexts(const QMenu &menu)
{
    QStringList texts;
    const auto actions = menu.actions();
    for (const QAction *action : actions) {
        if (!action->isSeparator()) {
            texts << action->text();
        }
    }
    return texts;
}

// Returns the first action whose text matches exactly, or nullptr if none does; separators take
// part in the search but are unlikely to match a real entry text.
QAction *actionNamed(const QMenu &menu, const QString &text)
{
    const auto actions = menu.actions();
    for (QAction *action : actions) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

// What the nodes of one function cost in a tree, matched by the label's function piece.
quint64 functionCost(const TreeLeafItem *node, const QByteArray &piece)
{
    // A null tree counts as zero, so a peak without a heap tree gives a cost of 0 for every
    // function.
    if (!node) {
        return 0;
    }
    // A matching node's cost is taken and its children are not searched, so a match nested below
    // another match is not counted a second time.
    if (node->label().contains(piece)) {
        return node->cost();
    }
    // Without a match, the cost is summed over the children; two separate call paths of the
    // function costing 100 and 50 give 150.
    quint64 cost = 0;
    const auto children = node->children();
    for (const TreeLeafItem *child : children) {
        cost += functionCost(child, piece);
    }
    return cost;
}

} // namespace

// QtTest runs these private slots in declaration order, and each slot ending in _data supplies
// rows to the test slot of the same name.
class ComparisonWidgetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void twoRuns();
    void treeAndSitesSortedByChange();
    void snapshotsOfOneFile();
    void chartCurves();
    void filterKeepsPathsToMatches();
    void flameGraphColouredByChange_data();
    void flameGraphColouredByChange();
    void failedSide();
    void closesWhileLoading_data();
    void closesWhileLoading();
    void launcherMenus();
    void launcherReloadsAndCloses();
};

void ComparisonWidgetTest::initTestCase()
{
    // Qt's test mode sends QStandardPaths writable locations to test-specific directories, so
    // settings written during the tests stay out of the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void ComparisonWidgetTest::twoRuns()
{
    // A side of -1 stands for the file's peak, as the snapshot pickers checked below show; the
    // wait allows up to 10 s for both files to parse.
    ComparisonWidget widget({fixture("compare-small.massif"), -1}, {fixture("compare-large.massif"), -1}, {}, nullptr);
    QSignalSpy finished(&widget, &ComparisonWidget::loadingFinished);
    QVERIFY(finished.wait(10000));
    QVERIFY(widget.isLoaded());
    QCOMPARE(widget.title(), QStringLiteral("compare-small.massif vs compare-large.massif"));

    // The fixtures are loaded separately so the widget's summary is checked against the summary
    // built by Comparison::ofPeaks, with only its opening fixed to the two peak costs 23632 and
    // 50752.
    const auto small = loadFixture(QStringLiteral("compare-small.massif"));
    const auto large = loadFixture(QStringLiteral("compare-large.massif"));
    const QString expected = Comparison::ofPeaks(small.get(), large.get()).summary();
    QVERIFY(expected.startsWith(QStringLiteral("Peak %1 -> %2 (+").arg(formatCost(23632), formatCost(50752))));
    QCOMPARE(widget.summary(), expected);
    QCOMPARE(widget.findChild<QLabel *>(QStringLiteral("comparisonSummary"))->text(), expected);

    // Peaks by default, on either side.
    QCOMPARE(widget.findChild<QComboBox *>(QStringLiteral("baselineSnapshot"))->currentData().toLongLong(), 49);
    // The current side defaults to snapshot 64, the peak of the large file, and its picker text
    // marks it "(peak)".
    QCOMPARE(widget.findChild<QComboBox *>(QStringLiteral("currentSnapshot"))->currentData().toLongLong(), 64);
    QVERIFY(widget.findChild<QComboBox *>(QStringLiteral("currentSnapshot"))->currentText().contains(QLatin1String("(peak)")));
}

void ComparisonWidgetTest::treeAndSitesSortedByChange()
{
    ComparisonWidget widget({fixture("compare-small.massif"), -1}, {fixture("compare-large.massif"), -1}, {}, nullptr);
    QSignalSpy finished(&widget, &ComparisonWidget::loadingFinished);
    QVERIFY(finished.wait(10000));

    const QAbstractItemModel *tree = widget.findChild<QTreeView *>(QStringLiteral("diffTree"))->model();
    // The tester checks the model's structural rules for as long as it lives and reports any
    // breach as a QtTest failure.
    QAbstractItemModelTester tester(const_cast<QAbstractItemModel *>(tree), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(tree->rowCount(), 10);
    QCOMPARE(tree->headerData(DiffTreeModel::PercentColumn, Qt::Horizontal).toString(), QStringLiteral("Change %"));
    // Largest absolute change first: record() grew by 20480 bytes, only_small's 3000 bytes are gone.
    QVERIFY(tree->index(0, 0).data().toString().startsWith(QLatin1String("record")));
    // Cells are compared as formatted strings, so these checks also depend on formatCost and on
    // the percentage having one decimal place.
    QCOMPARE(tree->index(0, DiffTreeModel::ChangeColumn).data().toString(), QStringLiteral("+%1").arg(formatCost(20480)));
    QCOMPARE(tree->index(0, DiffTreeModel::PercentColumn).data().toString(), QStringLiteral("+200.0%"));
    // Starting at the largest value lets the first row always pass; SortKeyRole gives the size of
    // the change as an unsigned number, so rows must not grow in size going down whatever the sign
    // of their change.
    quint64 previous = std::numeric_limits<quint64>::max();
    for (int row = 0; row < tree->rowCount(); ++row) {
        const quint64 change = tree->index(row, DiffTreeModel::ChangeColumn).data(DiffTreeModel::SortKeyRole).toULongLong();
        QVERIFY(change <= previous);
        previous = change;
        const QString function = tree->index(row, 0).data().toString();
        const QString marker = tree->index(row, DiffTreeModel::PercentColumn).data().toString();
        // A function found only in the baseline is marked "gone" and shows nothing in the current
        // column; one found only in the current file is marked "new".
        if (function.startsWith(QLatin1String("only_small"))) {
            QCOMPARE(marker, QStringLiteral("gone"));
            QVERIFY(tree->index(row, DiffTreeModel::CurrentColumn).data().toString().isEmpty());
        } else if (function.startsWith(QLatin1String("only_large"))) {
            QCOMPARE(marker, QStringLiteral("new"));
        }
        // Every top-level row's tooltip must contain the change entry, not just the rows checked
        // above.
        QVERIFY(tree->index(row, 0).data(Qt::ToolTipRole).toString().contains(QLatin1String("<dt>change:</dt>")));
    }
    // The moved row says where it was.
    QVERIFY(tree->index(0, 0).data(Qt::ToolTipRole).toString().contains(QLatin1String("compare.c:72")));

    const QAbstractItemModel *sites = widget.findChild<QTreeView *>(QStringLiteral("diffSites"))->model();
    // The sites list holds 11 rows, and record appears in it twice, once for each of its source
    // lines.
    QCOMPARE(sites->rowCount(), 11);
    QCOMPARE(sites->index(0, 0).data().toString(), QStringLiteral("record"));
    QCOMPARE(sites->index(0, 1).data().toString(), QStringLiteral("compare.c:304"));
    // Sorted as the tree is, by the size of the change: record's old line, gone with its 10 KiB, comes second.
    QCOMPARE(sites->index(1, 0).data().toString(), QStringLiteral("record"));
    QCOMPARE(sites->index(1, 1).data().toString(), QStringLiteral("compare.c:72"));
    QCOMPARE(sites->index(1, SiteDiffModel::ChangeColumn).data().toString(), QStringLiteral("-%1").arg(formatCost(10240)));
    // The ordering check is reset and repeated for the sites model.
    previous = std::numeric_limits<quint64>::max();
    for (int row = 0; row < sites->rowCount(); ++row) {
        const quint64 change = sites->index(row, SiteDiffModel::ChangeColumn).data(SiteDiffModel::SortKeyRole).toULongLong();
        QVERIFY(change <= previous);
        previous = change;
    }
}

void ComparisonWidgetTest::snapshotsOfOneFile()
{
    // The baseline names snapshot 4 explicitly while the current side takes the peak, which is
    // snapshot 64; both sides read the same file.
    ComparisonWidget widget({fixture("compare-large.massif"), 4}, {fixture("compare-large.massif"), -1}, {}, nullptr);
    QSignalSpy finished(&widget, &ComparisonWidget::loadingFinished);
    // The title spy is created before loading finishes, so it records every title change, and its
    // last entry must match the title shown.
    QSignalSpy titles(&widget, &ComparisonWidget::titleChanged);
    QVERIFY(finished.wait(10000));
    // Only the side that is not at the peak carries a "#N" suffix here: #4 appears and the current
    // peak does not.
    QCOMPARE(widget.title(), QStringLiteral("compare-large.massif #4 vs compare-large.massif"));
    QCOMPARE(widget.comparison()->baseline()->number(), 4u);
    QCOMPARE(widget.comparison()->current()->number(), 64u);
    QVERIFY(widget.summary().startsWith(QLatin1String("Snapshot #4 ")));

    // After setSnapshots(64, 94) the suffix moves: the baseline is now the peak 64 and shows none,
    // while the current side shows #94.
    widget.setSnapshots(64, 94);
    QCOMPARE(widget.comparison()->baseline()->number(), 64u);
    QCOMPARE(widget.comparison()->current()->number(), 94u);
    QCOMPARE(widget.title(), QStringLiteral("compare-large.massif vs compare-large.massif #94"));
    QCOMPARE(titles.last().at(0).toString(), widget.title());

    // Choosing in the picker compares anew.
    auto *picker = widget.findChild<QComboBox *>(QStringLiteral("baselineSnapshot"));
    // The picker stores snapshot numbers as 64-bit integers, so findData needs a qint64 to match
    // snapshot 9.
    const int nine = picker->findData(qint64(9));
    QVERIFY(nine != -1);
    picker->setCurrentIndex(nine);
    // setCurrentIndex does not emit activated, which Qt sends only for user choices, so the test
    // emits it itself to reach the widget's handler.
    Q_EMIT picker->activated(nine);
    QCOMPARE(widget.comparison()->baseline()->number(), 9u);
}

void ComparisonWidgetTest::chartCurves()
{
    ComparisonWidget widget({fixture("compare-small.massif"), -1}, {fixture("compare-large.massif"), -1}, {}, nullptr);
    QSignalSpy finished(&widget, &ComparisonWidget::loadingFinished);
    QVERIFY(finished.wait(10000));
    auto *chart = widget.findChild<ComparisonChart *>(QStringLiteral("comparisonChart"));
    const auto small = loadFixture(QStringLiteral("compare-small.massif"));
    const auto large = loadFixture(QStringLiteral("compare-large.massif"));
    const QStandardItemModel *model = chart->model();
    // From the checks below, columns 0 and 2 hold the times of the small and large runs, and
    // column 3 holds the costs of the large run.
    QCOMPARE(model->columnCount(), 4);
    // The chart has as many rows as the longer of the two snapshot lists.
    QCOMPARE(model->rowCount(), int(std::max(small->snapshots().size(), large->snapshots().size())));
    const int last = model->rowCount() - 1;
    QCOMPARE(model->index(last, 0).data().toDouble(), small->snapshots().constLast()->time());
    QCOMPARE(model->index(last, 2).data().toDouble(), large->snapshots().constLast()->time());
    QCOMPARE(model->index(5, 3).data().toDouble(), double(large->snapshots().at(5)->cost()));

    // Normalizing rescales each side's time so that its last snapshot sits at 100 and, for the
    // large file, its first snapshot at 0.
    chart->setNormalized(true);
    QCOMPARE(model->index(last, 0).data().toDouble(), 100.0);
    QCOMPARE(model->index(last, 2).data().toDouble(), 100.0);
    QCOMPARE(model->index(0, 2).data().toDouble(), 0.0);
}

void ComparisonWidgetTest::filterKeepsPathsToMatches()
{
    ComparisonWidget widget({fixture("compare-small.massif"), -1}, {fixture("compare-large.massif"), -1}, {}, nullptr);
    QSignalSpy finished(&widget, &ComparisonWidget::loadingFinished);
    QVERIFY(finished.wait(10000));
    const QAbstractItemModel *tree = widget.findChild<QTreeView *>(QStringLiteral("diffTree"))->model();
    // The filter is typed in upper case but matches "load_records", so matching ignores case.
    widget.findChild<QLineEdit *>(QStringLiteral("filterDiffTree"))->setText(QStringLiteral("LOAD_RECORDS"));
    // QTRY_COMPARE polls until the filter has been applied, since the row count need not change at
    // once.
    QTRY_COMPARE(tree->rowCount(), 1);
    const QModelIndex record = tree->index(0, 0);
    QVERIFY(record.data().toString().startsWith(QLatin1String("record")));
    // The parent record stays as the only top-level row because it leads to the match, and it
    // keeps only the matching child.
    QCOMPARE(tree->rowCount(record), 1);
    QVERIFY(tree->index(0, 0, record).data().toString().startsWith(QLatin1String("load_records")));
}

void ComparisonWidgetTest::flameGraphColouredByChange_data()
{
    // Each row names two fixtures, a function, and the direction in which that function's cost is
    // expected to move.
    QTest::addColumn<QString>("baseline");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QByteArray>("function");
    // 1 grew, -1 shrank, 0 unchanged.
    QTest::addColumn<int>("direction");

    const QString small = QStringLiteral("compare-small.massif");
    const QString large = QStringLiteral("compare-large.massif");
    QTest::newRow("grew") << small << large << QByteArrayLiteral("build_index") << 1;
    QTest::newRow("grew, moved") << small << large << QByteArrayLiteral("record") << 1;
    QTest::newRow("new") << small << large << QByteArrayLiteral("only_large") << 1;
    QTest::newRow("unchanged") << small << large << QByteArrayLiteral("fixed_cache") << 0;
    // Swapping the files turns every growth into a shrink, while an unchanged function stays
    // unchanged.
    QTest::newRow("shrank") << large << small << QByteArrayLiteral("build_index") << -1;
    QTest::newRow("shrank, moved") << large << small << QByteArrayLiteral("record") << -1;
    QTest::newRow("unchanged, reversed") << large << small << QByteArrayLiteral("fixed_cache") << 0;
}

void ComparisonWidgetTest::flameGraphColouredByChange()
{
    QFETCH(QString, baseline);
    QFETCH(QString, current);
    QFETCH(QByteArray, function);
    QFETCH(int, direction);
    // Bracketing the name with ": " and " (" keeps "record" from also matching labels of
    // "load_records".
    const QByteArray piece = ": " + function + " (";

    // The direction the files themselves say, at their peaks.
    const auto baselineData = loadFixture(baseline);
    const auto currentData = loadFixture(current);
    // Both costs are cast to signed before subtracting, so a shrink gives a negative number
    // instead of wrapping around.
    const qint64 change = qint64(functionCost(currentData->peak()->heapTree(), piece)) - qint64(functionCost(baselineData->peak()->heapTree(), piece));
    // This first confirms from the raw fixtures that the row's expected direction is right, before
    // checking the widget's colours against it.
    QCOMPARE(change > 0 ? 1 : (change < 0 ? -1 : 0), direction);

    ComparisonWidget widget({fixture(qPrintable(baseline)), -1}, {fixture(qPrintable(current)), -1}, {}, nullptr);
    QSignalSpy finished(&widget, &ComparisonWidget::loadingFinished);
    QVERIFY(finished.wait(10000));
    const auto *view = widget.findChild<FlameGraphView *>(QStringLiteral("comparisonFlameGraph"));
    QVERIFY(view);
    // The flame graph lays out the current side's snapshot.
    QCOMPARE(view->layout().snapshot(), widget.comparison()->current());

    const FlameGraphPainter &graph = view->graphPainter();
    // The graph is painted 1200 pixels wide and at its full height into a white RGB32 image, so
    // the painted pixels can be read back and compared with the colours the painter reports.
    const QSize canvas(1200, graph.graphHeight());
    QImage image(canvas, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    graph.paint(&painter, canvas, QRectF(QPointF(0, 0), canvas));
    painter.end();

    int frames = 0;
    // Frame 0 is skipped; only frames whose label contains the function piece are checked.
    for (int index = 1; index < view->layout().frameCount(); ++index) {
        if (!view->layout().frame(index).label.contains(piece)) {
            continue;
        }
        ++frames;
        const QColor color = graph.frameColor(index);
        if (direction == 0) {
            // Unchanged frames must have zero saturation, that is, grey.
            QCOMPARE(color.hsvSaturation(), 0);
        } else {
            // Red or blue, not merely tinted.
            QVERIFY(direction > 0 ? color.red() > color.blue() + 20 : color.blue() > color.red() + 20);
            // Green must stay below the dominant channel, so the colour reads as red or blue
            // rather than a muddy mix.
            QVERIFY(color.green() < std::max(color.red(), color.blue()));
        }
        // Painted in that colour.
        const QRectF rect = graph.frameRect(index, canvas);
        // A width of at least 3 keeps the sampled pixel one step in from the top-left corner
        // inside the frame.
        QVERIFY(rect.width() >= 3);
        QCOMPARE(QColor(image.pixel(rect.topLeft().toPoint() + QPoint(1, 1))), color);
        QVERIFY(view->frameToolTip(index).contains(QLatin1String("<dt>change:</dt>")));
    }
    // At least one frame must match; otherwise the loop above would pass without checking
    // anything.
    QVERIFY(frames > 0);
}

void ComparisonWidgetTest::failedSide()
{
    ComparisonWidget widget({fixture("no-such-file.massif"), -1}, {fixture("compare-large.massif"), -1}, {}, nullptr);
    QSignalSpy finished(&widget, &ComparisonWidget::loadingFinished);
    // With the baseline file missing, loadingFinished must not fire within 1.5 s, and the widget
    // stays unloaded with no summary and no comparison.
    QVERIFY(!finished.wait(1500));
    QVERIFY(!widget.isLoaded());
    QVERIFY(widget.summary().isEmpty());
    QVERIFY(!widget.comparison());
}

void ComparisonWidgetTest::closesWhileLoading_data()
{
    QTest::addColumn<QString>("baseline");
    QTest::addColumn<QString>("current");
    QTest::addColumn<int>("afterMilliseconds");

    // The rows mix plain and compressed fixtures, a file compared with itself, and a missing file,
    // each paired with a delay before closing.
    QTest::newRow("both loading") << QStringLiteral("compare-small.massif") << QStringLiteral("templates.massif.xz") << 0;
    QTest::newRow("one file loading") << QStringLiteral("stacks.massif") << QStringLiteral("stacks.massif") << 0;
    QTest::newRow("soon after") << QStringLiteral("many.massif") << QStringLiteral("templates.massif.zst") << 5;
    QTest::newRow("one failed") << QStringLiteral("no-such-file.massif") << QStringLiteral("templates.massif.bz2") << 1;
}

// Closing while either side loads stops both parses and frees what arrived.
void ComparisonWidgetTest::closesWhileLoading()
{
    QFETCH(QString, baseline);
    QFETCH(QString, current);
    QFETCH(int, afterMilliseconds);

    // Five rounds each; with a delay the wait grows per round, so for 5 ms it is 0, 5, 10, 15 and
    // 20 ms, and the widget is deleted at different stages of the parse.
    for (int round = 0; round < 5; ++round) {
        auto *widget = new ComparisonWidget({fixture(qPrintable(baseline)), -1}, {fixture(qPrintable(current)), -1}, {}, nullptr);
        if (afterMilliseconds) {
            QTest::qWait(afterMilliseconds * round);
        }
        delete widget;
    }

    // Reloading while loading, then closing.
    auto *widget = new ComparisonWidget({fixture(qPrintable(baseline)), -1}, {fixture(qPrintable(current)), -1}, {}, nullptr);
    // Two reloads are started before any load completes, and the widget is then deleted while they
    // may still be running.
    widget->reload({});
    widget->reload({});
    delete widget;
}

namespace {
// What the window does with the comparisons a launcher opens: a tab each,
// closed on the comparison's own request.
void showInTabs(ComparisonLauncher *launcher, QTabWidget *documents)
{
    // Each opened comparison gets a new tab titled with its title, and that tab becomes the
    // current one.
    QObject::connect(launcher, &ComparisonLauncher::comparisonOpened, documents, [documents](ComparisonWidget *comparison) {
        documents->setCurrentIndex(documents->addTab(comparison, comparison->title()));
        // removeTab does not delete the page, so deleteLater frees the widget once control returns
        // to the event loop; launcherReloadsAndCloses waits for this with a QPointer.
        QObject::connect(comparison, &ComparisonWidget::requestClose, documents, [documents, comparison] {
            documents->removeTab(documents->indexOf(comparison));
            comparison->deleteLater();
        });
    });
}

// Passed to the launcher as the source of the current document's file; the empty URL means no file
// is current.
QUrl noCurrentFile()
{
    return {};
}
} // namespace

void ComparisonWidgetTest::launcherMenus()
{
    QWidget window;
    auto *documents = new QTabWidget(&window);
    ComparisonLauncher launcher(noCurrentFile, nullptr, &window);
    showInTabs(&launcher, documents);
    // No file's document is current.
    QVERIFY(!launcher.compareWithAction()->isEnabled());

    const QUrl file = fixture("compare-large.massif");
    const auto data = loadFixture(QStringLiteral("compare-large.massif"));
    // Snapshots 4 and 94 fall before and after the large file's peak, snapshot 64.
    const SnapshotItem *early = Comparison::snapshotByNumber(data.get(), 4);
    const SnapshotItem *late = Comparison::snapshotByNumber(data.get(), 94);
    {
        QMenu menu;
        launcher.addSnapshotEntries(file, data.get(), early, &menu);
        QCOMPARE(actionTexts(menu), (QStringList {QStringLiteral("Compare With Peak"), QStringLiteral("Set as Baseline")}));
        // The menu is destroyed at the end of this block, after its action has been triggered; the
        // tab is awaited with QTRY_COMPARE.
        actionNamed(menu, QStringLiteral("Compare With Peak"))->trigger();
    }
    QTRY_COMPARE(documents->count(), 1);
    // An earlier snapshot compared with the peak becomes the baseline, and the peak becomes the
    // current side.
    QCOMPARE(documents->tabText(0), QStringLiteral("compare-large.massif #4 vs compare-large.massif"));
    {
        // After the peak, the peak is the baseline.
        QMenu menu;
        launcher.addSnapshotEntries(file, data.get(), late, &menu);
        actionNamed(menu, QStringLiteral("Compare With Peak"))->trigger();
    }
    QTRY_COMPARE(documents->count(), 2);
    QCOMPARE(documents->tabText(1), QStringLiteral("compare-large.massif vs compare-large.massif #94"));
    {
        // The peak itself offers no comparison with itself, but can be the baseline.
        QMenu menu;
        launcher.addSnapshotEntries(file, data.get(), data->peak(), &menu);
        QCOMPARE(actionTexts(menu), QStringList {QStringLiteral("Set as Baseline")});
        // The last action, "Set as Baseline", makes the peak the baseline offered to later menus.
        menu.actions().constLast()->trigger();
    }
    {
        QMenu menu;
        launcher.addSnapshotEntries(file, data.get(), early, &menu);
        // Once a baseline is set, menus for other snapshots gain an entry to compare with it, and
        // that entry comes after the fixed two.
        QCOMPARE(actionTexts(menu),
                 (QStringList {QStringLiteral("Compare With Peak"), QStringLiteral("Set as Baseline"), QStringLiteral("Compare With Snapshot #64")}));
        // This comparison puts the chosen baseline 64 first and snapshot 4 as the current side.
        actionNamed(menu, QStringLiteral("Compare With Snapshot #64"))->trigger();
    }
    QTRY_COMPARE(documents->count(), 3);
    QCOMPARE(documents->tabText(2), QStringLiteral("compare-large.massif #64 vs compare-large.massif #4"));
    auto *comparison = qobject_cast<ComparisonWidget *>(documents->widget(2));
    // It may have loaded already while the tab was awaited.
    QTRY_VERIFY_WITH_TIMEOUT(comparison->isLoaded(), 10000);
    QCOMPARE(comparison->comparison()->baseline()->number(), 64u);
    QCOMPARE(comparison->comparison()->current()->number(), 4u);
    // Snapshots without a heap tree are not offered.
    {
        QMenu menu;
        // The first snapshot has no heap tree, so the menu gets no entries at all.
        launcher.addSnapshotEntries(file, data.get(), data->snapshots().constFirst(), &menu);
        QVERIFY(actionTexts(menu).isEmpty());
    }
}

void ComparisonWidgetTest::launcherReloadsAndCloses()
{
    QWidget window;
    auto *documents = new QTabWidget(&window);
    ComparisonLauncher launcher(noCurrentFile, nullptr, &window);
    showInTabs(&launcher, documents);
    // compare emits comparisonOpened before it returns, so the tab already exists on the next line
    // without waiting.
    ComparisonWidget *comparison = launcher.compare({fixture("compare-small.massif"), -1}, {fixture("compare-large.massif"), -1});
    QCOMPARE(documents->count(), 1);
    QCOMPARE(documents->currentWidget(), comparison);
    QSignalSpy finished(comparison, &ComparisonWidget::loadingFinished);
    QVERIFY(finished.wait(10000));

    // A file opened anew reads the comparisons of it again; others stay.
    launcher.fileOpened(fixture("simple.massif"));
    QVERIFY(comparison->isLoaded());
    // Opening a file used by one side drops the comparison at once and reloads it, so
    // loadingFinished fires a second time.
    launcher.fileOpened(fixture("compare-small.massif"));
    QVERIFY(!comparison->isLoaded());
    QVERIFY(!comparison->comparison());
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.size(), 2);
    QVERIFY(comparison->isLoaded());

    // The stop button of a loading comparison closes its tab.
    ComparisonWidget *loading = launcher.compare({fixture("templates.massif.xz"), -1}, {fixture("compare-large.massif"), -1});
    QCOMPARE(documents->count(), 2);
    QPointer<ComparisonWidget> watch(loading);
    // Clicking stop while loading removes the tab at once through requestClose; the QPointer
    // becomes null only after deleteLater has run, so that part is polled.
    loading->findChild<QToolButton *>(QStringLiteral("stopParsing"))->click();
    QCOMPARE(documents->count(), 1);
    QTRY_VERIFY(!watch);
}

// QTEST_MAIN creates the application object and runs every test slot of the class.
QTEST_MAIN(ComparisonWidgetTest)

#include "comparisonwidgettest.moc"
