/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "totalcostmodel.h"

#include "formatting.h"
#include "modeltestdata.h"

#include <KChartGlobal>
#include <KChartLineAttributes>

#include <QAbstractItemModelTester>
#include <QBrush>
#include <QPen>
#include <QSignalSpy>
#include <QStandardPaths>

using namespace Massif;

// Each slot creates its own TotalCostModel, and most load a fixture themselves, so a slot's file
// data lives only as long as that slot.
class TotalCostModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void withoutSource();
    void rowsAreSnapshots();
    void tooltipDescribesNextRow();
    void chartRoles();
    void lookups();
    void switchingSourceAnnouncesRows();
    void settingsChangeAnnouncesEveryCell();
    void extraHeapBand();
};

void TotalCostModelTest::initTestCase()
{
    // Keeps any standard-path access inside QtTest's test locations.
    QStandardPaths::setTestModeEnabled(true);
}

void TotalCostModelTest::withoutSource()
{
    // Without file data the model still reports its two columns, but no rows.
    TotalCostModel model;
    QAbstractItemModelTester tester(&model);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), 2);
    // Both lookups fall back to invalid indexes, and an index outside the rows maps to an empty
    // ModelItem.
    QVERIFY(!model.peakSnapshotIndex().isValid());
    QVERIFY(!model.snapshotIndex(nullptr).isValid());
    QCOMPARE(model.modelItemAt(model.index(0, 0)), ModelItem(nullptr, nullptr));

    // A file without snapshots has no rows to announce, coming or going.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsAboutToBeInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsAboutToBeRemoved);
    FileData empty;
    // A FileData with no snapshots acts as a source with zero rows.
    model.setFileData(&empty);
    model.setFileData(nullptr);
    QCOMPARE(inserted.count() + removed.count(), 0);
}

void TotalCostModelTest::rowsAreSnapshots()
{
    const auto data = loadFixture(QStringLiteral("simple.massif"));
    QVERIFY(data);
    TotalCostModel model;
    QAbstractItemModelTester tester(&model);
    model.setFileData(data.get());

    // ms_print: 54 snapshots; snapshot 41 (the peak) at 245,076 i with 142,384 B useful heap and no stacks.
    QCOMPARE(model.rowCount(), 54);
    QCOMPARE(model.columnCount(), 2);
    // The model is flat: a snapshot row has no children.
    QCOMPARE(model.rowCount(model.index(3, 0)), 0);
    // Column 0 holds the snapshot's time and column 1 its heap cost. Row 41 is snapshot 41 because
    // the rows follow the file's order from snapshot 0.
    QCOMPARE(model.data(model.index(41, 0)).toDouble(), 245076.0);
    QCOMPARE(model.data(model.index(41, 1)).toULongLong(), quint64(142384));
    QCOMPARE(model.data(model.index(1, 1)).toULongLong(), quint64(8000));
    // The file's last snapshot has no heap left.
    QCOMPARE(model.data(model.index(53, 1)).toULongLong(), quint64(0));
    // The peak lookup points at column 0 of the peak's row.
    QCOMPARE(model.peakSnapshotIndex(), model.index(41, 0));
}

void TotalCostModelTest::tooltipDescribesNextRow()
{
    const auto data = loadFixture(QStringLiteral("simple.massif"));
    QVERIFY(data);
    TotalCostModel model;
    model.setFileData(data.get());

    // Snapshot 1: 8,000 B heap, 8 B extra, no stacks.
    const QString first =
        QStringLiteral("Snapshot #1:\nHeap cost of %1\nExtra heap cost of %2\nStack cost of %3").arg(formatCost(8000), formatCost(8), formatCost(0));
    // Row 0 is snapshot 0, yet its tooltip names snapshot 1 and that snapshot's costs; both
    // columns give the same text.
    QCOMPARE(model.data(model.index(0, 0), Qt::ToolTipRole).toString(), first);
    QCOMPARE(model.data(model.index(0, 1), Qt::ToolTipRole).toString(), first);
    // Row 40 likewise describes snapshot 41.
    QVERIFY(model.data(model.index(40, 0), Qt::ToolTipRole).toString().startsWith(QLatin1String("Snapshot #41:\n")));
    // The last row has no successor and describes itself.
    QVERIFY(model.data(model.index(53, 0), Qt::ToolTipRole).toString().startsWith(QLatin1String("Snapshot #53:\n")));
    // Past the last row there is no tooltip at all.
    QVERIFY(!model.data(model.index(54, 0), Qt::ToolTipRole).isValid());
}

void TotalCostModelTest::chartRoles()
{
    const auto data = loadFixture(QStringLiteral("simple.massif"));
    QVERIFY(data);
    TotalCostModel model;
    model.setFileData(data.get());

    // Reads the KChart line transparency of one cell, for the highlight checks below.
    const auto transparency = [&model](int row, int column) {
        return model.data(model.index(row, column), KChart::LineAttributesRole).value<KChart::LineAttributes>().transparency();
    };
    const QVariant attributes = model.data(model.index(0, 1), KChart::LineAttributesRole);
    // The role carries a real KChart::LineAttributes value with area filling turned on.
    QCOMPARE(attributes.metaType().name(), "KChart::LineAttributes");
    QVERIFY(attributes.value<KChart::LineAttributes>().displayArea());
    // 50 is the transparency of a cell that is not highlighted.
    QCOMPARE(transparency(3, 0), 50u);

    // The highlight works per cell: only (3, 0) turns opaque at 255, while column 1 of the same
    // row and row 4 stay at 50.
    model.setHighlight(model.index(3, 0));
    QCOMPARE(transparency(3, 0), 255u);
    QCOMPARE(transparency(3, 1), 50u);
    QCOMPARE(transparency(4, 0), 50u);

    // The heap column is drawn with a red pen and a solid red fill, and it offers no decoration.
    QCOMPARE(model.data(model.index(5, 1), KChart::DatasetPenRole).value<QPen>().color(), QColor(Qt::red));
    const QBrush brush = model.data(model.index(5, 1), KChart::DatasetBrushRole).value<QBrush>();
    QCOMPARE(brush.color(), QColor(Qt::red));
    QCOMPARE(brush.style(), Qt::SolidPattern);
    QVERIFY(!model.data(model.index(5, 1), Qt::DecorationRole).isValid());

    // Only horizontal section 0 has its own title and its own red pen and brush.
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Total Memory Heap Consumption"));
    QCOMPARE(model.headerData(0, Qt::Horizontal, KChart::DatasetBrushRole).value<QBrush>().color(), QColor(Qt::red));
    QCOMPARE(model.headerData(0, Qt::Horizontal, KChart::DatasetPenRole).value<QPen>().color(), QColor(Qt::red));
    // Everything else is the base class's: a vertical header numbers the rows from 1.
    QVERIFY(!model.headerData(1, Qt::Horizontal, KChart::DatasetBrushRole).isValid());
    QCOMPARE(model.headerData(0, Qt::Vertical).toInt(), 1);
}

void TotalCostModelTest::lookups()
{
    const auto data = loadFixture(QStringLiteral("simple.massif"));
    const auto other = loadFixture(QStringLiteral("sites.massif"));
    QVERIFY(data && other);
    TotalCostModel model;
    model.setFileData(data.get());

    // at(11) is snapshot 11, which is shown in row 11.
    const SnapshotItem *eleven = data->snapshots().at(11);
    QCOMPARE(model.snapshotIndex(eleven), model.index(11, 0));
    // The lookup works by pointer: snapshot 11 of another file sits at the same position but has
    // no index here.
    QVERIFY(!model.snapshotIndex(other->snapshots().at(11)).isValid());
    QCOMPARE(model.modelItemIndex(ModelItem(nullptr, eleven)), model.index(11, 0));
    // An item naming a node belongs to other views, even with its snapshot set.
    QVERIFY(!model.modelItemIndex(ModelItem(eleven->heapTree(), eleven)).isValid());
    // An item with neither a node nor a snapshot names no row.
    QVERIFY(!model.modelItemIndex(ModelItem(nullptr, nullptr)).isValid());

    // Either column of a row gives the same snapshot item.
    QCOMPARE(model.modelItemAt(model.index(11, 1)), ModelItem(nullptr, eleven));
    QCOMPARE(model.modelItemAt(QModelIndex()), ModelItem(nullptr, nullptr));
    // stranger shares no data with model. Row 28 exists in model too, yet an index taken from
    // another model still yields an empty item.
    TotalCostModel stranger;
    stranger.setFileData(other.get());
    QCOMPARE(model.modelItemAt(stranger.index(28, 0)), ModelItem(nullptr, nullptr));
}

void TotalCostModelTest::switchingSourceAnnouncesRows()
{
    const auto simple = loadFixture(QStringLiteral("simple.massif"));
    const auto sites = loadFixture(QStringLiteral("sites.massif"));
    QVERIFY(simple && sites);
    TotalCostModel model;
    QAbstractItemModelTester tester(&model);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

    // Setting null on an empty model announces nothing.
    model.setFileData(nullptr);
    QCOMPARE(removed.count() + inserted.count(), 0);

    model.setFileData(simple.get());
    QCOMPARE(removed.count(), 0);
    QCOMPARE(inserted.count(), 1);
    // The signal's arguments are parent, first and last, so the single insertion covers rows 0 to
    // 53.
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), 53);

    // A highlight is set first, so the switch happens with it in place while the tester checks
    // every change.
    model.setHighlight(model.index(2, 1));
    model.setFileData(sites.get());
    // Switching removes all 54 old rows in one step, then inserts the 29 new ones as rows 0 to 28.
    QCOMPARE(removed.count(), 1);
    QCOMPARE(removed.at(0).at(2).toInt(), 53);
    QCOMPARE(inserted.count(), 2);
    QCOMPARE(inserted.at(1).at(2).toInt(), 28);
    QCOMPARE(model.rowCount(), 29);
    // The peak of sites.massif is snapshot 19, marked "peak" in the file.
    QCOMPARE(model.peakSnapshotIndex(), model.index(19, 0));

    // Dropping the file removes the 29 rows, the second removal overall.
    model.setFileData(nullptr);
    QCOMPARE(removed.count(), 2);
    QCOMPARE(model.rowCount(), 0);
}

// A chart redraws only what a model announces: after a change of settings,
// every cell and the header, and nothing on an empty model.
void TotalCostModelTest::settingsChangeAnnouncesEveryCell()
{
    TotalCostModel model;
    QSignalSpy cells(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy headers(&model, &QAbstractItemModel::headerDataChanged);
    // With no rows there is nothing to redraw, so no signal goes out.
    model.settingsChanged();
    QCOMPARE(cells.count(), 0);
    QCOMPARE(headers.count(), 0);

    const auto data = loadFixture(QStringLiteral("simple.massif"));
    QVERIFY(data);
    model.setFileData(data.get());
    model.settingsChanged();
    // A single dataChanged spans the whole table, from (0, 0) to (53, 1).
    QCOMPARE(cells.count(), 1);
    QCOMPARE(cells.at(0).at(0).value<QModelIndex>(), model.index(0, 0));
    QCOMPARE(cells.at(0).at(1).value<QModelIndex>(), model.index(53, 1));
    // A single headerDataChanged covers horizontal sections 0 to 1; its last argument is 1.
    QCOMPARE(headers.count(), 1);
    QCOMPARE(headers.at(0).at(0).value<Qt::Orientation>(), Qt::Horizontal);
    QCOMPARE(headers.at(0).at(2).toInt(), 1);
    // Detaches the file data, which is declared after the model and so is destroyed before it.
    model.setFileData(nullptr);
}

// QtTest runs every private slot in declaration order, extraHeapBand included, even though its
// definition comes later in the file.
QTEST_MAIN(TotalCostModelTest)

#include "totalcostmodeltest.moc"

void TotalCostModelTest::extraHeapBand()
{
    const auto data = loadFixture(QStringLiteral("simple.massif"));
    QVERIFY(data);
    TotalCostModel model;
    QAbstractItemModelTester tester(&model);
    model.setFileData(data.get());
    QSignalSpy inserted(&model, &QAbstractItemModel::columnsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::columnsRemoved);

    // The second call with the same value inserts nothing, so only one columnsInserted arrives.
    model.setExtraHeapShown(true);
    model.setExtraHeapShown(true);
    QCOMPARE(inserted.count(), 1);
    // The band adds a time column and a cost column to the original two.
    QCOMPARE(model.columnCount(), 4);
    // Snapshot 1: 8,000 B heap and 8 B extra; the total stays heap and stacks.
    QCOMPARE(model.data(model.index(1, 1)).toULongLong(), quint64(8000));
    // Column 2 repeats column 0's time, so the band shares the total's x positions.
    QCOMPARE(model.data(model.index(1, 2)).toDouble(), model.data(model.index(1, 0)).toDouble());
    // Column 3 carries snapshot 1's 8 B of extra heap.
    QCOMPARE(model.data(model.index(1, 3)).toULongLong(), quint64(8));
    // Header section 2 takes the band's name from extraHeapName.
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), TotalCostModel::extraHeapName());
    // The band gets its own colour, different from the total's.
    QVERIFY(model.data(model.index(1, 3), KChart::DatasetBrushRole).value<QBrush>().color() !=
            model.data(model.index(1, 1), KChart::DatasetBrushRole).value<QBrush>().color());
    // A click on the band selects its snapshot, as one on the total does.
    QCOMPARE(model.modelItemAt(model.index(41, 3)), ModelItem(nullptr, data->snapshots().at(41)));
    // Showing the band does not move the peak.
    QCOMPARE(model.peakSnapshotIndex(), model.index(41, 0));

    // Hiding the band removes both of its columns in one step, and section 2 loses the band's
    // name.
    model.setExtraHeapShown(false);
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.columnCount(), 2);
    QVERIFY(model.headerData(2, Qt::Horizontal).toString() != TotalCostModel::extraHeapName());
}
