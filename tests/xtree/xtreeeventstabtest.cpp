/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreeeventstab.h"
#include "charttabfactory.h"
#include "documenttabinterface.h"
#include "filedata.h"
#include "fixtures.h"
#include "formatting.h"
#include "snapshotitem.h"
#include "treeleafitem.h"
#include "xtreeeventbars.h"
#include "xtreeeventstabfactory.h"

#include <KLocalizedString>
#include <KXMLGUIClient>

#include <QAbstractItemModel>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

/// The events of an xtree file as its text gives them: each tree's root,
/// "nN: TOTAL NAME : title", or in callgrind's form the "event:" lines and
/// the "totals:" line.
QList<std::pair<QString, quint64>> rootsFromFile(const QString &name)
{
    // If the file does not open, atEnd() is true and the list stays empty, which fails the
    // caller's count check.
    QFile file(fixturePath(name));
    file.open(QIODevice::ReadOnly);
    // Capture 1 is the tree's total and capture 2 the event's short name.
    static const QRegularExpression root(QStringLiteral("^n\\d+: (\\d+) (\\w+) : "));
    static const QRegularExpression event(QStringLiteral("^event: (\\w+) : "));
    QList<std::pair<QString, quint64>> roots;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        if (const QRegularExpressionMatch match = root.match(line); match.hasMatch()) {
            // A line such as "n3: 65228 totB : ..." gives the pair ("totB", 65228).
            roots.append({match.captured(2), match.captured(1).toULongLong()});
        } else if (const QRegularExpressionMatch match = event.match(line); match.hasMatch()) {
            // In callgrind's form the total is unknown until the "totals:" line, so 0 holds its
            // place.
            roots.append({match.captured(1), 0});
        } else if (line.startsWith(QLatin1String("totals: "))) {
            // Skips the 8 characters of "totals: " and assigns the numbers by position to the
            // events in the order they were read; extra numbers or extra events are ignored.
            const QStringList totals = line.mid(8).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            for (int i = 0; i < roots.size() && i < totals.size(); ++i) {
                roots[i].second = totals.at(i).toULongLong();
            }
        }
    }
    return roots;
}

const QRegularExpression &byteUnit()
{
    // Case-sensitive and bounded by word edges, so "block" and "blocks" never match, while "B",
    // "KiB" or "bytes" do.
    static const QRegularExpression unit(QStringLiteral("\\b(B|KiB|MiB|GiB|kB|KB|MB|bytes?)\\b"));
    return unit;
}

/// The tab on a parsed fixture, in a shown top-level window that clicks go to.
struct Shown
{
    // Declared first, so it is destroyed last, after the window and the tab inside it that read
    // it.
    std::unique_ptr<Massif::FileData> data;
    KXMLGUIClient guiParent;
    QWidget window;
    XtreeEventsTab *tab = nullptr;
};

// Returns null if the fixture does not parse, the factory yields no XtreeEventsTab, or the window
// is never exposed.
std::unique_ptr<Shown> showTab(const QString &name)
{
    auto shown = std::make_unique<Shown>();
    shown->data = loadFixture(name);
    if (!shown->data) {
        return nullptr;
    }
    auto *created = XtreeEventsTabFactory().create(shown->data.get(), name, &shown->guiParent, &shown->window);
    // qobject_cast yields null both when create returns null and when it returns another kind of
    // tab.
    shown->tab = qobject_cast<XtreeEventsTab *>(created);
    if (!shown->tab) {
        return nullptr;
    }
    auto *layout = new QVBoxLayout(&shown->window);
    layout->addWidget(shown->tab);
    shown->window.resize(900, 500);
    shown->window.show();
    if (!QTest::qWaitForWindowExposed(&shown->window)) {
        return nullptr;
    }
    return shown;
}

const QStringList &xtreeFixtures()
{
    // Six files in the .ms form and three in callgrind's .kcg form.
    static const QStringList names {QStringLiteral("memcheck-full.ms"),
                                    QStringLiteral("memcheck-allocs.ms"),
                                    QStringLiteral("helgrind-full.ms"),
                                    QStringLiteral("helgrind-allocs.ms"),
                                    QStringLiteral("massif-full.ms"),
                                    QStringLiteral("massif-allocs.ms"),
                                    QStringLiteral("memcheck-full.kcg"),
                                    QStringLiteral("helgrind-allocs.kcg"),
                                    QStringLiteral("massif-full.kcg")};
    return names;
}

} // namespace

class XtreeEventsTabTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain(QByteArrayLiteral("quillmap"));
    }

    void listsEventsWithTotals_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString &name : xtreeFixtures()) {
            // The row is named by the bare file name; the path adds the xtree/ folder.
            QTest::newRow(qPrintable(name)) << QStringLiteral("xtree/") + name;
        }
    }

    void listsEventsWithTotals()
    {
        QFETCH(QString, file);
        const auto shown = showTab(file);
        QVERIFY(shown);
        const auto roots = rootsFromFile(file);
        // A full file has six events and an allocs file two.
        QVERIFY(roots.size() == 2 || roots.size() == 6);
        const QAbstractItemModel *model = shown->tab->findChild<QTreeView *>(QStringLiteral("xtreeEventList"))->model();
        const auto *bars = shown->tab->findChild<XtreeEventBars *>();
        QCOMPARE(model->rowCount(), roots.size());
        for (int row = 0; row < roots.size(); ++row) {
            const auto &[name, total] = roots.at(row);
            // The list shows each event by the display name derived from its short name in the
            // file.
            QCOMPARE(model->index(row, 0).data().toString(), Massif::XtreeEvent::fromName(name).displayName());
            const QString text = model->index(row, 1).data().toString();
            // The bar for each row shows the same text as the list.
            QCOMPARE(bars->valueText(row), text);
            // Events whose short name ends in "Bk" count blocks.
            if (name.endsWith(QLatin1String("Bk"))) {
                // A count, never a size: "228 blocks", not "228 B".
                QVERIFY2(text.contains(QLatin1String("block")) && !byteUnit().match(text).hasMatch(), qPrintable(text));
                // The count appears as QLocale formats it, with the locale's group separators.
                QVERIFY2(text.contains(QLocale().toString(total)), qPrintable(text));
            } else {
                // Byte totals must read exactly as formatCost writes them.
                QCOMPARE(text, Massif::formatCost(total));
            }
        }
        // Callgrind's form says what it lacks and how to get it.
        const QString intro = shown->tab->findChild<QLabel *>()->text();
        // The advice to write an .ms file appears for callgrind's form and only for it.
        QCOMPARE(intro.contains(QLatin1String("--xtree-memory-file=NAME.ms")), file.endsWith(QLatin1String(".kcg")));
    }

    void barsKeepBytesAndBlocksApart()
    {
        // totB (65,228 bytes) and totBk (228 blocks) are each the longest bar of
        // their group; on one scale the blocks would be slivers.
        const auto shown = showTab(QStringLiteral("xtree/memcheck-full.ms"));
        QVERIFY(shown);
        const auto *bars = shown->tab->findChild<XtreeEventBars *>();
        // A full-width bar means the event is the largest of its group.
        QCOMPARE(bars->barRect(2).width(), bars->rowRect(2).width());
        QCOMPARE(bars->barRect(3).width(), bars->rowRect(3).width());
        // Blocks stand below all the bytes, in a group of their own.
        QVERIFY(bars->rowRect(1).top() > bars->rowRect(4).top());
        // Event 1's bar is under a tenth of event 3's, so the two bars are not drawn to the same
        // length.
        QVERIFY(bars->barRect(1).width() < bars->barRect(3).width() / 10);
    }

    void clickChoosesEvent_data()
    {
        QTest::addColumn<bool>("onBar");
        QTest::addColumn<int>("event");
        // Twelve rows: each of the six events, clicked once in the list and once on its bar.
        for (int event = 0; event < 6; ++event) {
            QTest::addRow("list %d", event) << false << event;
            QTest::addRow("bar %d", event) << true << event;
        }
    }

    void clickChoosesEvent()
    {
        QFETCH(bool, onBar);
        QFETCH(int, event);
        const auto shown = showTab(QStringLiteral("xtree/memcheck-full.ms"));
        QVERIFY(shown);
        QSignalSpy selected(shown->tab, &DocumentTabInterface::modelItemSelected);
        auto *view = shown->tab->findChild<QTreeView *>(QStringLiteral("xtreeEventList"));
        auto *bars = shown->tab->findChild<XtreeEventBars *>();
        // visualRect is in viewport coordinates, so list positions are mapped from the viewport,
        // not from the view.
        const QPoint pos = onBar ? bars->mapTo(&shown->window, bars->rowRect(event).center())
                                 : view->viewport()->mapTo(&shown->window, view->visualRect(view->model()->index(event, 0)).center());
        QTest::mouseClick(shown->window.windowHandle(), Qt::LeftButton, {}, pos);
        // One click gives exactly one selection signal.
        QCOMPARE(selected.size(), 1);
        const auto item = selected.at(0).at(0).value<Massif::ModelItem>();
        // The event's snapshot, at the same index, comes back with no node.
        QCOMPARE(item.second, shown->data->snapshots().at(event));
        QVERIFY(!item.first);
        QCOMPARE(shown->tab->currentEvent(), event);
        QCOMPARE(bars->currentEvent(), event);
    }

    void selectionFromElsewhereMarksEvent()
    {
        const auto shown = showTab(QStringLiteral("xtree/memcheck-full.ms"));
        QVERIFY(shown);
        QSignalSpy selected(shown->tab, &DocumentTabInterface::modelItemSelected);
        // Snapshot 4, the event named totFdB here.
        const Massif::SnapshotItem *totFdB = shown->data->snapshots().at(4);
        shown->tab->selectModelItem({totFdB->heapTree(), totFdB});
        QCOMPARE(shown->tab->currentEvent(), 4);
        QCOMPARE(shown->tab->findChild<XtreeEventBars *>()->currentEvent(), 4);
        // A node alone, as the data tree or the flame graph select one, names its tree's event.
        const Massif::SnapshotItem *totBk = shown->data->snapshots().at(3);
        // The first child of tree 3 is given with a null snapshot; the tab must find the event
        // from the node's tree alone.
        shown->tab->selectModelItem({totBk->heapTree()->children().constFirst(), nullptr});
        QCOMPARE(shown->tab->currentEvent(), 3);
        // Told, not chosen: nothing goes back to the document.
        QCOMPARE(selected.size(), 0);
    }

    // Each row gives a file and whether it is an xtree file; exactly one of the two factories must
    // accept it.
    void eachFactoryItsFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("xtree");
        QTest::newRow("massif run") << QStringLiteral("simple.massif") << false;
        QTest::newRow("xtree full") << QStringLiteral("xtree/memcheck-full.ms") << true;
        QTest::newRow("xtree allocs") << QStringLiteral("xtree/massif-allocs.ms") << true;
    }

    void eachFactoryItsFiles()
    {
        QFETCH(QString, file);
        QFETCH(bool, xtree);
        const auto data = loadFixture(file);
        QVERIFY(data);
        KXMLGUIClient guiParent;
        QWidget parent;
        // Each factory returns null for a file it does not take; both tabs share the parent widget
        // and are destroyed with it.
        const DocumentTabInterface *events = XtreeEventsTabFactory().create(data.get(), file, &guiParent, &parent);
        const DocumentTabInterface *chart = ChartTabFactory().create(data.get(), file, &guiParent, &parent);
        QCOMPARE(events != nullptr, xtree);
        QCOMPARE(chart != nullptr, !xtree);
    }
};

// Creates the application and runs each private slot of the test class in turn.
QTEST_MAIN(XtreeEventsTabTest)

#include "xtreeeventstabtest.moc"
