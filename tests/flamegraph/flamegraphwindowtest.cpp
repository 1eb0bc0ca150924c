/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// The flame graph and source locations in the real main window: the tab's
// place and menus, the selection going both ways through the data tree, and
// "Open Source Location" from the flame graph's and the tree's menus.

#include "datatreemodel.h"
#include "documentwidget.h"
#include "filedata.h"
#include "filtereddatatreemodel.h"
#include "flamegraphtab.h"
#include "flamegraphview.h"
#include "graphviewerplugin.h"
#include "mainwindow.h"
#include "modal.h"
#include "settings.h"
#include "snapshotitem.h"
#include "sourcesettings.h"
#include "treeleafitem.h"

#include <KAboutData>
#include <KConfigDialog>
#include <KLocalizedString>
#include <KPageWidgetModel>
#include <KSharedConfig>
#include <KToolBar>
#include <KXMLGUIFactory>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

using namespace Massif;

namespace {

// Depth-first search, visiting a node before its children, that returns the first node whose label
// holds the function name between a space and an opening parenthesis, or null if none does; for
// example " cache_pages (" matches "... cache_pages (file.c:12)" but not a label with
// "my_cache_pages (".
const TreeLeafItem *findNode(const TreeLeafItem *node, const QByteArray &function)
{
    if (!node) {
        return nullptr;
    }
    if (node->label().contains(QByteArray(" " + function + " ("))) {
        return node;
    }
    const auto children = node->children();
    for (const TreeLeafItem *child : children) {
        if (const TreeLeafItem *found = findNode(child, function)) {
            return found;
        }
    }
    return nullptr;
}

/// Closes the next popup menu after triggering its entry @p text; notes the entries.
void triggerInNextMenu(QObject *context, const QString &text, QStringList *entries)
{
    // The callback returns false for any window that is not a QMenu and true once a menu has been
    // handled.
    handleNextWindowUntil(context, [text, entries](QWidget *widget) {
        auto *menu = qobject_cast<QMenu *>(widget);
        if (!menu) {
            return false;
        }
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            // The accelerator marker is stripped so that "&Open Source Location" compares equal to
            // the plain text.
            const QString entry = KLocalizedString::removeAcceleratorMarker(action->text());
            *entries << entry;
            if (entry == text) {
                chosen = action;
            }
        }
        // The popup is closed before the chosen action fires, so whatever the action opens does
        // not come up while the menu is still shown; if no entry matches, the menu is still closed
        // and counted as handled, and every entry is still recorded.
        menu->close();
        if (chosen) {
            chosen->trigger();
        }
        return true;
    });
}

} // namespace

class FlameGraphWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Test mode moves config and data paths away from the user's own; the about data sets the
    // component name used for the config file.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain("quillmap");
        KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
        KAboutData::setApplicationData(about);
        addGraphViewerPluginPaths();
    }

    // Every config group is deleted and the Settings and SourceSettings singletons are reloaded,
    // so each test starts from defaults rather than from values left by an earlier test.
    void init()
    {
        KSharedConfig::Ptr config = KSharedConfig::openConfig();
        for (const QString &group : config->groupList()) {
            config->deleteGroup(group);
        }
        config->sync();
        Settings::self()->load();
        SourceSettings::self()->load();
        m_window = std::make_unique<MainWindow>();
        // The window is owned by m_window, so it must not also delete itself when closed.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->show();
        m_tree = m_window->findChild<QTreeView *>(QStringLiteral("dataTreeView"));
        QVERIFY(m_tree);
        m_document = nullptr;
        m_tab = nullptr;
        m_window->openFile(QUrl::fromLocalFile(QStringLiteral(QUILLMAP_FIXTURES_DIR "/custom-alloc.massif")));
        m_document = m_window->findChild<DocumentWidget *>();
        QVERIFY(m_document);
        // Parsing can take a while, so the wait allows up to 20 seconds before the test fails.
        QVERIFY(QTest::qWaitFor(
            [this] {
                return m_document->isParsed();
            },
            20000));
        m_tabs = m_document->findChild<QTabWidget *>();
        m_tab = m_document->findChild<FlameGraphTab *>();
        QVERIFY(m_tabs && m_tab);
    }

    // The settings dialog that missingSourceLeadsToSettings opens is deleted first; deferred
    // deletes are then flushed so that objects queued with deleteLater go before the next init
    // builds a new window.
    void cleanup()
    {
        if (auto *dialog = KConfigDialog::exists(QStringLiteral("settings"))) {
            delete dialog;
        }
        m_window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void placeAndMenus()
    {
        QStringList titles;
        for (int i = 0; i < m_tabs->count(); ++i) {
            titles << KLocalizedString::removeAcceleratorMarker(m_tabs->tabText(i));
        }
        const qsizetype flame = titles.indexOf(QStringLiteral("Flame Graph"));
        // The flame graph tab must have a tab before it: Callgraph when the graph viewer plugin
        // loaded, Memory Chart otherwise.
        QVERIFY2(flame > 0, qPrintable(titles.join(QLatin1Char(','))));
        QCOMPARE(titles.at(flame - 1), titles.contains(QStringLiteral("Callgraph")) ? QStringLiteral("Callgraph") : QStringLiteral("Memory Chart"));
        QCOMPARE(titles.last(), QStringLiteral("Allocators"));

        // Merged only while current.
        QVERIFY(!m_window->guiFactory()->clients().contains(m_tab));
        m_tabs->setCurrentWidget(m_tab);
        QVERIFY(m_window->guiFactory()->clients().contains(m_tab));
        auto *toolBar = m_window->findChild<KToolBar *>(QStringLiteral("flameGraphToolBar"));
        QVERIFY(toolBar);
        QVERIFY(toolBar->isVisible());
        m_tabs->setCurrentIndex(0);
        QVERIFY(!m_window->guiFactory()->clients().contains(m_tab));
    }

    // The spy counts modelItemSelected emissions: a selection made in the tree must not come back
    // as a second emission, while a click in the flame graph must give exactly one.
    void selectionBothWaysWithoutEcho()
    {
        m_tabs->setCurrentWidget(m_tab);
        auto *filter = static_cast<QSortFilterProxyModel *>(m_tree->model());
        auto *model = static_cast<DataTreeModel *>(filter->sourceModel());
        QVERIFY(model && filter);
        QSignalSpy fromDocument(m_document, &DocumentWidget::modelItemSelected);
        FlameGraphView *view = m_tab->view();
        const SnapshotItem *peak = m_document->data()->peak();

        // From the tree: shown in the flame graph, nothing sent back.
        const TreeLeafItem *cachePages = findNode(peak->heapTree(), "cache_pages");
        const QModelIndex row = filter->mapFromSource(model->modelItemIndex(ModelItem(cachePages, nullptr)));
        QVERIFY(row.isValid());
        m_tree->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Choosing a heap node in the tree makes the flame graph show that node's snapshot with
        // the node's frame selected.
        QCOMPARE(view->layout().snapshot(), peak);
        QCOMPARE(view->selectedFrame(), view->layout().frameOfNode(cachePages));
        QCOMPARE(fromDocument.count(), 0);

        // From the flame graph: the tree's row, once.
        const TreeLeafItem *readNames = findNode(peak->heapTree(), "read_names");
        const int frame = view->layout().frameOfNode(readNames);
        // The click lands on the centre of the frame's rectangle, in viewport coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->frameRect(frame).center());
        QCOMPARE(fromDocument.count(), 1);
        QCOMPARE(m_tree->currentIndex().data(DataTreeModel::NodeRole).value<const TreeLeafItem *>(), readNames);
        // Exactly one selected row shows that the flame graph's selection replaced the earlier
        // tree selection.
        QCOMPARE(m_tree->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(view->selectedFrame(), frame);

        // Another snapshot chosen in the tree.
        const SnapshotItem *other = m_document->data()->snapshots().at(51);
        m_tree->selectionModel()->setCurrentIndex(filter->mapFromSource(model->snapshotIndex(other)),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QCOMPARE(view->layout().snapshot(), other);
        // Choosing a snapshot row puts a new layout in the view with frame 0 selected, and the spy
        // count stays at 1.
        QCOMPARE(view->selectedFrame(), 0);
        QCOMPARE(fromDocument.count(), 1);
    }

    void openSourceLocation_data()
    {
        // Each row runs openSourceLocation once, opening the menu either on the flame graph frame
        // or on the tree row.
        QTest::addColumn<bool>("fromTree");
        QTest::newRow("flame graph") << false;
        QTest::newRow("data tree") << true;
    }

    void openSourceLocation()
    {
        QFETCH(bool, fromTree);
        QTemporaryDir sources;
        QVERIFY(QFile::copy(QStringLiteral(QUILLMAP_FIXTURES_DIR "/programs/custom_alloc.c"), sources.filePath(QStringLiteral("custom_alloc.c"))));
        SourceSettings::setSourceFolders({sources.path()});
        // The editor command creates an empty file named after the file and line it receives, so
        // the presence of that file shows which file and line were opened.
        SourceSettings::setEditorCommand(QStringLiteral("touch %f.opened-at-%l"));

        QStringList entries;
        triggerInNextMenu(this, QStringLiteral("Open Source Location"), &entries);
        openMenuOn("my_pool_alloc", fromTree);
        QVERIFY2(entries.contains(QStringLiteral("Mark as Custom Allocator")), qPrintable(entries.join(QLatin1Char(','))));
        QVERIFY2(entries.contains(QStringLiteral("Open Source Location")), qPrintable(entries.join(QLatin1Char(','))));
        QTRY_VERIFY(QFile::exists(sources.filePath(QStringLiteral("custom_alloc.c.opened-at-17"))));
    }

    void missingSourceLeadsToSettings()
    {
        // With no source folders configured the source file cannot be found, which leads to the
        // message box.
        SourceSettings::setSourceFolders({});
        QStringList entries;
        triggerInNextMenu(this, QStringLiteral("Open Source Location"), &entries);
        QString message;
        // The first handler picks the menu entry and the second takes the box that follows: it
        // skips menus, gathers every label's text and clicks the Configure Source Folders button,
        // and closes any other window unanswered.
        handleNextWindowUntil(this, [this, &message](QWidget *box) {
            if (qobject_cast<QMenu *>(box)) {
                return false;
            }
            const auto buttons = box->findChildren<QAbstractButton *>();
            for (QAbstractButton *button : buttons) {
                if (KLocalizedString::removeAcceleratorMarker(button->text()).startsWith(QLatin1String("Configure Source Folders"))) {
                    for (const QLabel *label : box->findChildren<QLabel *>()) {
                        message += label->text();
                    }
                    button->click();
                    return true;
                }
            }
            box->close();
            return true;
        });
        openMenuOn("big_direct", false);
        QTRY_VERIFY(KConfigDialog::exists(QStringLiteral("settings")));
        // The message must name the missing file and the fixtures directory.
        QVERIFY2(message.contains(QLatin1String("custom_alloc.c")), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral(QUILLMAP_FIXTURES_DIR)), qPrintable(message));
        auto *dialog = static_cast<KPageDialog *>(KConfigDialog::exists(QStringLiteral("settings")));
        QVERIFY(dialog->currentPage());
        // The settings dialog opens on the Source Folders page, and its kcfg_ widget is tied to
        // the SourceFolders setting by KConfigDialog's naming rule.
        QCOMPARE(dialog->currentPage()->name(), QStringLiteral("Source Folders"));
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("kcfg_SourceFolders")));
    }

    void callGraphNodeMenu()
    {
        int callgraph = -1;
        for (int i = 0; i < m_tabs->count(); ++i) {
            if (KLocalizedString::removeAcceleratorMarker(m_tabs->tabText(i)) == QLatin1String("Callgraph")) {
                callgraph = i;
            }
        }
        // Without the graph viewer plugin there is no Callgraph tab, so the test is skipped rather
        // than failed.
        if (callgraph < 0) {
            QSKIP("no graph viewer part");
        }
        m_tabs->setCurrentIndex(callgraph);
        auto *view = m_tabs->widget(callgraph)->findChild<QGraphicsView *>();
        QVERIFY(view);
        QList<QGraphicsItem *> nodes;
        // The graph is laid out after the tab is shown, so the test waits up to 20 seconds for
        // nodes to appear in the viewport.
        QTRY_VERIFY_WITH_TIMEOUT(!(nodes = nodeItems(view)).isEmpty(), 20000);
        // Every menu that opens is read and closed.
        QStringList all;
        // If a node's menu runs modally, sendEvent returns only once that menu closes; the timer
        // fires inside the menu's own loop, reads its entries and closes it, so the loop below
        // moves on.
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&all]() {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                for (const QAction *action : menu->actions()) {
                    all << KLocalizedString::removeAcceleratorMarker(action->text());
                }
                menu->close();
            }
        });
        closer.start(10);
        for (QGraphicsItem *item : std::as_const(nodes)) {
            const QPoint pos = view->mapFromScene(item->sceneBoundingRect().center());
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(view->viewport(), &event);
        }
        closer.stop();
        // The entries of all nodes are pooled, so the test passes as long as some node's menu
        // offers each entry.
        QVERIFY2(all.contains(QStringLiteral("Open Source Location")), qPrintable(all.join(QLatin1Char(','))));
        QVERIFY2(all.contains(QStringLiteral("Mark as Custom Allocator")), qPrintable(all.join(QLatin1Char(','))));
    }

private:
    // Sends a context menu event to the node's row in the tree or to its frame in the flame graph;
    // the menu handler must be installed beforehand, because the event is delivered at once.
    void openMenuOn(const QByteArray &function, bool fromTree)
    {
        const TreeLeafItem *node = findNode(m_document->data()->peak()->heapTree(), function);
        QVERIFY(node);
        if (fromTree) {
            auto *filter = static_cast<QSortFilterProxyModel *>(m_tree->model());
            auto *model = static_cast<DataTreeModel *>(filter->sourceModel());
            const QModelIndex row = filter->mapFromSource(model->modelItemIndex(ModelItem(node, nullptr)));
            // Scrolling first keeps the row's visual rectangle inside the viewport, so the event
            // hits that row.
            m_tree->scrollTo(row);
            const QPoint pos = m_tree->visualRect(row).center();
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, m_tree->viewport()->mapToGlobal(pos));
            QApplication::sendEvent(m_tree->viewport(), &event);
            return;
        }
        // The flame graph tab is made current so that its view is shown and its frame rectangles
        // lie on screen.
        m_tabs->setCurrentWidget(m_tab);
        FlameGraphView *view = m_tab->view();
        const QPoint pos = view->frameRect(view->layout().frameOfNode(node)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(view->viewport(), &event);
    }

    // Collects the graphics items tagged "node" in data slot 1 whose centres fall inside the
    // viewport; nodes scrolled out of view are left out, since an event at their position would
    // land off the visible area.
    static QList<QGraphicsItem *> nodeItems(QGraphicsView *view)
    {
        QList<QGraphicsItem *> nodes;
        const auto items = view->scene() ? view->scene()->items() : QList<QGraphicsItem *>();
        for (QGraphicsItem *item : items) {
            if (item->data(1).toString() == QLatin1String("node") &&
                view->viewport()->rect().contains(view->mapFromScene(item->sceneBoundingRect().center()))) {
                nodes << item;
            }
        }
        return nodes;
    }

    std::unique_ptr<MainWindow> m_window;
    // These point into the window that m_window owns and become dangling once cleanup resets it;
    // init looks them up again for each test.
    QTreeView *m_tree = nullptr;
    DocumentWidget *m_document = nullptr;
    QTabWidget *m_tabs = nullptr;
    FlameGraphTab *m_tab = nullptr;
};

// Builds the application object and runs every private slot as a test, with init and cleanup
// around each one.
QTEST_MAIN(FlameGraphWindowTest)

#include "flamegraphwindowtest.moc"
