/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "mainwindow.h"
#include "datatreemodel.h"
#include "documenttabinterface.h"
#include "documentwidget.h"
#include "filedata.h"
#include "flamegraphview.h"
#include "formatting.h"
#include "graphviewerplugin.h"
#include "helpdialog.h"
#include "modal.h"
#include "settings.h"
#include "snapshotitem.h"
#include "treeleafitem.h"
#include "waits.h"

#include <KAboutData>
#include <KActionCollection>
#include <KConfigDialog>
#include <KConfigGroup>
#include <KLineEdit>
#include <KLocalizedString>
#include <KMessageWidget>
#include <KSharedConfig>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStringListModel>
#include <QStyleOptionViewItem>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <functional>
#include <memory>

using namespace Massif;

namespace {

// Turns a fixture name into a local file URL under the fixtures folder that the build compiles in.
QUrl fixtureUrl(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name);
}

// Counts "snapshot=" in the raw file. The tests use that count as the number of top-level rows in
// the data tree. It returns -1 when the file cannot be opened, so a comparison then fails instead
// of matching an empty tree.
int snapshotCount(const QString &name)
{
    QFile file(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name);
    return file.open(QIODevice::ReadOnly) ? int(file.readAll().count("snapshot=")) : -1;
}

/// Triggers the entry @p text of the next popup menu (closing it either way)
/// and notes the entries the menu had. The watch ends with @p context.
void triggerInNextPopup(const QString &text, QStringList *entries, QObject *context)
{
    // The timer is a child of context, so it is deleted with it when no menu ever appears. It
    // polls every 10 ms, which also happens inside the event loop that an open menu runs.
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, text, entries] {
        // Until a popup menu is active each tick does nothing, so the watch can be set up before
        // the menu is asked for.
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu) {
            return;
        }
        // One menu is handled per watch. deleteLater stops the ticks, so a later menu is left
        // alone.
        timer->deleteLater();
        QAction *chosen = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator()) {
                continue;
            }
            const QString entry = KLocalizedString::removeAcceleratorMarker(action->text());
            *entries << entry;
            if (entry == text) {
                chosen = action;
            }
        }
        // The menu is closed whether or not an entry matched. When none matched, nothing is
        // triggered, and entries still lists what was offered.
        menu->close();
        if (chosen) {
            chosen->trigger();
        }
    });
    timer->start(10);
}

void sendContextMenu(QAbstractItemView *view, const QPoint &pos)
{
    // Item views take context menus on their viewport. The event therefore carries pos in viewport
    // coordinates and the matching global point.
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &event);
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &contents)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // Returns an empty string when the file cannot be opened or is written only in part. Callers
    // check isEmpty before they use the path.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size()) {
        return QString();
    }
    return path;
}

} // namespace

// Drives a whole MainWindow through its actions, its child widgets found by object name, and
// synthetic input. It covers opening, switching, replacing, reloading and closing documents, parse
// errors, the data tree with its filter and its selection sync with the views, the custom
// allocator dock, the settings, CSV export, printing and the help. init wipes both the settings
// and the state config and builds a fresh window; cleanup destroys it. The helpers below open a
// fixture and wait for its parse, find actions, select rows and click tabs.
class MainWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startPage();
    void openSwitchAndClose();
    void statusBarStaysHidden();
    void openSameUrlReplacesInPlace();
    void reloadParsesAgain();
    void errorsShowInTheirTab();
    void stopWhileLoading();
    void closeWhileResultIsQueued();
    void treeSelectionReachesTabs();
    void tabSelectionSelectsTreeRow();
    void filteredRowLeavesNoSelection();
    void clearedFilterKeepsSelection_data();
    void clearedFilterKeepsSelection();
    void copyFromDataTree_data();
    void copyFromDataTree();
    void unreadableFileKeepsWindowOnScreen_data();
    void unreadableFileKeepsWindowOnScreen();
    void savedSizeBeyondScreenIsClamped();
    void dataDockReadsWhole();
    void dataDockWidthIsKept();
    void allocatorListEditing();
    void markCustomAllocatorFolds();
    void allocatorsReadBackInOrder();
    void shortenTemplatesToggle();
    void immutableShortenTemplatesSpringsBack();
    void preferencesRaisesOneDialog();
    void appliedSettingsReachFormatting();
    void exportCsv_data();
    void exportCsv();
    void opensOnThePeakEverywhere();
    void xtreeFormsInTheShell_data();
    void xtreeFormsInTheShell();
    void selectionSurvivesTabChanges_data();
    void selectionSurvivesTabChanges();
    void openDialogOffersMassifNames();
    void printStaysInFileMenu();
    void handbookShowsBuiltInHelp();
    void addAllocatorDialogExplainsPatterns();
    void sourceFoldersPageFits();

private:
    DocumentWidget *document(int index) const;
    DocumentWidget *openAndWait(const QUrl &url);
    QAction *action(const char *name) const;
    QModelIndex treeRowOfPeak() const;
    ModelItem currentTreeItem() const;
    void clickAt(QWidget *widget, const QPoint &pos) const;
    void clickTab(QTabBar *bar, const QString &title) const;
    QStringList storedAllocators() const;
    bool applyFilter(const QString &text);

    std::unique_ptr<MainWindow> m_window;
    QTabWidget *m_documents = nullptr;
    QStackedWidget *m_stack = nullptr;
    QTreeView *m_tree = nullptr;
    KLineEdit *m_filter = nullptr;
    QListView *m_allocatorView = nullptr;
    // One temporary folder for the whole run holds the files that tests write in order to open
    // them.
    QTemporaryDir m_dir;
};

void MainWindowTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("quillmap");
    // The XML GUI files are found under the program's component name.
    KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
    KAboutData::setApplicationData(about);
    addGraphViewerPluginPaths();
    QVERIFY(m_dir.isValid());
}

void MainWindowTest::init()
{
    // Every group is deleted, so no test inherits settings from another one. sync puts the
    // deletion on disk.
    KSharedConfig::Ptr config = KSharedConfig::openConfig();
    for (const QString &group : config->groupList()) {
        config->deleteGroup(group);
    }
    config->sync();
    // The window's size and dock layout, which KMainWindow keeps apart from the settings.
    KSharedConfig::Ptr state = KSharedConfig::openStateConfig();
    for (const QString &group : state->groupList()) {
        state->deleteGroup(group);
    }
    state->sync();
    // load() re-reads the now empty configuration into the singleton, dropping values that earlier
    // tests set through it.
    Settings::self()->load();

    m_window = std::make_unique<MainWindow>();
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->show();
    m_documents = m_window->findChild<QTabWidget *>(QStringLiteral("documents"));
    m_stack = m_window->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    m_tree = m_window->findChild<QTreeView *>(QStringLiteral("dataTreeView"));
    m_filter = m_window->findChild<KLineEdit *>(QStringLiteral("filterDataTree"));
    m_allocatorView = m_window->findChild<QListView *>(QStringLiteral("allocatorView"));
    // If any child named here is missing, init fails and the test does not run.
    QVERIFY(m_documents && m_stack && m_tree && m_filter && m_allocatorView);
}

void MainWindowTest::cleanup()
{
    m_window.reset();
    flushDeferredDeletes();
}

DocumentWidget *MainWindowTest::document(int index) const
{
    // Returns null when the tab at index is not a DocumentWidget, or when there is no tab at that
    // index.
    return qobject_cast<DocumentWidget *>(m_documents->widget(index));
}

DocumentWidget *MainWindowTest::openAndWait(const QUrl &url)
{
    // openFile is expected to make the new document the current tab before it returns. The helper
    // then waits up to 20 s for the parse, and on a timeout it logs the URL and returns null.
    m_window->openFile(url);
    auto *opened = qobject_cast<DocumentWidget *>(m_documents->currentWidget());
    if (!QTest::qWaitFor(
            [opened] {
                return opened->isParsed();
            },
            20000)) {
        qWarning() << "not loaded:" << url;
        return nullptr;
    }
    // Lets events queued at the end of the parse run before the caller inspects the document.
    QCoreApplication::processEvents();
    return opened;
}

QAction *MainWindowTest::action(const char *name) const
{
    // Looks the action up by name in the window's action collection. A name that is not there
    // gives null.
    return m_window->actionCollection()->action(QLatin1String(name));
}

/// Types @p text into the filter and waits until it has taken effect, which
/// in the fixtures used here hides some snapshot rows.
bool MainWindowTest::applyFilter(const QString &text)
{
    // The row count before filtering is the baseline. The wait ends once there are fewer top-level
    // rows, so a filter that hides nothing makes the call time out and return false.
    const int all = m_tree->model()->rowCount();
    m_filter->setText(text);
    return QTest::qWaitFor([this, all] {
        return m_tree->model()->rowCount() < all;
    });
}

QStringList MainWindowTest::storedAllocators() const
{
    // reparseConfiguration reads the file again, so entries written through another config object
    // are seen. Keys are read as "0", "1" and so on until the first one that is missing, so a gap
    // would end the list there.
    KSharedConfig::openConfig()->reparseConfiguration();
    const KConfigGroup group = KSharedConfig::openConfig()->group(QStringLiteral("Allocators"));
    QStringList values;
    for (int i = 0; group.hasKey(QString::number(i)); ++i) {
        values << group.readEntry(QString::number(i), QString());
    }
    return values;
}

void MainWindowTest::startPage()
{
    QCOMPARE(m_stack->currentWidget()->objectName(), QStringLiteral("openPage"));
    auto *openButton = m_window->findChild<QToolButton *>(QStringLiteral("openFile"));
    QCOMPARE(openButton->text(), QStringLiteral("Open Massif Data File"));
    // A loaded document puts "Evaluation" in the title; here the title is either empty or lacks
    // that word.
    QVERIFY(m_window->windowTitle().isEmpty() || !m_window->windowTitle().contains(QLatin1String("Evaluation")));
    QVERIFY(!action("file_reload")->isEnabled());
    QVERIFY(!action("selectPeak")->isEnabled());
    QVERIFY(!action("file_close")->isEnabled());
    QVERIFY(action("file_open")->isEnabled());
}

void MainWindowTest::openSwitchAndClose()
{
    DocumentWidget *simple = openAndWait(fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(simple);
    DocumentWidget *custom = openAndWait(fixtureUrl(QStringLiteral("custom-alloc.massif")));
    QVERIFY(custom);
    QCOMPARE(m_documents->count(), 2);
    // The tab text is compared without accelerator markers, because the displayed text can hold an
    // "&".
    QCOMPARE(KLocalizedString::removeAcceleratorMarker(m_documents->tabText(1)), QStringLiteral("custom-alloc.massif"));
    QCOMPARE(m_stack->currentWidget()->objectName(), QStringLiteral("displayPage"));
    QVERIFY(m_window->windowTitle().contains(QStringLiteral("Evaluation of ./custom_alloc (custom-alloc.massif)")));
    QVERIFY(action("file_reload")->isEnabled());
    QVERIFY(action("selectPeak")->isEnabled());
    QVERIFY(action("file_close")->isEnabled());
    // The data tree has one top-level row per snapshot of the file.
    QCOMPARE(m_tree->model()->rowCount(), snapshotCount(QStringLiteral("custom-alloc.massif")));

    // A filter hides rows; switching documents clears it in the model, not in the line edit.
    m_filter->setText(QStringLiteral("no such function anywhere"));
    // QTRY is used because the filter may take effect only after setText has returned.
    QTRY_COMPARE(m_tree->model()->rowCount(), 0);
    m_documents->setCurrentIndex(0);
    QVERIFY(m_window->windowTitle().contains(QStringLiteral("Evaluation of ./simple (simple.massif)")));
    QCOMPARE(m_filter->text(), QStringLiteral("no such function anywhere"));
    // The text is still in the edit, but the newly shown document has every row, so the switch
    // cleared the filter in the model.
    QTRY_COMPARE(m_tree->model()->rowCount(), snapshotCount(QStringLiteral("simple.massif")));

    m_window->closeCurrentFile();
    // Closing the current tab (index 0) leaves only custom-alloc.massif, now at index 0.
    QCOMPARE(m_documents->count(), 1);
    QCOMPARE(document(0), custom);
    m_window->closeCurrentFile();
    flushDeferredDeletes();
    QCOMPARE(m_documents->count(), 0);
    QCOMPARE(m_stack->currentWidget()->objectName(), QStringLiteral("openPage"));
    QVERIFY(m_window->windowTitle().isEmpty() || !m_window->windowTitle().contains(QLatin1String("Evaluation")));
    QVERIFY(!action("file_reload")->isEnabled());
    QVERIFY(!action("selectPeak")->isEnabled());
    QVERIFY(!action("file_close")->isEnabled());
    QCOMPARE(m_tree->model()->rowCount(), 0);
}

void MainWindowTest::statusBarStaysHidden()
{
    QVERIFY(m_window->statusBar()->isHidden());
    // Merging a document's and then a tab's menus re-applies the saved window settings.
    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("simple-detailed.massif")));
    QVERIFY(doc);
    QVERIFY(m_window->statusBar()->isHidden());
    auto *tabs = doc->findChild<QTabWidget *>();
    QVERIFY(tabs && tabs->count() > 1);
    // Switching to the last view merges that view's menus, the second step the existing comment
    // names.
    tabs->setCurrentIndex(tabs->count() - 1);
    QVERIFY(m_window->statusBar()->isHidden());
}

void MainWindowTest::openSameUrlReplacesInPlace()
{
    QVERIFY(openAndWait(fixtureUrl(QStringLiteral("simple.massif"))));
    QVERIFY(openAndWait(fixtureUrl(QStringLiteral("stacks.massif"))));
    QPointer<DocumentWidget> old = document(0);
    DocumentWidget *again = openAndWait(fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(again);
    QCOMPARE(m_documents->count(), 2);
    // The file opened again takes the place where it was before (index 0) and becomes current,
    // instead of being appended as a third tab.
    QCOMPARE(m_documents->currentIndex(), 0);
    QCOMPARE(document(0), again);
    QVERIFY(again != old);
    flushDeferredDeletes();
    QVERIFY(!old);
}

void MainWindowTest::reloadParsesAgain()
{
    QVERIFY(openAndWait(fixtureUrl(QStringLiteral("simple.massif"))));
    QVERIFY(openAndWait(fixtureUrl(QStringLiteral("stacks.massif"))));
    DocumentWidget *before = document(1);
    const FileData *beforeData = before->data();
    // Reload acts on the current tab, index 1. It puts a new widget there at once, while the parse
    // finishes later.
    action("file_reload")->trigger();
    auto *after = document(1);
    QVERIFY(after != before);
    QCOMPARE(m_documents->currentIndex(), 1);
    QTRY_VERIFY(after->isParsed());
    // After the reload the document holds a new FileData, not the one from before.
    QVERIFY(after->data() != beforeData);
    QCOMPARE(m_documents->count(), 2);
}

void MainWindowTest::errorsShowInTheirTab()
{
    // The offending line is shown as text, whatever markup it holds.
    const QString path = m_dir.filePath(QStringLiteral("markup.massif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("desc: x\ncmd: y\n<b>bold</b> & <i>more</i>\n");
    file.close();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^invalid line 3")));
    m_window->openFile(QUrl::fromLocalFile(path));
    DocumentWidget *broken = document(0);
    KMessageWidget *message = nullptr;
    QTRY_VERIFY((message = broken->findChild<KMessageWidget *>()) && message->isVisible());
    QVERIFY(message->text().startsWith(QLatin1String("<b>Parser Failed</b>")));
    // The offending line follows "<br>" with its markup escaped: < and > become &lt; and &gt;, and
    // & becomes &amp;.
    QVERIFY2(message->text().contains(QLatin1String("Parse error in line 3:<br>&lt;b&gt;bold&lt;/b&gt; &amp; &lt;i&gt;more&lt;/i&gt;")),
             qPrintable(message->text()));
    QVERIFY(!broken->isParsed());
    // A failed parse leaves no data behind, and reload stays disabled while that document is
    // current.
    QVERIFY(!broken->data());
    QVERIFY(!action("file_reload")->isEnabled());

    // A file that does not exist fails while being read, so its message says "Read Failed" instead
    // of "Parser Failed".
    m_window->openFile(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing.massif"))));
    DocumentWidget *missing = document(1);
    QTRY_VERIFY((message = missing->findChild<KMessageWidget *>()) && message->isVisible());
    QVERIFY(message->text().startsWith(QLatin1String("<b>Read Failed</b>")));
}

void MainWindowTest::stopWhileLoading()
{
    // Large enough to be still loading when the stop button is pressed.
    const QString path = m_dir.filePath(QStringLiteral("large.massif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("desc: x\ncmd: y\ntime_unit: i\n");
    // A root of 2000 bytes with 200 children of 10 bytes each, repeated in 4000 detailed
    // snapshots: more than 800,000 tree lines, enough that the parse is still running just after
    // openFile.
    QByteArray tree = "n200: 2000 root\n";
    for (int i = 0; i < 200; ++i) {
        tree += " n0: 10 0x" + QByteArray::number(i, 16) + ": function_" + QByteArray::number(i) + " (file.c:1)\n";
    }
    for (int i = 0; i < 4000; ++i) {
        file.write("#-----------\nsnapshot=" + QByteArray::number(i) +
                   "\n#-----------\ntime=1\nmem_heap_B=2000\nmem_heap_extra_B=0\nmem_stacks_B=0\nheap_tree=detailed\n" + tree);
    }
    file.close();

    m_window->openFile(QUrl::fromLocalFile(path));
    QPointer<DocumentWidget> loading = document(0);
    QPointer<QThread> thread = loading->findChild<QThread *>();
    QVERIFY(thread);
    QVERIFY(!loading->isParsed());
    auto *stop = loading->findChild<QToolButton *>(QStringLiteral("stopParsing"));
    QVERIFY(stop);
    // Clicking stop is expected to remove the document's tab at once.
    stop->click();
    QCOMPARE(m_documents->count(), 0);
    flushDeferredDeletes();
    QVERIFY(!loading);
    QVERIFY(!thread);
    QCOMPARE(m_stack->currentWidget()->objectName(), QStringLiteral("openPage"));
    // Nothing that the stopped parse might still send arrives anywhere: its
    // thread has ended, so all of it is in the queue already.
    QCoreApplication::processEvents();
    QCOMPARE(m_documents->count(), 0);
    QCOMPARE(m_stack->currentWidget()->objectName(), QStringLiteral("openPage"));
}

void MainWindowTest::closeWhileResultIsQueued()
{
    // The parse ends while the GUI thread is busy: its result waits in the
    // queue when the document goes. It must be freed, not lost (the leak
    // checker of the sanitizer run sees it).
    m_window->openFile(fixtureUrl(QStringLiteral("simple.massif")));
    QPointer<DocumentWidget> doc = document(0);
    // Blocking the GUI thread for 500 ms lets the parse of this small file end, while its result
    // cannot be delivered until the event loop runs again.
    QThread::msleep(500);
    m_window->closeCurrentFile();
    flushDeferredDeletes();
    QVERIFY(!doc);
    QCOMPARE(m_documents->count(), 0);
}

QModelIndex MainWindowTest::treeRowOfPeak() const
{
    const FileData *data = qobject_cast<DocumentWidget *>(m_documents->currentWidget())->data();
    // Top-level rows follow the order of the snapshots, so the peak's position in snapshots() is
    // its row.
    const int peakRow = data->snapshots().indexOf(data->peak());
    return m_tree->model()->index(peakRow, 0);
}

void MainWindowTest::treeSelectionReachesTabs()
{
    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(doc);
    QList<ModelItem> echoed;
    // Records every selection the document sends on to the shell, so the test can check that the
    // tree's own selection is not echoed back.
    connect(doc, &DocumentWidget::modelItemSelected, this, [&](const ModelItem &item) {
        echoed << item;
    });

    const QModelIndex peakRow = treeRowOfPeak();
    const QModelIndex firstChild = m_tree->model()->index(0, 0, peakRow);
    QVERIFY(firstChild.isValid());
    // setCurrentIndex with ClearAndSelect and Rows selects a row as a click would, leaving no
    // other row selected.
    m_tree->selectionModel()->setCurrentIndex(firstChild, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const ModelItem item = firstChild.data(DataTreeModel::ItemPairRole).value<ModelItem>();
    // Node rows stand for the node alone.
    QCOMPARE(item.first, doc->data()->peak()->heapTree()->children().at(0));
    QCOMPARE(item.second, nullptr);
    // The tabs show it without reporting it back as a new selection.
    QCoreApplication::processEvents();
    QVERIFY(echoed.isEmpty());
    QCOMPARE(m_tree->currentIndex(), firstChild);

    // selectPeak moves the current row back to the peak's snapshot row.
    action("selectPeak")->trigger();
    QCOMPARE(m_tree->currentIndex(), peakRow);
}

void MainWindowTest::tabSelectionSelectsTreeRow()
{
    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(doc);
    const SnapshotItem *peak = doc->data()->peak();
    // A node on the second level: the first child of the first child of the peak's heap tree.
    const TreeLeafItem *node = peak->heapTree()->children().at(0)->children().at(0);
    m_tree->selectionModel()->setCurrentIndex(m_tree->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);

    auto *tab = doc->findChild<DocumentTabInterface *>();
    QVERIFY(tab);
    // Emitting the tab's signal stands for a click on that node in one of the views.
    Q_EMIT tab->modelItemSelected(ModelItem(node, peak));
    const QModelIndex current = m_tree->currentIndex();
    QVERIFY(current.isValid());
    QCOMPARE(current.data(DataTreeModel::ItemPairRole).value<ModelItem>().first, node);
    // Only that row is selected, and its parents are expanded to show it.
    QCOMPARE(m_tree->selectionModel()->selectedRows().size(), 1);
    QVERIFY(m_tree->isExpanded(current.parent()));
}

void MainWindowTest::filteredRowLeavesNoSelection()
{
    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(doc);
    const SnapshotItem *peak = doc->data()->peak();
    const TreeLeafItem *node = peak->heapTree()->children().at(0);
    QVERIFY(applyFilter(QStringLiteral("grow_string")));
    // The node's own label does not match the filter, so its row is hidden. A request to select it
    // then has to leave nothing selected, rather than select some other row.
    QVERIFY(!QString::fromLatin1(node->label()).contains(QLatin1String("grow_string")));

    auto *tab = doc->findChild<DocumentTabInterface *>();
    Q_EMIT tab->modelItemSelected(ModelItem(node, peak));
    QVERIFY(m_tree->selectionModel()->selectedRows().isEmpty());
}

void MainWindowTest::clearedFilterKeepsSelection_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("fromTab");
    // The selected row stays visible under the filter, or the filter hides it.
    QTest::newRow("chosen in the tree, shown by the filter") << QStringLiteral("grow_string") << false;
    QTest::newRow("chosen in the tree, hidden by the filter") << QStringLiteral("make_table") << false;
    QTest::newRow("chosen in a tab, shown by the filter") << QStringLiteral("grow_string") << true;
    QTest::newRow("chosen in a tab, hidden by the filter") << QStringLiteral("make_table") << true;
}

void MainWindowTest::clearedFilterKeepsSelection()
{
    QFETCH(QString, filter);
    QFETCH(bool, fromTab);
    // A small window keeps the tree short, so showing a row below the peak takes scrolling.
    m_window->resize(700, 300);
    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(doc);
    // grow_string below a snapshot far down the list, so that showing it takes scrolling.
    const SnapshotItem *snapshot = doc->data()->peak();
    const TreeLeafItem *node = snapshot->heapTree()->children().at(1);
    QVERIFY(node->label().contains("grow_string"));
    // The allocators tab shows what the document was told last.
    QTreeView *sites = nullptr;
    for (DocumentTabInterface *tab : doc->findChildren<DocumentTabInterface *>()) {
        // The tab is picked by its class name, so the test needs no header for that class.
        if (QLatin1String(tab->metaObject()->className()) == QLatin1String("AllocatorsTab")) {
            sites = tab->findChild<QTreeView *>();
        }
    }
    QVERIFY(sites);
    // Lists the texts of the rows selected in the allocators tab, which shows what the document
    // was told last.
    const auto selectedSites = [sites] {
        QStringList names;
        for (const QModelIndex &row : sites->selectionModel()->selectedRows()) {
            names << row.data().toString();
        }
        return names;
    };

    if (fromTab) {
        Q_EMIT doc->findChild<DocumentTabInterface *>()->modelItemSelected(ModelItem(node, snapshot));
    } else {
        // NodeRole confirms that row 1 under the peak row is the same node before it is selected.
        const QModelIndex shown = m_tree->model()->index(1, 0, treeRowOfPeak());
        QCOMPARE(shown.data(DataTreeModel::NodeRole).value<const TreeLeafItem *>(), node);
        m_tree->selectionModel()->setCurrentIndex(shown, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QCOMPARE(selectedSites(), QStringList {QStringLiteral("grow_string")});
    QVERIFY(applyFilter(filter));
    // Collapsing the tree and scrolling to the top undo what the selection did, so the checks
    // below show that clearing the filter restores them by itself.
    m_tree->collapseAll();
    m_tree->scrollToTop();
    m_filter->clear();
    QTRY_COMPARE(m_tree->model()->rowCount(), snapshotCount(QStringLiteral("simple.massif")));

    QTRY_COMPARE(m_tree->currentIndex().data(DataTreeModel::NodeRole).value<const TreeLeafItem *>(), node);
    const QModelIndex current = m_tree->currentIndex();
    // After the filter is cleared, that row alone is selected, its parent is expanded and it is
    // scrolled into view.
    QTRY_COMPARE(m_tree->selectionModel()->selectedRows(), QModelIndexList {current});
    QTRY_VERIFY(m_tree->isExpanded(current.parent()));
    QTRY_VERIFY(m_tree->viewport()->rect().contains(m_tree->visualRect(current)));
    // Filtering is the tree's own business: the document is told nothing new.
    QCOMPARE(selectedSites(), QStringList {QStringLiteral("grow_string")});
}

void MainWindowTest::copyFromDataTree_data()
{
    QTest::addColumn<bool>("snapshotRow");
    QTest::addColumn<bool>("shortcut");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QStringList>("entries");
    // The peak snapshot can be the baseline of a comparison.
    const QStringList snapshotEntries {QStringLiteral("Copy"), QStringLiteral("Set as Baseline")};
    // The node's label names simple.c:43, so its source can be opened.
    const QStringList nodeEntries {QStringLiteral("Copy"), QStringLiteral("Mark as Custom Allocator"), QStringLiteral("Open Source Location")};
    // The clipboard gets the row's text as shown, cost first: for the peak row, "139.0 KiB:
    // Snapshot #41 (peak)".
    QTest::newRow("snapshot row, menu") << true << false << QStringLiteral("139.0 KiB: Snapshot #41 (peak)") << snapshotEntries;
    QTest::newRow("node row, menu") << false << false << QStringLiteral("16.0 KiB: grow_string (simple.c:43)") << nodeEntries;
    QTest::newRow("snapshot row, Ctrl+C") << true << true << QStringLiteral("139.0 KiB: Snapshot #41 (peak)") << QStringList();
    QTest::newRow("node row, Ctrl+C") << false << true << QStringLiteral("16.0 KiB: grow_string (simple.c:43)") << QStringList();
}

void MainWindowTest::copyFromDataTree()
{
    QFETCH(bool, snapshotRow);
    QFETCH(bool, shortcut);
    QFETCH(QString, expected);
    QFETCH(QStringList, entries);
    QVERIFY(openAndWait(fixtureUrl(QStringLiteral("simple.massif"))));
    QApplication::clipboard()->clear();
    const QModelIndex peak = treeRowOfPeak();
    // Row 1 under the peak row is the grow_string node named in the node rows.
    const QModelIndex row = snapshotRow ? peak : m_tree->model()->index(1, 0, peak);
    // Scrolling the row into view puts the centre of its visualRect inside the viewport, where the
    // context menu event is sent.
    m_tree->scrollTo(row);

    if (shortcut) {
        m_tree->selectionModel()->setCurrentIndex(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The shortcut reaches the tree only when the window is active and the tree has the focus.
        m_window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_tree->setFocus();
        QTest::keyClick(m_tree, Qt::Key_C, Qt::ControlModifier);
    } else {
        // Another row is the selected one: the menu is about the row clicked.
        m_tree->selectionModel()->setCurrentIndex(m_tree->model()->index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QStringList shown;
        QObject watch;
        // The watch object lives on the stack, so the polling ends when this block ends, even if
        // no menu showed.
        triggerInNextPopup(QStringLiteral("Copy"), &shown, &watch);
        sendContextMenu(m_tree, m_tree->visualRect(row).center());
        QCOMPARE(shown, entries);
    }
    QCOMPARE(QApplication::clipboard()->text(), expected);

    // Empty space offers nothing.
    m_filter->setText(QStringLiteral("no such function anywhere"));
    QTRY_COMPARE(m_tree->model()->rowCount(), 0);
    QStringList shown;
    QObject watch;
    triggerInNextPopup(QStringLiteral("Copy"), &shown, &watch);
    // A point near the bottom of the viewport; the filter has hidden every row, so there is no row
    // under it.
    sendContextMenu(m_tree, QPoint(5, m_tree->viewport()->height() - 3));
    // A menu would have run within the event, or still be open.
    QVERIFY(!QApplication::activePopupWidget());
    QVERIFY(shown.isEmpty());
}

void MainWindowTest::unreadableFileKeepsWindowOnScreen_data()
{
    QTest::addColumn<QByteArray>("contents");
    QByteArray binary;
    for (int i = 0; i < 6000; ++i) {
        // 37 is odd, so (i * 37 + 11) % 256 runs through all 256 byte values every 256 steps.
        // Replacing newlines with 'x' then makes the 6000 bytes one long line.
        binary += char((i * 37 + 11) % 256);
    }
    binary.replace('\n', 'x');
    QTest::newRow("binary") << binary;
    QTest::newRow("long unbroken line") << QByteArray("desc: x\ncmd: y\n" + QByteArray(6000, 'w') + "\n");
    // 800 copies of the 8-character "<b>&amp;" make a 6400-character line made entirely of markup.
    QTest::newRow("long line of markup") << QByteArray("desc: x\ncmd: y\n" + QByteArray("<b>&amp;").repeated(800) + "\n");
}

void MainWindowTest::unreadableFileKeepsWindowOnScreen()
{
    QFETCH(QByteArray, contents);
    const QString path = writeFile(m_dir, QStringLiteral("unreadable"), contents);
    QVERIFY(!path.isEmpty());
    const QRect available = m_window->screen()->availableGeometry();
    // At three quarters of the available size, the window has room to grow, which the checks below
    // rule out.
    m_window->resize(available.width() * 3 / 4, available.height() * 3 / 4);

    m_window->openFile(QUrl::fromLocalFile(path));
    KMessageWidget *message = nullptr;
    QTRY_VERIFY((message = document(0)->findChild<KMessageWidget *>()) && message->isVisible());
    QVERIFY(waitUntilLaidOut(message));
    QVERIFY2(m_window->width() <= available.width(), qPrintable(QString::number(m_window->width())));
    // The minimum size hint also fits the screen, so a later relayout cannot push the window past
    // it either.
    QVERIFY(m_window->minimumSizeHint().width() <= available.width());
    // The text wraps inside the page instead of running past it.
    QVERIFY(message->geometry().right() <= document(0)->width());
    // Escaped in full, "<b>&amp;" grows from 8 to 18 characters, so the markup row would grow from
    // 6400 to 14400 characters. The limit of contents plus 200 therefore also means the shown line
    // is cut.
    QVERIFY(message->text().size() < contents.size() + 200);
}

void MainWindowTest::savedSizeBeyondScreenIsClamped()
{
    const QRect available = m_window->screen()->availableGeometry();
    // Three times the available width and twice its height.
    const QSize tooLarge(available.width() * 3, available.height() * 2);
    m_window->resize(tooLarge);
    // On a shown window a resize can take effect only later, hence QTRY.
    QTRY_COMPARE(m_window->size(), tooLarge);
    // The window is closed before it is destroyed, so it is the close of an oversized window that
    // the next window starts after.
    m_window->close();
    m_window.reset();
    flushDeferredDeletes();

    MainWindow again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY2(again.width() <= available.width(), qPrintable(QString::number(again.width())));
    QVERIFY(again.height() <= available.height());
    // The second window lies at least partly inside the available area.
    QVERIFY(available.intersects(again.geometry()));
}

void MainWindowTest::dataDockReadsWhole()
{
    QVERIFY(openAndWait(fixtureUrl(QStringLiteral("simple.massif"))));
    auto *dock = m_window->findChild<QDockWidget *>(QStringLiteral("dataTreeDock"));
    // 40 px is less than the dock allows, so it is expected to stop at its minimum size hint.
    m_window->resizeDocks({dock}, {40}, Qt::Horizontal);
    // As narrow as the dock lets itself be.
    QTRY_COMPARE(dock->width(), dock->minimumSizeHint().width());

    // The peak row reads whole, as the delegate lays it out; it is at least as
    // wide as that of a large file.
    const QModelIndex peak = treeRowOfPeak();
    const QString peakText = peak.data().toString();
    QCOMPARE(peakText, QStringLiteral("139.0 KiB: Snapshot #41 (peak)"));
    // This fixture's peak text is at least as wide as that of a much larger file, so fitting it
    // here also covers such files.
    QVERIFY(m_tree->fontMetrics().horizontalAdvance(peakText) >= m_tree->fontMetrics().horizontalAdvance(QStringLiteral("12.3 MiB: Snapshot #85 (peak)")));
    QStyleOptionViewItem option;
    option.initFrom(m_tree);
    option.font = m_tree->font();
    // The width the delegate asks for, starting at the row's left edge (after the indentation),
    // must fit in the viewport.
    const int needed = m_tree->itemDelegate()->sizeHint(option, peak).width();
    const QRect peakRect = m_tree->visualRect(peak);
    QVERIFY2(peakRect.left() + needed <= m_tree->viewport()->width(),
             qPrintable(QStringLiteral("%1 + %2 > %3").arg(peakRect.left()).arg(needed).arg(m_tree->viewport()->width())));

    // Neither dock title on the tabs below is cut.
    QTabBar *titles = nullptr;
    for (QTabBar *bar : m_window->findChildren<QTabBar *>()) {
        // The bar of the tabified docks is found as the one with two tabs whose texts together
        // mention "Massif Data".
        if (bar->count() == 2 && QString(bar->tabText(0) + bar->tabText(1)).contains(QLatin1String("Massif Data"))) {
            titles = bar;
        }
    }
    QVERIFY(titles);
    QVERIFY2(titles->width() >= titles->sizeHint().width(), qPrintable(QString::number(titles->width())));
}

void MainWindowTest::dataDockWidthIsKept()
{
    // The window saves its settings a moment after it is shown; the drag comes later.
    const auto storedState = [] {
        KSharedConfig::openStateConfig()->reparseConfiguration();
        return KSharedConfig::openStateConfig()->group(QStringLiteral("MainWindow")).readEntry("State", QByteArray());
    };
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Waits up to 3 s for the first save, so that before holds a real state and not an empty one.
    QTRY_VERIFY_WITH_TIMEOUT(!storedState().isEmpty(), 3000);
    auto *dock = m_window->findChild<QDockWidget *>(QStringLiteral("dataTreeDock"));
    // 60 px wider than the dock's minimum.
    const int dragged = dock->minimumSizeHint().width() + 60;
    const QByteArray before = storedState();
    m_window->resizeDocks({dock}, {dragged}, Qt::Horizontal);
    QTRY_COMPARE(dock->width(), dragged);
    // Stored soon after the drag, not only when the window closes: a session
    // that ends otherwise keeps it too.
    QTRY_VERIFY_WITH_TIMEOUT(storedState() != before, 3000);
    m_window.reset();
    flushDeferredDeletes();

    MainWindow again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    auto *restored = again.findChild<QDockWidget *>(QStringLiteral("dataTreeDock"));
    // The next window restores the dragged width, read back from the state config.
    QTRY_COMPARE(restored->width(), dragged);
}

void MainWindowTest::allocatorListEditing()
{
    QVERIFY(openAndWait(fixtureUrl(QStringLiteral("simple.massif"))));
    QVERIFY(openAndWait(fixtureUrl(QStringLiteral("custom-alloc.massif"))));
    // Changing the view's model directly stands for an edit in the dock.
    auto *model = qobject_cast<QStringListModel *>(m_allocatorView->model());
    QVERIFY(model);

    DocumentWidget *before = document(1);
    // Setting the list stores it and parses the current document again with the new list.
    model->setStringList({QStringLiteral("xmalloc")});
    QCOMPARE(storedAllocators(), QStringList {QStringLiteral("xmalloc")});
    // Parsed again at the same position, with the new list.
    QVERIFY(document(1) != before);
    QCOMPARE(m_documents->currentIndex(), 1);
    QCOMPARE(m_documents->count(), 2);

    model->setStringList({QStringLiteral("xmalloc"), QStringLiteral("*pool*")});
    QCOMPARE(storedAllocators(), (QStringList {QStringLiteral("xmalloc"), QStringLiteral("*pool*")}));

    // Edited in place to nothing: the entry goes.
    before = document(1);
    // Setting row 0 to an empty string is the same as clearing the entry in place; the entry is
    // dropped from the model and from the file.
    model->setData(model->index(0), QString());
    QCOMPARE(model->stringList(), QStringList {QStringLiteral("*pool*")});
    QCOMPARE(storedAllocators(), QStringList {QStringLiteral("*pool*")});
    QVERIFY(document(1) != before);

    // Removed through the dock's action.
    QAction *remove = nullptr;
    // The action is found by its text; if several carry the same text, the last one found is used.
    for (QAction *candidate : m_window->findChildren<QAction *>()) {
        if (candidate->text() == QLatin1String("Remove")) {
            remove = candidate;
        }
    }
    QVERIFY(remove);
    // Remove stays disabled until an entry is selected.
    QVERIFY(!remove->isEnabled());
    m_allocatorView->selectionModel()->select(model->index(0), QItemSelectionModel::ClearAndSelect);
    QVERIFY(remove->isEnabled());
    remove->trigger();
    QVERIFY(model->stringList().isEmpty());
    QVERIFY(storedAllocators().isEmpty());
}

void MainWindowTest::markCustomAllocatorFolds()
{
    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("custom-alloc.massif")));
    QVERIFY(doc);
    const TreeLeafItem *wrapper = nullptr;
    // The last child at the root of the peak's tree whose label holds xmalloc.
    for (const TreeLeafItem *child : doc->data()->peak()->heapTree()->children()) {
        if (child->label().contains("xmalloc")) {
            wrapper = child;
        }
    }
    QVERIFY(wrapper);

    QMenu menu;
    // The menu is filled through the meta-object, without being shown, so its title and entries
    // can be inspected. The item carries the node and no snapshot.
    QVERIFY(QMetaObject::invokeMethod(m_window.get(), "contextMenuRequested", Q_ARG(Massif::ModelItem, ModelItem(wrapper, nullptr)), Q_ARG(QMenu *, &menu)));
    QCOMPARE(menu.title(), QStringLiteral("xmalloc"));
    // Marking, then opening the source of custom_alloc.c:32.
    QCOMPARE(menu.actions().size(), 2);
    QCOMPARE(menu.actions().at(1)->text(), QStringLiteral("Open Source Location"));
    // The first entry marks the function as a custom allocator.
    menu.actions().constFirst()->trigger();
    // Queued: nothing changes until the menu has gone.
    QCOMPARE(document(0), doc);
    QTRY_VERIFY(document(0) != doc);
    QCOMPARE(storedAllocators(), QStringList {QStringLiteral("xmalloc")});

    DocumentWidget *folded = document(0);
    QTRY_VERIFY(folded->isParsed());
    QStringList rootLabels;
    for (const TreeLeafItem *child : folded->data()->peak()->heapTree()->children()) {
        rootLabels << QString::fromLatin1(child->label());
    }
    // In the newly parsed document, xmalloc no longer sits at the root of the peak's tree, and
    // read_names does.
    QVERIFY(!rootLabels.join(QLatin1Char('\n')).contains(QLatin1String("xmalloc")));
    QVERIFY(rootLabels.join(QLatin1Char('\n')).contains(QLatin1String("read_names")));

    // Long function names are cut in the menu title.
    TreeLeafItem longNode;
    // The label is "0x1: ", 41 f's and " (a.c:1)". The title is expected to be 40 f's and "...":
    // address and location are dropped, and a longer name is cut to 40 characters.
    longNode.setLabel("0x1: " + QByteArray(41, 'f') + " (a.c:1)");
    QMenu longMenu;
    QMetaObject::invokeMethod(m_window.get(), "contextMenuRequested", Q_ARG(Massif::ModelItem, ModelItem(&longNode, nullptr)), Q_ARG(QMenu *, &longMenu));
    QCOMPARE(longMenu.title(), QString(40, QLatin1Char('f')) + QStringLiteral("..."));
}

void MainWindowTest::allocatorsReadBackInOrder()
{
    auto *model = qobject_cast<QStringListModel *>(m_allocatorView->model());
    QStringList twelve;
    for (int i = 0; i < 12; ++i) {
        twelve << QStringLiteral("alloc_%1").arg(i);
    }
    // Without a document the list is only stored.
    model->setStringList(twelve);
    QCOMPARE(m_documents->count(), 0);
    QCOMPARE(storedAllocators(), twelve);

    m_window.reset();
    flushDeferredDeletes();
    // The window is not shown. Its model is already filled from the stored list when it is built.
    MainWindow second;
    auto *view = second.findChild<QListView *>(QStringLiteral("allocatorView"));
    QCOMPARE(qobject_cast<QStringListModel *>(view->model())->stringList(), twelve);
}

void MainWindowTest::shortenTemplatesToggle()
{
    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("templates.massif")));
    QVERIFY(doc);
    QAction *toggle = action("shorten_templates");
    QVERIFY(!toggle->isChecked());
    // Each trigger flips the setting; the first one turns shortening on.
    toggle->trigger();
    QVERIFY(Settings::shortenTemplates());
    // Saved at once, for the next start.
    QVERIFY(KSharedConfig::openConfig()->group(QStringLiteral("Settings")).readEntry("shortenTemplates", false));
    toggle->trigger();
    QVERIFY(!Settings::shortenTemplates());
}

void MainWindowTest::immutableShortenTemplatesSpringsBack()
{
    // The program's rc file under the test-mode config location.
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/") + QCoreApplication::applicationName() +
        QStringLiteral("rc");
    m_window.reset();
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // [$i] marks the entry immutable in KConfig, so after load() the singleton reports it as
    // immutable.
    file.write("[Settings]\nshortenTemplates[$i]=false\n");
    file.close();
    KSharedConfig::openConfig()->reparseConfiguration();
    Settings::self()->load();
    QVERIFY(Settings::isShortenTemplatesImmutable());

    MainWindow window;
    QAction *toggle = window.actionCollection()->action(QStringLiteral("shorten_templates"));
    // Triggering tries to flip the value; both the setting and the action's check mark stay off.
    toggle->trigger();
    QVERIFY(!Settings::shortenTemplates());
    QVERIFY(!toggle->isChecked());
    // The file is removed and the settings reloaded, so later tests see the entry mutable again.
    QFile::remove(path);
    KSharedConfig::openConfig()->reparseConfiguration();
    Settings::self()->load();
}

void MainWindowTest::preferencesRaisesOneDialog()
{
    QAction *preferences = action("options_configure");
    QVERIFY(preferences);
    // A second trigger must not create a second dialog. The dialog exists under the name
    // "settings".
    preferences->trigger();
    preferences->trigger();
    QCOMPARE(m_window->findChildren<KConfigDialog *>().size(), 1);
    QVERIFY(KConfigDialog::exists(QStringLiteral("settings")));
    m_window->findChild<KConfigDialog *>()->close();
}

QTEST_MAIN(MainWindowTest)

#include "mainwindowtest.moc"

void MainWindowTest::exportCsv_data()
{
    QTest::addColumn<bool>("selectNode");
    QTest::addColumn<bool>("heapTree");
    QTest::addColumn<QByteArray>("header");
    // The header rows end in CRLF.
    QTest::newRow("sites") << false << false << QByteArrayLiteral("function,location,peak bytes,peak snapshot\r\n");
    QTest::newRow("tree of the peak, nothing selected") << false << true << QByteArrayLiteral("depth,function,location,bytes,share\r\n");
    QTest::newRow("tree of a selected node's snapshot") << true << true << QByteArrayLiteral("depth,function,location,bytes,share\r\n");
}

void MainWindowTest::exportCsv()
{
    QFETCH(bool, selectNode);
    QFETCH(bool, heapTree);
    QFETCH(QByteArray, header);
    QVERIFY(!action("file_export")->isEnabled());
    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(doc);
    QVERIFY(action("file_export")->isEnabled());
    const SnapshotItem *expected = doc->data()->peak();
    if (selectNode) {
        // A node of the first detailed snapshot, which is not the peak.
        QModelIndex snapshotRow;
        // The first top-level row that has children is the first detailed snapshot.
        for (int row = 0; row < m_tree->model()->rowCount() && !snapshotRow.isValid(); ++row) {
            if (m_tree->model()->rowCount(m_tree->model()->index(row, 0)) > 0) {
                snapshotRow = m_tree->model()->index(row, 0);
            }
        }
        const QModelIndex nodeRow = m_tree->model()->index(0, 0, snapshotRow);
        QVERIFY(nodeRow.isValid());
        m_tree->selectionModel()->setCurrentIndex(nodeRow, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The parent row's item carries the snapshot as its second member; the export is expected
        // to use that snapshot and not the peak.
        expected = snapshotRow.data(DataTreeModel::ItemPairRole).value<ModelItem>().second;
        QVERIFY(expected && expected != doc->data()->peak());
    }

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("out"));
    QStringList filters;
    // The single-shot runs once the event loop runs again, which happens while the file dialog is
    // open inside trigger(). Filter 1 exports the heap tree and filter 0 the sites.
    QTimer::singleShot(0, this, [&] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
                filters = dialog->nameFilters();
                dialog->selectNameFilter(filters.value(heapTree ? 1 : 0));
                dialog->selectFile(fileName);
                static_cast<QDialog *>(dialog)->accept();
            }
        }
    });
    action("file_export")->trigger();

    QCOMPARE(filters.size(), 2);
    // The heap tree filter names the snapshot it exports, as "#" and its number.
    QVERIFY2(filters.at(1).contains(QStringLiteral("#%1").arg(expected->number())), qPrintable(filters.at(1)));
    // A name without a suffix gets ".csv".
    QFile file(fileName + QStringLiteral(".csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readLine();
    QCOMPARE(first, header);
    if (heapTree) {
        // The root of the chosen snapshot's tree comes first, with its bytes.
        QVERIFY2(file.readLine().contains(QByteArray::number(expected->heapTree()->cost())), "root row");
    }
}

namespace {

const SnapshotItem *openingSnapshot(const FileData *data)
{
    // The snapshot a document opens on: peakTree() when it is set, else peak().
    return data->peakTree() ? data->peakTree() : data->peak();
}

QStringList graphNodeIds(const QGraphicsView *view)
{
    QStringList ids;
    const auto items = view->scene()->items();
    for (const QGraphicsItem *item : items) {
        // Graph nodes are the scene items whose data(1) is "node"; data(0) holds the node's id.
        if (item->data(1).toString() == QLatin1String("node")) {
            ids << item->data(0).toString();
        }
    }
    return ids;
}

QString nodeIdOf(const void *address)
{
    // The id is the address as an integer, the form that graphNodeIds compares against.
    return QString::number(reinterpret_cast<qintptr>(address));
}

QMenu *menuNamed(const QMainWindow *window, const QString &name)
{
    // Returns the first menu with that object name, or null when there is none.
    const auto menus = window->findChildren<QMenu *>();
    for (QMenu *menu : menus) {
        if (menu->objectName() == name) {
            return menu;
        }
    }
    return nullptr;
}

} // namespace

ModelItem MainWindowTest::currentTreeItem() const
{
    return m_tree->currentIndex().data(DataTreeModel::ItemPairRole).value<ModelItem>();
}

void MainWindowTest::clickAt(QWidget *widget, const QPoint &pos) const
{
    QWidget *window = widget->window();
    // The click goes to the window's native window at the mapped point, so it passes through
    // normal event delivery.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, pos));
}

void MainWindowTest::clickTab(QTabBar *bar, const QString &title) const
{
    for (int i = 0; i < bar->count(); ++i) {
        if (KLocalizedString::removeAcceleratorMarker(bar->tabText(i)) == title) {
            // A bar too narrow for its tabs scrolls them with its arrow buttons.
            for (int step = 0; step < bar->count(); ++step) {
                QRect visible = bar->rect();
                QToolButton *arrow = nullptr;
                const auto arrows = bar->findChildren<QToolButton *>();
                for (QToolButton *button : arrows) {
                    if (button->isVisible()) {
                        // The visible part of the bar ends left of every arrow button that is
                        // shown.
                        visible.setRight(std::min(visible.right(), button->geometry().left() - 1));
                        const bool left = button->arrowType() == Qt::LeftArrow;
                        // The left arrow is used when the tab starts left of the bar (x below 0),
                        // the right arrow otherwise.
                        if (left == (bar->tabRect(i).left() < 0)) {
                            arrow = button;
                        }
                    }
                }
                // Stops once the whole tab is in view, or when no arrow is shown.
                if (visible.contains(bar->tabRect(i)) || !arrow) {
                    break;
                }
                clickAt(arrow, arrow->rect().center());
            }
            clickAt(bar, bar->tabRect(i).center());
            // The click must have made the tab current.
            QCOMPARE(bar->currentIndex(), i);
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no tab %1").arg(title)));
}

void MainWindowTest::opensOnThePeakEverywhere()
{
    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(doc);
    const SnapshotItem *peak = openingSnapshot(doc->data());
    QVERIFY(peak->heapTree() && peak->number() > 0);
    // A document opens with its opening snapshot's row current and selected.
    QCOMPARE(currentTreeItem(), ModelItem(nullptr, peak));
    QVERIFY(m_tree->selectionModel()->isRowSelected(m_tree->currentIndex().row(), m_tree->currentIndex().parent()));

    auto *tabs = doc->findChild<QTabWidget *>();
    clickTab(tabs->tabBar(), QStringLiteral("Flame Graph"));
    auto *flameGraph = doc->findChild<FlameGraphView *>();
    QVERIFY(flameGraph && flameGraph->isVisible());
    QCOMPARE(flameGraph->layout().snapshot(), peak);

    // Without a graph viewer the Callgraph view cannot be checked, so the rest is skipped.
    if (!graphViewerFactory()) {
        QSKIP("no graph viewer part");
    }
    clickTab(tabs->tabBar(), QStringLiteral("Callgraph"));
    auto *graph = doc->findChild<QGraphicsView *>();
    QVERIFY(graph && graph->isVisible());
    // The graph may take a while to lay out, hence the wait of up to 30 s for the peak's node.
    QTRY_VERIFY_WITH_TIMEOUT(graphNodeIds(graph).contains(nodeIdOf(peak)), 30000);
    QCOMPARE(currentTreeItem(), ModelItem(nullptr, peak));
}

void MainWindowTest::xtreeFormsInTheShell_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("noted");
    QTest::newRow("callgrind's form: a note in the tree's place, no peak") << QStringLiteral("xtree/massif-allocs.kcg") << true;
    QTest::newRow("massif's form: the tree, no peak") << QStringLiteral("xtree/memcheck-allocs.ms") << false;
}

// An xtree file has no time and thus no peak; in callgrind's form it has no
// stacks either. Switching to a massif run and back brings each view back.
void MainWindowTest::xtreeFormsInTheShell()
{
    QFETCH(QString, file);
    QFETCH(bool, noted);
    QVERIFY(openAndWait(fixtureUrl(QStringLiteral("simple.massif"))));
    QVERIFY(openAndWait(fixtureUrl(file)));
    auto *note = m_window->findChild<QLabel *>(QStringLiteral("noWholeStacksNote"));
    QVERIFY(note);
    QAction *peak = action("selectPeak");
    const QString toolTip = peak->toolTip();
    const QString whatsThis = peak->whatsThis();
    const QString name = QFileInfo(file).fileName();
    // Showing the xtree file, then the massif run, then the xtree again checks that each switch
    // restores its own state.
    for (const QString &shown : {name, QStringLiteral("simple.massif"), name}) {
        clickTab(m_documents->tabBar(), shown);
        const bool xtree = shown == name;
        // The note shows only for the callgrind form, and hides the tree and the filter when it
        // does. selectPeak is disabled for either xtree form.
        QCOMPARE(note->isVisible(), xtree && noted);
        QCOMPARE(m_tree->isVisible(), !(xtree && noted));
        QCOMPARE(m_filter->isVisible(), !(xtree && noted));
        QCOMPARE(peak->isEnabled(), !xtree);
    }
    QVERIFY(note->text().contains(QLatin1String("--xtree-memory-file=NAME.ms")));
    // Disabling selectPeak leaves its tool tip and What's This text unchanged.
    QCOMPARE(peak->toolTip(), toolTip);
    QCOMPARE(peak->whatsThis(), whatsThis);
}

void MainWindowTest::selectionSurvivesTabChanges_data()
{
    QTest::addColumn<QString>("through");
    QTest::addColumn<bool>("chooseNode");
    QTest::newRow("views of the document, the peak") << QStringLiteral("views") << false;
    QTest::newRow("views of the document, a node") << QStringLiteral("views") << true;
    QTest::newRow("documents, the peak") << QStringLiteral("documents") << false;
    QTest::newRow("documents, a node") << QStringLiteral("documents") << true;
}

// Choose something, go to another tab and back: it is still chosen, in the
// tree and in the views, whatever has the focus meanwhile.
void MainWindowTest::selectionSurvivesTabChanges()
{
    QFETCH(QString, through);
    QFETCH(bool, chooseNode);
    DocumentWidget *other = nullptr;
    if (through == QLatin1String("documents")) {
        other = openAndWait(fixtureUrl(QStringLiteral("stacks.massif")));
        QVERIFY(other);
    }
    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(doc);
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *tabs = doc->findChild<QTabWidget *>();
    clickTab(tabs->tabBar(), QStringLiteral("Flame Graph"));
    auto *flameGraph = doc->findChild<FlameGraphView *>();
    const SnapshotItem *peak = openingSnapshot(doc->data());
    ModelItem chosen(nullptr, peak);
    if (chooseNode) {
        // A click on a box of the flame graph.
        const int frame = flameGraph->layout().children(0).first();
        clickAt(flameGraph->viewport(), flameGraph->frameRect(frame).center());
        // Choosing a box selects its node, with no snapshot.
        chosen = ModelItem(flameGraph->layout().frame(frame).node, nullptr);
    } else {
        action("selectPeak")->trigger();
    }
    QCOMPARE(currentTreeItem(), chosen);
    // With the focus on the flame graph, the focus has to move when its page is hidden.
    flameGraph->setFocus(Qt::MouseFocusReason);

    if (other) {
        clickTab(m_documents->tabBar(), QStringLiteral("stacks.massif"));
        QCOMPARE(m_window->windowTitle().contains(QLatin1String("stacks.massif")), true);
        clickTab(m_documents->tabBar(), QStringLiteral("simple.massif"));
    } else {
        clickTab(tabs->tabBar(), QStringLiteral("Allocators"));
        clickTab(tabs->tabBar(), QStringLiteral("Memory Chart"));
        clickTab(tabs->tabBar(), QStringLiteral("Flame Graph"));
    }
    // The focus left the hidden page; wherever it went, it chose nothing.
    QCoreApplication::processEvents();
    // Tab focus on the tree is where a focus change could pick a row; the selection has to stay as
    // it was.
    m_tree->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    QCOMPARE(currentTreeItem(), chosen);
    QCOMPARE(flameGraph->layout().snapshot(), peak);
    if (chooseNode) {
        QCOMPARE(flameGraph->layout().frame(flameGraph->selectedFrame()).node, chosen.first);
    }
}

void MainWindowTest::openDialogOffersMassifNames()
{
    QStringList filters;
    QString defaultFilter;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    // The handler notes the file dialog's mode and filters and closes whatever came up.
    handleNextModal([&](QWidget *widget) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget)) {
            filters = dialog->nameFilters();
            defaultFilter = dialog->selectedNameFilter();
            mode = dialog->fileMode();
        }
        widget->close();
    });
    // The start page's big button.
    auto *openButton = m_window->findChild<QToolButton *>(QStringLiteral("openFile"));
    clickAt(openButton, openButton->rect().center());
    QCOMPARE(mode, QFileDialog::ExistingFiles);
    QCOMPARE(filters.size(), 3);
    QCOMPARE(defaultFilter, filters.constFirst());
    // Takes the text between the first "(" and the last ")" and splits it at spaces: "X (a b)"
    // gives a and b.
    const auto patterns = [](const QString &filter) {
        return QRegularExpression(QStringLiteral("\\((.*)\\)")).match(filter).captured(1).split(QLatin1Char(' '));
    };
    const QStringList massif = patterns(filters.at(0));
    QVERIFY(massif.contains(QStringLiteral("massif.out.*")));
    QVERIFY(massif.contains(QStringLiteral("*.ms")));
    const QStringList compressed = patterns(filters.at(1));
    // Each compression suffix is offered for both name forms in the second filter, and for *.ms in
    // the first filter too.
    for (const char *suffix : {"gz", "bz2", "xz", "zst"}) {
        QVERIFY2(compressed.contains(QStringLiteral("massif.out.*.") + QLatin1String(suffix)), suffix);
        QVERIFY2(compressed.contains(QStringLiteral("*.ms.") + QLatin1String(suffix)), suffix);
        QVERIFY2(massif.contains(QStringLiteral("*.ms.") + QLatin1String(suffix)), suffix);
    }
    QCOMPARE(patterns(filters.at(2)), QStringList {QStringLiteral("*")});
}

// File > Print stays in its place whichever view is shown, enabled where
// the view can print.
void MainWindowTest::printStaysInFileMenu()
{
    // The menu is looked up by object name. Inside the loop it is looked up again after each tab
    // switch, when the view's menus are merged.
    QMenu *fileMenu = menuNamed(m_window.get(), QStringLiteral("file"));
    QVERIFY(fileMenu);
    QAction *print = action("print_view");
    QVERIFY(print && fileMenu->actions().contains(print));
    QVERIFY(!print->isEnabled());

    DocumentWidget *doc = openAndWait(fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(doc);
    auto *tabs = doc->findChild<QTabWidget *>();
    QStringList titles;
    for (int i = 0; i < tabs->count(); ++i) {
        titles << KLocalizedString::removeAcceleratorMarker(tabs->tabText(i));
    }
    for (const QString &title : std::as_const(titles)) {
        clickTab(tabs->tabBar(), title);
        fileMenu = menuNamed(m_window.get(), QStringLiteral("file"));
        const auto entries = fileMenu->actions();
        // Every view has exactly one print entry, the window's own print_view.
        QCOMPARE(std::count_if(entries.begin(),
                               entries.end(),
                               [](const QAction *entry) {
                                   return entry->objectName() == QLatin1String("print_view") || entry->objectName() == QLatin1String("file_print");
                               }),
                 1);
        QVERIFY(entries.contains(print));
        if (title == QLatin1String("Memory Chart") || title == QLatin1String("Flame Graph")) {
            // Saving, then printing.
            QList<QAction *> shown = entries;
            shown.removeIf([](const QAction *entry) {
                return entry->isSeparator();
            });
            // Save As comes from the view's own action collection. Print must follow it directly,
            // separators aside.
            const QAction *saveAs = qobject_cast<DocumentTabInterface *>(tabs->currentWidget())->actionCollection()->action(QStringLiteral("file_save_as"));
            QCOMPARE(shown.indexOf(print), shown.indexOf(saveAs) + 1);
        }
        if (title == QLatin1String("Allocators")) {
            QVERIFY(!print->isEnabled());
        } else {
            // The call graph prints once its graph is shown.
            QTRY_VERIFY2_WITH_TIMEOUT(print->isEnabled(), qPrintable(title), 30000);
        }
    }

    // It opens the preview of the view shown.
    clickTab(tabs->tabBar(), QStringLiteral("Flame Graph"));
    QString title;
    handleNextModal([&title](QWidget *widget) {
        title = widget->windowTitle();
        widget->close();
    });
    // Ctrl+P opens the preview, which the handler closes after noting its title.
    QTest::keyClick(m_window.get(), Qt::Key_P, Qt::ControlModifier);
    QCOMPARE(title, QStringLiteral("Flame Graph Print Preview"));
}

void MainWindowTest::handbookShowsBuiltInHelp()
{
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    HelpDialog *help = nullptr;
    // The test expects the built-in dialog here.
    QTRY_VERIFY((help = m_window->findChild<HelpDialog *>()) && help->isVisible());
    QCOMPARE(help->windowTitle(), QStringLiteral("Quillmap Handbook"));
    auto *text = help->findChild<QTextBrowser *>(QStringLiteral("helpText"));
    QVERIFY(text);
    const QString plain = text->toPlainText();
    for (const char *topic : {"Memory chart", "Flame graph", "Keyboard shortcuts", "Ctrl+O"}) {
        QVERIFY2(plain.contains(QLatin1String(topic)), topic);
    }
    // Once more: the same dialog comes up.
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    // A second F1 brings up the same dialog and builds no new one.
    QCOMPARE(m_window->findChildren<HelpDialog *>().size(), 1);
    help->close();
}

void MainWindowTest::addAllocatorDialogExplainsPatterns()
{
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // The dock shares its place with the data tree: its tab first.
    const auto bars = m_window->findChildren<QTabBar *>();
    const auto dockTabs = std::find_if(bars.begin(), bars.end(), [](const QTabBar *bar) {
        // The tab bar of the two tabified docks, "Custom Allocators" first; the dock is raised
        // before its toolbar is used.
        return bar->isVisible() && bar->count() == 2 && bar->tabText(0) + bar->tabText(1) == QLatin1String("Custom AllocatorsMassif Data");
    });
    QVERIFY(dockTabs != bars.end());
    clickTab(*dockTabs, QStringLiteral("Custom Allocators"));
    auto *dockBar = m_window->findChild<QToolBar *>(QStringLiteral("dockMenuBar"));
    // The first action of the dock's toolbar is the one that adds an entry.
    QWidget *add = dockBar->widgetForAction(dockBar->actions().constFirst());
    QVERIFY(add && add->isVisible());

    QString title;
    QString label;
    int width = 0;
    // The handler types a pattern into the input dialog and accepts it; any other dialog is
    // closed.
    handleNextModal([&](QWidget *widget) {
        auto *dialog = qobject_cast<QInputDialog *>(widget);
        if (!dialog) {
            widget->close();
            return;
        }
        title = dialog->windowTitle();
        label = dialog->labelText();
        width = dialog->width();
        dialog->setTextValue(QStringLiteral("pool_alloc*"));
        dialog->accept();
    });
    clickAt(add, add->rect().center());

    QCOMPARE(title, QStringLiteral("Add Custom Allocator"));
    // Room for the title beside the title bar's icon and buttons.
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    // For example, a title 150 px wide with 16 px lines needs a dialog at least 150 + 96 = 246 px
    // wide.
    QVERIFY2(width >= metrics.horizontalAdvance(title) + 6 * metrics.height(), qPrintable(QString::number(width)));
    QVERIFY2(label.contains(QLatin1Char('*')) && label.contains(QLatin1Char('?')) && label.contains(QLatin1String("operator new*")), qPrintable(label));
    QCOMPARE(storedAllocators(), QStringList {QStringLiteral("pool_alloc*")});
}

// Applied in the dialog, the precision and the shortening reach every
// formatted cost and name; a key changed in the configuration behind the
// settings' back reaches none.
void MainWindowTest::appliedSettingsReachFormatting()
{
    const QByteArray identifier("std::vector<int>::push_back");
    action("options_configure")->trigger();
    auto *dialog = m_window->findChild<KConfigDialog *>();
    QVERIFY(dialog && QTest::qWaitForWindowExposed(dialog));
    // Widgets named kcfg_ followed by an item name are tied by KConfigDialog to the item of that
    // name.
    dialog->findChild<QSpinBox *>(QStringLiteral("kcfg_PrettyCostPrecision"))->setValue(3);
    dialog->findChild<QCheckBox *>(QStringLiteral("kcfg_ShortenTemplates"))->setChecked(true);
    QPushButton *apply = dialog->button(QDialogButtonBox::Apply);
    // The dialog enables Apply once it has seen the change; a click before that does nothing.
    QTRY_VERIFY(apply->isEnabled());
    clickAt(apply, apply->rect().center());
    // 1536 bytes are 1.5 KiB. With precision 3 this gives "1.500 KiB", which contains "500"; the
    // default precision 1 gives "1.5".
    QTRY_VERIFY(formatCost(1536).contains(QLatin1String("500")));
    QCOMPARE(Massif::shortenTemplates(identifier), QByteArray("std::vector<>::push_back"));

    KConfigGroup group = KSharedConfig::openConfig()->group(QStringLiteral("Settings"));
    group.writeEntry("prettyCostPrecision", 0);
    group.writeEntry("shortenTemplates", false);
    // The entries were written straight into the config, so formatting keeps the applied values:
    // precision 3 and shortening on.
    QVERIFY(formatCost(1536).contains(QLatin1String("500")));
    QCOMPARE(Massif::shortenTemplates(identifier), QByteArray("std::vector<>::push_back"));
    dialog->close();

    // The toolbar toggle goes the same way.
    action("shorten_templates")->trigger();
    // Triggering the toolbar action turns shortening off again, and formatting follows at once.
    QCOMPARE(Massif::shortenTemplates(identifier), identifier);
}

void MainWindowTest::sourceFoldersPageFits()
{
    action("options_configure")->trigger();
    auto *dialog = m_window->findChild<KConfigDialog *>();
    QVERIFY(dialog && QTest::qWaitForWindowExposed(dialog));
    const auto bars = dialog->findChildren<QTabBar *>();
    QVERIFY(!bars.isEmpty());
    clickTab(bars.constFirst(), QStringLiteral("Source Folders"));
    auto *command = dialog->findChild<QLineEdit *>(QStringLiteral("kcfg_EditorCommand"));
    // The page is the command field's parent widget.
    auto *page = command->parentWidget();
    QVERIFY(page->isVisible());

    // Shown whole: no scroll bar, and the last line of the help not cut.
    const auto areas = dialog->findChildren<QScrollArea *>();
    for (const QScrollArea *area : areas) {
        if (area->widget() == page) {
            QVERIFY(!area->verticalScrollBar()->isVisible());
            QVERIFY(!area->horizontalScrollBar()->isVisible());
        }
    }
    const auto labels = page->findChildren<QLabel *>();
    const auto help = std::find_if(labels.begin(), labels.end(), [](const QLabel *label) {
        return label->wordWrap();
    });
    QVERIFY(help != labels.end());
    QVERIFY((*help)->isVisible());
    // A label at least as tall as its heightForWidth shows its last line in full.
    QVERIFY2((*help)->height() >= (*help)->heightForWidth((*help)->width()),
             qPrintable(QStringLiteral("%1 < %2").arg((*help)->height()).arg((*help)->heightForWidth((*help)->width()))));
    QVERIFY(page->rect().contains((*help)->geometry()));
    // The whole page lies inside the dialog.
    QVERIFY(dialog->rect().contains(QRect(page->mapTo(dialog, QPoint(0, 0)), page->size())));

    // Choosing "Other command" asks for a command, not for the desktop's choice.
    auto *choice = dialog->findChild<QComboBox *>(QStringLiteral("editorChoice"));
    QCOMPARE(command->placeholderText(), QStringLiteral("Desktop default application"));
    clickAt(command, command->rect().center());
    choice->setFocus(Qt::TabFocusReason);
    // End picks the last entry of the combo box, "Other command".
    QTest::keyClick(dialog->windowHandle(), Qt::Key_End);
    QCOMPARE(choice->currentText(), QStringLiteral("Other command"));
    QVERIFY(command->text().isEmpty());
    QVERIFY2(!command->placeholderText().contains(QLatin1String("default")), qPrintable(command->placeholderText()));
    // Choosing the command made it the place to type in.
    QVERIFY(command->hasFocus());
    choice->setFocus(Qt::TabFocusReason);
    // Home picks the first entry again, and the placeholder returns to the desktop default.
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Home);
    QCOMPARE(command->placeholderText(), QStringLiteral("Desktop default application"));
    dialog->close();
}
