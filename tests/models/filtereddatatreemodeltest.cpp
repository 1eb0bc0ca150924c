/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "filtereddatatreemodel.h"

#include "datatreemodel.h"
#include "modeltestdata.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QStandardItemModel>
#include <QStandardPaths>

using namespace Massif;

// Counts the filter passes: each pass decides the first top-level row once.
class CountingFilter : public FilteredDataTreeModel
{
public:
    using FilteredDataTreeModel::FilteredDataTreeModel;
    // Counter read by the test after each filter change; it is mutable because the overridden
    // filterAcceptsRow is const.
    mutable int passes = 0;

protected:
    // The proxy calls this for every source row it evaluates. Only the top-level row 0 is counted,
    // so nested rows and the other snapshots do not add to the count.
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override
    {
        if (sourceRow == 0 && !sourceParent.isValid()) {
            ++passes;
        }
        // Every decision is passed on unchanged, so the counting subclass filters exactly as the
        // real proxy does.
        return FilteredDataTreeModel::filterAcceptsRow(sourceRow, sourceParent);
    }
};

// Each slot builds its own DataTreeModel and proxy over the shared fixtures, so filter state never
// carries over from one test to the next.
class FilteredDataTreeModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void emptyNeedleShowsAll();
    void snapshotTitlesMatch();
    void deepMatchKeepsOnlyItsAncestors();
    void matchDoesNotPullInChildren();
    void burstFiltersOnceWithLastText();
    void switchingSourceWhileFiltered();
    void otherSourceModels();

private:
    // Parsed once in initTestCase and only read afterwards; the models in each slot point into
    // these objects, which outlive them.
    std::unique_ptr<FileData> m_simple;
    std::unique_ptr<FileData> m_sites;
};

void FilteredDataTreeModelTest::initTestCase()
{
    // Redirects QStandardPaths to QtTest's test locations, keeping any reads and writes under
    // standard paths away from the user's own ones.
    QStandardPaths::setTestModeEnabled(true);
    m_simple = loadFixture(QStringLiteral("simple.massif"));
    m_sites = loadFixture(QStringLiteral("sites.massif"));
    // A failure here stops QtTest from running any of the slots, since every slot needs both
    // fixtures.
    QVERIFY(m_simple && m_sites);
}

void FilteredDataTreeModelTest::emptyNeedleShowsAll()
{
    DataTreeModel source;
    source.setFileData(m_simple.get());
    // Heap-allocated and never deleted: the constructor makes the source its QObject parent, as
    // the next line checks, so the proxy dies with the source.
    auto *proxy = new FilteredDataTreeModel(&source);
    QCOMPARE(proxy->parent(), &source);
    QCOMPARE(proxy->sourceModel(), &source);
    // Checks the proxy's structural consistency on every change it emits and fails the test if an
    // invariant breaks.
    QAbstractItemModelTester tester(proxy);
    // With no filter text nothing is hidden: there is one top-level row per snapshot, and snapshot
    // row 4 keeps all three of its children.
    QCOMPARE(proxy->rowCount(), 54);
    QCOMPARE(proxy->rowCount(proxy->index(4, 0)), 3);
    QCOMPARE(proxy->columnCount(), 1);
}

void FilteredDataTreeModelTest::snapshotTitlesMatch()
{
    DataTreeModel source;
    source.setFileData(m_simple.get());
    FilteredDataTreeModel proxy(&source);
    QAbstractItemModelTester tester(&proxy);

    // Titles "Snapshot #1" and "Snapshot #10" to "#19" of 54 snapshots, whatever the case.
    proxy.setFilter(QStringLiteral("snapshot #1"));
    // QTRY_COMPARE polls because setFilter applies the text only after a deferral; the 11 rows are
    // #1 plus #10 through #19.
    QTRY_COMPARE(proxy.rowCount(), 11);
    // Rows keep source order, so the first and the eleventh shown rows are #1 and #19.
    QCOMPARE(proxy.index(0, 0).data(DataTreeModel::FilterTextRole).toString(), QStringLiteral("Snapshot #1"));
    QCOMPARE(proxy.index(10, 0).data(DataTreeModel::FilterTextRole).toString(), QStringLiteral("Snapshot #19"));
    // Snapshot 11 matches by its title; none of its nodes does.
    QCOMPARE(proxy.rowCount(proxy.index(2, 0)), 0);

    // An empty filter text brings back every row, again after the deferral.
    proxy.setFilter(QString());
    QTRY_COMPARE(proxy.rowCount(), 54);
}

void FilteredDataTreeModelTest::deepMatchKeepsOnlyItsAncestors()
{
    DataTreeModel source;
    source.setFileData(m_sites.get());
    FilteredDataTreeModel proxy(&source);
    QAbstractItemModelTester tester(&proxy);

    // main (sites.c:37) is load_b's caller: only snapshots 17 to 20 hold it, at
    // root -> raw_block -> pooled_block -> load_b -> main, beside either() and load_a.
    proxy.setFilter(QStringLiteral("SITES.C:37"));
    // The uppercase needle still matches. Only snapshots 17 to 20 remain, in order.
    QTRY_COMPARE(proxy.rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        QModelIndex index = proxy.index(row, 0);
        QCOMPARE(index.data(DataTreeModel::FilterTextRole).toString(), QStringLiteral("Snapshot #%1").arg(17 + row));
        // Walks one level down per function. At each level exactly one child is shown, so load_a
        // and either(), siblings in the source, stay hidden.
        for (const char *function : {"raw_block", "pooled_block", "load_b", "main (sites.c:37)"}) {
            QCOMPARE(proxy.rowCount(index), 1);
            index = proxy.index(0, 0, index);
            QVERIFY(index.data(DataTreeModel::FilterTextRole).toByteArray().contains(function));
        }
        // The matching node itself shows no children.
        QCOMPARE(proxy.rowCount(index), 0);
    }

    // Cross-checks from the source side: mapFromSource gives an invalid index for each source node
    // the proxy hides.
    const SnapshotItem *eighteen = snapshotNumber(m_sites.get(), 18);
    const TreeLeafItem *pooled = childWith(childWith(eighteen->heapTree(), "raw_block"), "pooled_block");
    QVERIFY(proxy.mapFromSource(source.nodeIndex(childWith(childWith(pooled, "load_b"), "main"))).isValid());
    QVERIFY(!proxy.mapFromSource(source.nodeIndex(childWith(pooled, "load_a"))).isValid());
    QVERIFY(!proxy.mapFromSource(source.nodeIndex(childWith(eighteen->heapTree(), "either"))).isValid());
    // Snapshot 21 holds no matching node, so its whole row is gone.
    QVERIFY(!proxy.mapFromSource(source.snapshotIndex(snapshotNumber(m_sites.get(), 21))).isValid());
}

void FilteredDataTreeModelTest::matchDoesNotPullInChildren()
{
    DataTreeModel source;
    source.setFileData(m_sites.get());
    FilteredDataTreeModel proxy(&source);
    QAbstractItemModelTester tester(&proxy);

    // pooled_block sits under raw_block in snapshots 5 to 27; its callers do not match.
    proxy.setFilter(QStringLiteral("pooled_block"));
    // The 23 rows are snapshots 5 to 27 inclusive (27 - 5 + 1).
    QTRY_COMPARE(proxy.rowCount(), 23);
    // raw is raw_block under the first shown snapshot. It keeps only pooled_block, which shows
    // nothing below it.
    const QModelIndex raw = proxy.index(0, 0, proxy.index(0, 0));
    QCOMPARE(proxy.rowCount(proxy.index(0, 0)), 1);
    QCOMPARE(proxy.rowCount(raw), 1);
    QCOMPARE(proxy.rowCount(proxy.index(0, 0, raw)), 0);
}

void FilteredDataTreeModelTest::burstFiltersOnceWithLastText()
{
    DataTreeModel source;
    source.setFileData(m_sites.get());
    CountingFilter proxy(&source);
    // Without any filter text all 29 snapshots show. before holds whatever passes have already
    // run, so every later count is relative to it.
    QCOMPARE(proxy.rowCount(), 29);
    const int before = proxy.passes;

    // Typed 50 ms apart, each call within the 150 ms deferral of the one
    // before: every call restarts the wait, so 180 ms after the first call
    // (80 ms after the last) nothing has been filtered yet.
    QElapsedTimer clock;
    clock.start();
    qint64 longestGap = 0;
    qint64 lastCall = 0;
    // Records the largest gap between consecutive setFilter calls, so the test can tell later
    // whether the timing plan held.
    for (const QString &text : {QStringLiteral("either"), QStringLiteral("load_a"), QStringLiteral("load_b")}) {
        const qint64 now = clock.elapsed();
        longestGap = qMax(longestGap, now - lastCall);
        lastCall = now;
        proxy.setFilter(text);
        if (text != QLatin1String("load_b")) {
            QTest::qWait(50);
        }
    }
    // Right after the last call no pass has run yet, because each call restarted the wait.
    QCOMPARE(proxy.passes, before);
    QTest::qWait(80);
    // A machine too slow to keep the spacing says nothing either way.
    if (longestGap < 120 && clock.elapsed() - lastCall < 140) {
        QCOMPARE(proxy.passes, before);
        QCOMPARE(proxy.rowCount(), 29);
    } else {
        qWarning() << "calls not spaced as planned:" << longestGap << clock.elapsed() - lastCall;
    }

    // A single pass eventually applies only the last text, load_b, which four snapshots contain;
    // the two earlier texts are never applied.
    QTRY_COMPARE(proxy.rowCount(), 4);
    QCOMPARE(proxy.passes, before + 1);
    // No further pass comes within more than twice the deferral.
    QVERIFY(!QTest::qWaitFor(
        [&] {
            return proxy.passes > before + 1;
        },
        400));

    // The same text again still filters once more.
    proxy.setFilter(QStringLiteral("load_b"));
    // Setting the current text again is not skipped as a no-op; it schedules another pass.
    QTRY_COMPARE(proxy.passes, before + 2);
    QVERIFY(!QTest::qWaitFor(
        [&] {
            return proxy.passes > before + 2;
        },
        400));
    QCOMPARE(proxy.rowCount(), 4);
}

void FilteredDataTreeModelTest::switchingSourceWhileFiltered()
{
    DataTreeModel source;
    source.setFileData(m_sites.get());
    FilteredDataTreeModel proxy(&source);
    QAbstractItemModelTester tester(&proxy);
    // make_table occurs nowhere in sites.massif, so this filter empties the proxy.
    proxy.setFilter(QStringLiteral("make_table"));
    QTRY_COMPARE(proxy.rowCount(), 0);

    // simple.massif: make_table is in the detailed snapshots 4, 11, 21, 31, 41 and 49.
    source.setFileData(nullptr);
    source.setFileData(m_simple.get());
    // No polling here: the proxy applies the stored text to the new rows at once, without the
    // deferral.
    QCOMPARE(proxy.rowCount(), 6);
    QCOMPARE(proxy.index(5, 0).data(DataTreeModel::FilterTextRole).toString(), QStringLiteral("Snapshot #49"));

    // Without file data the source has no rows, and neither does the proxy.
    source.setFileData(nullptr);
    QCOMPARE(proxy.rowCount(), 0);
}

void FilteredDataTreeModelTest::otherSourceModels()
{
    // Any tree with filter texts: a, a/b, a/b/c "deep needle", a/d; e.
    QStandardItemModel source;
    // Items carry only FilterTextRole, which shows the proxy needs nothing else from a source
    // model.
    const auto item = [](const QString &text) {
        auto *item = new QStandardItem;
        item->setData(text, DataTreeModel::FilterTextRole);
        return item;
    };
    QStandardItem *a = item(QStringLiteral("a"));
    QStandardItem *b = item(QStringLiteral("b"));
    b->appendRow(item(QStringLiteral("deep Needle")));
    a->appendRow(b);
    a->appendRow(item(QStringLiteral("d")));
    source.appendRow(a);
    source.appendRow(item(QStringLiteral("e")));

    FilteredDataTreeModel proxy(&source);
    QAbstractItemModelTester tester(&proxy);
    proxy.setFilter(QStringLiteral("needle"));
    // Matching ignores case, so "needle" finds "deep Needle". Row e is hidden, and a stays as the
    // match's ancestor.
    QTRY_COMPARE(proxy.rowCount(), 1);
    const QModelIndex shownA = proxy.index(0, 0);
    // Under a only b remains; d neither matches nor has a matching descendant.
    QCOMPARE(proxy.rowCount(shownA), 1);
    QCOMPARE(proxy.rowCount(proxy.index(0, 0, shownA)), 1);
    QCOMPARE(proxy.index(0, 0, proxy.index(0, 0, shownA)).data(DataTreeModel::FilterTextRole).toString(), QStringLiteral("deep Needle"));
}

QTEST_MAIN(FilteredDataTreeModelTest)

#include "filtereddatatreemodeltest.moc"
