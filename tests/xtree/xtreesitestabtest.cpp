/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreesitestab.h"
#include "callgrindxtree.h"
#include "filedata.h"
#include "fixtures.h"
#include "formatting.h"
#include "treeleafitem.h"
#include "xtreefunctionsmodel.h"
#include "xtreesitesmodel.h"

#include <KLocalizedString>
#include <KXMLGUIClient>

#include <QHeaderView>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

/// Each event's sites as the file's text gives them: the root's direct
/// children, summed by function. Keys: event name, then function.
QHash<QString, QHash<QString, quint64>> sitesFromFile(const QString &name)
{
    QFile file(fixturePath(name));
    file.open(QIODevice::ReadOnly);
    // The expected values come from the fixture's raw text, not from the loader under test. A line
    // matching this pattern, such as "n4: 9000 totB : ...", makes totB the current event. Each
    // later line with exactly one leading space, such as " n0: 256 0x4001: churn_scratch (a.c:5)",
    // adds 256 to sites["totB"]["churn_scratch"]. Deeper lines start with more spaces, so they
    // never match.
    static const QRegularExpression root(QStringLiteral("^n\\d+: \\d+ (\\w+) : "));
    // The hex address is optional, and the function capture stops at the first space. Because of
    // that, sites in one function that differ only in address or source line fall under one key.
    static const QRegularExpression site(QStringLiteral("^ n\\d+: (\\d+) (?:0x[0-9A-F]+: )?([^ ]+)"));
    QHash<QString, QHash<QString, quint64>> sites;
    QString event;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        if (const QRegularExpressionMatch match = root.match(line); match.hasMatch()) {
            event = match.captured(1);
        } else if (const QRegularExpressionMatch match = site.match(line); match.hasMatch()) {
            // += sums repeated root children of one function instead of overwriting them.
            sites[event][match.captured(2)] += match.captured(1).toULongLong();
        }
    }
    return sites;
}

// Members are destroyed in reverse order, so the window (and the tab parented to it) goes before
// guiParent and data, which the tab was given pointers to. tab and view are non-owning.
struct Shown
{
    std::unique_ptr<Massif::FileData> data;
    KXMLGUIClient guiParent;
    QWidget window;
    XtreeSitesTab *tab = nullptr;
    QTreeView *view = nullptr;
};

// Returns nullptr if the fixture fails to load, is not an xtree file, or its window is never
// exposed, and every caller QVERIFYs the result. The Shown is heap-allocated, so the addresses
// handed to the tab stay fixed.
std::unique_ptr<Shown> showTab(const QString &name)
{
    auto shown = std::make_unique<Shown>();
    shown->data = loadFixture(name);
    if (!shown->data || !shown->data->isXtree()) {
        return nullptr;
    }
    // The window is the tab's parent, so the tab is deleted with it.
    shown->tab = new XtreeSitesTab(shown->data.get(), &shown->guiParent, &shown->window);
    (new QVBoxLayout(&shown->window))->addWidget(shown->tab);
    shown->window.resize(1400, 500);
    shown->window.show();
    // The mouse clicks in later tests go to the window handle, so the window must be really
    // exposed before positions inside it mean anything.
    if (!QTest::qWaitForWindowExposed(&shown->window)) {
        return nullptr;
    }
    // findChild returns nullptr when no child has this object name.
    shown->view = shown->tab->findChild<QTreeView *>(QStringLiteral("xtreeSitesView"));
    return shown;
}

// Column 0 holds the function name that sitesFromFile uses as its key.
QString function(const QAbstractItemModel *model, int row)
{
    return model->index(row, 0).data().toString();
}

const QStringList &fullFixtures()
{
    // The static list keeps the returned reference valid across calls.
    static const QStringList names {QStringLiteral("xtree/memcheck-full.ms"), QStringLiteral("xtree/helgrind-full.ms"), QStringLiteral("xtree/massif-full.ms")};
    return names;
}

} // namespace

class XtreeSitesTabTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations instead of the user's own.
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain(QByteArrayLiteral("quillmap"));
    }

    void valuesOfEveryEvent_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &name : fullFixtures()) {
            QTest::newRow(qPrintable(name)) << name;
        }
        // The allocs-only fixture is added so that a file without totB is also covered by the
        // column count check.
        QTest::newRow("allocs") << QStringLiteral("xtree/memcheck-allocs.ms");
    }

    void valuesOfEveryEvent()
    {
        QFETCH(QString, file);
        const auto data = loadFixture(file);
        QVERIFY(data);
        const Massif::XtreeSitesModel model(data.get());
        const auto expected = sitesFromFile(file);
        // Besides one column per event, the model has two more, plus a third when the file has
        // totB. That third column is the churn column checked in churn(). Example: 6 events with
        // totB gives 9 columns.
        QCOMPARE(model.columnCount(), data->xtreeEvents().size() + (expected.contains(QStringLiteral("totB")) ? 3 : 2));
        for (auto event = expected.cbegin(); event != expected.cend(); ++event) {
            const int column = model.eventColumn(event.key());
            // Column 0 is the function, so any real event column must come after it.
            QVERIFY2(column > 0, qPrintable(event.key()));
            // Events whose names end in "Bk" hold counts and must be formatted as block counts;
            // every other event is formatted as a cost.
            const bool blocks = event.key().endsWith(QLatin1String("Bk"));
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex cell = model.index(row, column);
                // QHash::value returns 0 for a function the event never names. So such a row must
                // also carry a sort key of 0 in this column.
                QCOMPARE(cell.data(Massif::XtreeSitesModel::SortKeyRole).toULongLong(), event->value(function(&model, row)));
                const QString text = cell.data().toString();
                QCOMPARE(text,
                         blocks ? Massif::formatBlockCount(event->value(function(&model, row))) : Massif::formatCost(event->value(function(&model, row))));
            }
        }
    }

    void churn()
    {
        // churn_scratch allocates 200 blocks of 256 B in a loop and holds none.
        const QString file = QStringLiteral("xtree/memcheck-full.ms");
        const auto data = loadFixture(file);
        QVERIFY(data);
        const Massif::XtreeSitesModel model(data.get());
        const auto sites = sitesFromFile(file);
        // The churn column exists here because memcheck-full has totB.
        QVERIFY(model.churnColumn() > 0);
        for (int row = 0; row < model.rowCount(); ++row) {
            const QString name = function(&model, row);
            const quint64 allocated = sites[QStringLiteral("totB")].value(name);
            // Rows with no totB show empty text. For churn_scratch, totB is 51200 (200 × 256),
            // totBk is 200 and curB is 0. Its text is "allocated <51200> in <200>, holds <0>",
            // with each value in its own format.
            const QString expected = allocated ? QStringLiteral("allocated %1 in %2, holds %3")
                                                     .arg(Massif::formatCost(allocated),
                                                          Massif::formatBlockCount(sites[QStringLiteral("totBk")].value(name)),
                                                          Massif::formatCost(sites[QStringLiteral("curB")].value(name)))
                                               : QString();
            QCOMPARE(model.index(row, model.churnColumn()).data().toString(), expected);
            // The sort key is what was allocated minus what is still held. For churn_scratch that
            // is 51200 − 0 = 51200, so sites that free everything sort highest.
            QCOMPARE(model.index(row, model.churnColumn()).data(Massif::XtreeSitesModel::SortKeyRole).toULongLong(),
                     allocated - sites[QStringLiteral("curB")].value(name));
        }
    }

    // Callgrind's form: functions with every event's inclusive and self cost.
    void functionsOfCallgrindForm_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &tool : {QStringLiteral("memcheck"), QStringLiteral("helgrind"), QStringLiteral("massif")}) {
            for (const QString &kind : {QStringLiteral("full"), QStringLiteral("allocs")}) {
                QTest::newRow(qPrintable(tool + QLatin1Char('-') + kind)) << QStringLiteral("xtree/%1-%2.kcg").arg(tool, kind);
            }
        }
    }

    void functionsOfCallgrindForm()
    {
        QFETCH(QString, file);
        const auto data = loadFixture(file);
        // callgrindXtree() is non-null only for files read in this form.
        QVERIFY(data && data->callgrindXtree());
        // The totals as the file's last line gives them.
        QFile text(fixturePath(file));
        QVERIFY(text.open(QIODevice::ReadOnly));
        QStringList totals;
        while (!text.atEnd()) {
            const QString line = QString::fromUtf8(text.readLine()).trimmed();
            if (line.startsWith(QLatin1String("totals: "))) {
                // mid(8) drops the "totals: " prefix. If several lines match, the last one wins,
                // because each match overwrites totals.
                totals = line.mid(8).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            }
        }
        const QList<Massif::XtreeEvent> events = data->callgrindXtree()->events;
        // Totals and events are matched by position, so both must list events in the same order.
        QCOMPARE(totals.size(), events.size());
        const Massif::XtreeFunctionsModel model(data->callgrindXtree());
        // There is one inclusive and one self column per event, after two fixed columns.
        QCOMPARE(model.columnCount(), 2 + 2 * events.size());
        QVERIFY(model.rowCount() > 0);
        for (int event = 0; event < events.size(); ++event) {
            const bool blocks = events.at(event).unit == Massif::XtreeEvent::Unit::Blocks;
            quint64 selfSum = 0;
            quint64 largestInclusive = 0;
            for (int row = 0; row < model.rowCount(); ++row) {
                const QModelIndex inclusive = model.index(row, model.eventColumn(events.at(event).name));
                const QModelIndex self = model.index(row, model.eventColumn(events.at(event).name, true));
                selfSum += self.data(Massif::XtreeFunctionsModel::SortKeyRole).toULongLong();
                largestInclusive = std::max(largestInclusive, inclusive.data(Massif::XtreeFunctionsModel::SortKeyRole).toULongLong());
                // The inclusive and self cells of an event use the same unit rule as the sites
                // model.
                for (const QModelIndex &cell : {inclusive, self}) {
                    const quint64 value = cell.data(Massif::XtreeFunctionsModel::SortKeyRole).toULongLong();
                    QCOMPARE(cell.data().toString(), blocks ? Massif::formatBlockCount(value) : Massif::formatCost(value));
                }
            }
            // Every block is allocated or freed by one function's own call, and main includes them all.
            QCOMPARE(selfSum, totals.at(event).toULongLong());
            // The largest inclusive value must equal the total, since the outermost function
            // includes every cost.
            QCOMPARE(largestInclusive, totals.at(event).toULongLong());
        }
    }

    void headerClickSorts_data()
    {
        QTest::addColumn<int>("column");
        // There are nine columns, matching the header count asserted in the test.
        for (int column = 0; column < 9; ++column) {
            QTest::addRow("column %d", column) << column;
        }
    }

    void headerClickSorts()
    {
        QFETCH(int, column);
        const auto shown = showTab(QStringLiteral("xtree/memcheck-full.ms"));
        QVERIFY(shown);
        QHeaderView *header = shown->view->header();
        QCOMPARE(header->count(), 9);
        // The click point is the middle of the section, first in header-viewport coordinates and
        // then mapped to the window, because the click is sent to the window handle.
        const QPoint pos =
            header->viewport()->mapTo(&shown->window, QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
        QTest::mouseClick(shown->window.windowHandle(), Qt::LeftButton, {}, pos);
        // A single click must move the sort indicator to the clicked column. The direction is not
        // fixed: it is read back and then checked for consistency.
        QCOMPARE(header->sortIndicatorSection(), column);
        const QAbstractItemModel *shownModel = shown->view->model();
        const bool descending = header->sortIndicatorOrder() == Qt::DescendingOrder;
        for (int row = 1; row < shownModel->rowCount(); ++row) {
            const QVariant before = shownModel->index(row - 1, column).data(Massif::XtreeSitesModel::SortKeyRole);
            const QVariant after = shownModel->index(row, column).data(Massif::XtreeSitesModel::SortKeyRole);
            // The comparison becomes -1, 0 or 1. An unordered pair falls through to 0, so it
            // passes in either direction.
            const int order =
                QVariant::compare(before, after) == QPartialOrdering::Less ? -1 : (QVariant::compare(before, after) == QPartialOrdering::Greater ? 1 : 0);
            // Adjacent sort keys must never increase when sorting descending, and never decrease
            // when ascending.
            QVERIFY2(descending ? order >= 0 : order <= 0, qPrintable(QStringLiteral("row %1: %2, %3").arg(row).arg(before.toString(), after.toString())));
        }
    }

    void mostAllocationsOneClick_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &name : fullFixtures()) {
            QTest::newRow(qPrintable(name)) << name;
        }
    }

    void mostAllocationsOneClick()
    {
        QFETCH(QString, file);
        const auto shown = showTab(file);
        QVERIFY(shown);
        // Counts of allocations per function, read from the file's totBk tree.
        const auto allocations = sitesFromFile(file)[QStringLiteral("totBk")];
        // If two functions tie, max_element keeps the first one in QHash iteration order, and that
        // order is unspecified.
        const QString most = std::max_element(allocations.keyValueBegin(), allocations.keyValueEnd(), [](const auto &a, const auto &b) {
                                 return a.second < b.second;
                             })->first;
        // Sort by something else first: the button must sort, not rely on the opening order.
        shown->view->sortByColumn(0, Qt::AscendingOrder);
        // The spy is attached before the click, so only the emission caused by the button is
        // counted.
        QSignalSpy selected(shown->tab, &DocumentTabInterface::modelItemSelected);
        auto *button = shown->tab->findChild<QToolButton *>(QStringLiteral("mostAllocationsButton"));
        // The button's centre is mapped to the window because the click goes to the window handle.
        QTest::mouseClick(shown->window.windowHandle(), Qt::LeftButton, {}, button->mapTo(&shown->window, button->rect().center()));
        QCOMPARE(function(shown->view->model(), shown->view->currentIndex().row()), most);
        // The button must both sort and select the top row. Row 0 being current shows that the
        // most-allocating site came first.
        QCOMPARE(shown->view->currentIndex().row(), 0);
        QCOMPARE(selected.size(), 1);
        const auto item = selected.at(0).at(0).value<Massif::ModelItem>();
        // The emitted item's first member is a tree node whose label names the selected function.
        QVERIFY(item.first && item.first->label().contains(most.toUtf8()));
    }

    void noAllocationCountsInAnAllocsFile()
    {
        const auto shown = showTab(QStringLiteral("xtree/memcheck-allocs.ms"));
        QVERIFY(shown);
        // The allocs file has no totBk, so there is nothing to rank by allocation count.
        QVERIFY(!shown->tab->findChild<QToolButton *>(QStringLiteral("mostAllocationsButton"))->isEnabled());
        // This is the same column count rule as above: with no totB, the churn column is missing.
        QCOMPARE(shown->view->model()->columnCount(), 4);
    }

    void chosenSiteStaysInTheShownEvent()
    {
        const auto shown = showTab(QStringLiteral("xtree/memcheck-full.ms"));
        QVERIFY(shown);
        QSignalSpy selected(shown->tab, &DocumentTabInterface::modelItemSelected);
        // The data tree selects keep_record in the totB tree (snapshot 2).
        const Massif::SnapshotItem *totB = shown->data->snapshots().at(2);
        const Massif::TreeLeafItem *keepRecord = nullptr;
        // If several children mention keep_record, the last one found is used.
        for (const Massif::TreeLeafItem *child : totB->heapTree()->children()) {
            if (child->label().contains("keep_record")) {
                keepRecord = child;
            }
        }
        QVERIFY(keepRecord);
        shown->tab->selectModelItem({keepRecord, nullptr});
        QCOMPARE(function(shown->view->model(), shown->view->currentIndex().row()), QStringLiteral("keep_record"));
        // A selection pushed into the tab from outside must not be emitted back out.
        QCOMPARE(selected.size(), 0);
        // A click on another site selects it in the same tree.
        const QModelIndex other = shown->view->model()->index(shown->view->currentIndex().row() == 0 ? 1 : 0, 0);
        QTest::mouseClick(
            shown->window.windowHandle(), Qt::LeftButton, {}, shown->view->viewport()->mapTo(&shown->window, shown->view->visualRect(other).center()));
        QCOMPARE(selected.size(), 1);
        const Massif::TreeLeafItem *node = selected.at(0).at(0).value<Massif::ModelItem>().first;
        QVERIFY(node);
        QVERIFY(node->label().contains(function(shown->view->model(), other.row()).toUtf8()));
        // The emitted node must be a direct child of the totB tree's root, not a node from another
        // event's tree.
        QCOMPARE(node->parent(), totB->heapTree());
    }
};

QTEST_MAIN(XtreeSitesTabTest)

#include "xtreesitestabtest.moc"
