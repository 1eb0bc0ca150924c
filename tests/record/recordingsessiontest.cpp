/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "recordingsession.h"
#include "chartzoom.h"
#include "datatreedock.h"
#include "datatreemodel.h"
#include "documentwidget.h"
#include "filedata.h"
#include "flamegraphtab.h"
#include "flamegraphview.h"
#include "graphviewerplugin.h"
#include "mainwindow.h"
#include "modal.h"
#include "snapshotitem.h"
#include "summarytab.h"
#include "treeleafitem.h"

#include <KAboutData>
#include <KActionCollection>
#include <KConfig>
#include <KConfigGroup>
#include <KLocalizedString>
#include <KMessageWidget>
#include <KRecentFilesAction>

#include <QDialogButtonBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTreeView>

#include <algorithm>
#include <csignal>

using namespace Massif;

namespace {

// Returns the biggest heap size over all snapshots, or 0 when there are none; the tests use it to
// see how far the run has got, with 100000 after its first step and 200000 after its second.
quint64 largestHeap(const FileData *data)
{
    quint64 largest = 0;
    for (const SnapshotItem *snapshot : data->snapshots()) {
        largest = qMax(largest, snapshot->memHeap());
    }
    return largest;
}

/// The first snapshot of @p data holding @p heap bytes, with a heap tree.
const SnapshotItem *snapshotHolding(const FileData *data, quint64 heap)
{
    // Walks the snapshots in order and skips those without a heap tree, because callers
    // dereference heapTree() on the result; returns nullptr when no snapshot matches.
    for (const SnapshotItem *snapshot : data->snapshots()) {
        if (snapshot->memHeap() == heap && snapshot->heapTree()) {
            return snapshot;
        }
    }
    return nullptr;
}

/// Clicks @p button where it shows in its window.
void clickInWindow(QWidget *button)
{
    // The centre of the button is mapped into window coordinates and the click goes to the
    // window's QWindow, so it travels through the window like a user's click; the button must be
    // shown, or windowHandle() has nothing to send to.
    QWidget *window = button->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, button->mapTo(window, button->rect().center()));
}

/// Answers the next question with the button whose text contains @p answer.
void answerNextQuestion(const QString &answer, QObject *context)
{
    // Must be called before the action that opens the question. Ampersands are stripped before
    // matching so mnemonics do not hide the text, e.g. "&Cancel" becomes "Cancel"; the first
    // button containing the answer is clicked, and the test fails if none does.
    handleNextModal(
        [answer](QWidget *dialog) {
            const auto buttons = dialog->findChild<QDialogButtonBox *>()->buttons();
            for (QAbstractButton *button : buttons) {
                if (button->text().remove(QLatin1Char('&')).contains(answer)) {
                    clickInWindow(button);
                    return;
                }
            }
            QFAIL("no such answer");
        },
        context);
}

/// A window whose session state the test can read.
class SessionWindow : public MainWindow
{
public:
    using MainWindow::saveProperties;
};

/// The data tree's row of the snapshot at @p time.
QModelIndex snapshotRow(const QTreeView *tree, double time)
{
    // Looks only at top-level rows in column 0 and takes the one whose item pair has no tree node
    // but a snapshot at exactly @p time; the exact double comparison holds because the time is
    // read from the same data. Returns an invalid index when no row matches.
    const QAbstractItemModel *model = tree->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const ModelItem item = index.data(DataTreeModel::ItemPairRole).value<ModelItem>();
        if (!item.first && item.second && item.second->time() == time) {
            return index;
        }
    }
    return {};
}

// Signal 0 sends nothing and only checks that the process exists; pids of zero or less count as
// not alive, since kill() would otherwise address a whole process group.
bool isAlive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

// Each test records the steps program in a real MainWindow and waits on the live document it
// opens, so most checks use QTRY with long timeouts.
class RecordingSessionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void liveDocument();
    void finalFileTitled_data();
    void finalFileTitled();
    void viewSurvivesUpdate_data();
    void viewSurvivesUpdate();
    void closingAsks_data();
    void closingAsks();
    void failureShows();
    void sessionSavesNoRunningRecording();

private:
    RecordOptions steps(int count) const;
    // Outside the temporary folder, whose files Open Recent leaves out.
    QTemporaryDir m_folder {QDir::current().filePath(QStringLiteral("recording-XXXXXX"))};
};

// Test mode keeps configuration and recent files away from the user's own folders. Skipping here
// skips every test, as all of them start valgrind.
void RecordingSessionTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("quillmap");
    KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
    KAboutData::setApplicationData(about);
    addGraphViewerPluginPaths();
    QVERIFY(m_folder.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        QSKIP("valgrind is not installed");
    }
}

// The count is passed as the program's only argument, and the working directory is the test
// folder, so massif's output file lands there; liveDocument builds that path from the process id.
RecordOptions RecordingSessionTest::steps(int count) const
{
    RecordOptions options;
    options.program = QStringLiteral(STEPS_PROGRAM);
    options.arguments = {QString::number(count)};
    options.workingDirectory = m_folder.path();
    options.detailedFrequency = 1;
    return options;
}

void RecordingSessionTest::liveDocument()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // record() opens the document tab at once, before any data has arrived.
    window.record(steps(3));
    auto *document = qobject_cast<DocumentWidget *>(window.findChild<QTabWidget *>(QStringLiteral("documents"))->currentWidget());
    QVERIFY(document);
    QCOMPARE(document->title(), QStringLiteral("Recording: steps"));
    RecordingSession *session = RecordingSession::of(document);
    QVERIFY(session);

    // The first step shows while the program still runs.
    QTRY_VERIFY_WITH_TIMEOUT(document->isParsed() && largestHeap(document->data()) == 100000, 30000);
    QVERIFY(session->isRunning());
    QVERIFY2(session->status().startsWith(QStringLiteral("Recording…")), qPrintable(session->status()));
    // An empty file shows the data is live, not yet read from massif's own output.
    QVERIFY(document->file().isEmpty());
    // The Summary knows that the last snapshot is not the end of the run.
    const auto summarySays = [document](const QString &text) {
        const auto pages = document->findChildren<QTextBrowser *>();
        return std::any_of(pages.cbegin(), pages.cend(), [&text](const QTextBrowser *page) {
            return page->toPlainText().contains(text);
        });
    };
    const QString running = QStringLiteral("The program is still running");
    QVERIFY(summarySays(running));

    // A node chosen in the first step's tree.
    const SnapshotItem *chosenSnapshot = snapshotHolding(document->data(), 100000);
    QVERIFY(chosenSnapshot);
    // Assumes the heap tree of that snapshot has at least one child.
    const TreeLeafItem *chosenNode = chosenSnapshot->heapTree()->children().constFirst();
    document->selectModelItem({chosenNode, chosenSnapshot});
    const double chosenTime = chosenSnapshot->time();
    const QByteArray chosenLabel = chosenNode->label();
    // Compares by time and label rather than by pointer, since a live update replaces the data;
    // the contains() check makes a pointer into the old, replaced data count as lost.
    const auto chosenStill = [&] {
        const ModelItem selected = document->selectedItem();
        return selected.second && selected.first && selected.second->time() == chosenTime && selected.first->label() == chosenLabel &&
            document->data()->snapshots().contains(selected.second);
    };

    // The spy is made before the signal so that the replacement it triggers is not missed.
    QSignalSpy replaced(document, &DocumentWidget::dataReplaced);
    ::kill(pid_t(session->recorder()->processId()), SIGUSR1);
    // After SIGUSR1 the heap reaches 200000, the second step, while the program still runs.
    QTRY_VERIFY_WITH_TIMEOUT(largestHeap(document->data()) == 200000, 30000);
    QVERIFY(!replaced.isEmpty());
    QVERIFY(session->isRunning());
    QVERIFY(chosenStill());
    // The chart, never zoomed, shows the run up to its new end.
    const auto chartZoom = [document] {
        const QList<ChartZoom *> zooms = document->findChildren<ChartZoom *>();
        // Returns nullptr unless exactly one chart exists, as an update under way briefly holds
        // two; callers retry through QTRY until it settles.
        return zooms.size() == 1 ? zooms.constFirst() : nullptr;
    };
    // Hidden tabs follow the shown one a turn later each.
    QTRY_VERIFY(chartZoom());
    QVERIFY(!chartZoom()->isZoomed());
    // Unzoomed, the range ends at the last snapshot of the new data.
    QCOMPARE(chartZoom()->visibleRange().second, document->data()->snapshots().constLast()->time());

    // Snapshots compare only from a file: none while the run goes on.
    auto *documents = window.findChild<QTabWidget *>(QStringLiteral("documents"));
    // With no file behind the document, the request must open no new tab; the short wait gives a
    // tab the chance to appear if it would.
    Q_EMIT document->compareSnapshotsRequested(0, 1);
    QTest::qWait(200);
    QCOMPARE(documents->count(), 1);

    // A row expanded in the data tree stays expanded; the peak's, not the chosen one's.
    const QTreeView *tree = window.findChild<DataTreeDock *>()->findChild<QTreeView *>();
    // The peak's row, checked to differ from the chosen snapshot's so that keeping the selection
    // cannot explain the expansion.
    const double expandedTime = snapshotHolding(document->data(), 200000)->time();
    QVERIFY(expandedTime != chosenTime);
    // The const_cast is needed because the tree was fetched through a const pointer.
    const_cast<QTreeView *>(tree)->expand(snapshotRow(tree, expandedTime));
    QVERIFY(tree->isExpanded(snapshotRow(tree, expandedTime)));

    // Zoomed by the user, it stays where it is.
    chartZoom()->zoomTo(0, chosenTime);
    const auto zoomed = chartZoom()->visibleRange();
    QVERIFY(chartZoom()->isZoomed());

    // Stop: massif's own file takes the place of the live data.
    const QString final = m_folder.filePath(QStringLiteral("massif.out.%1").arg(session->recorder()->processId()));
    clickInWindow(document->findChild<QPushButton *>(QStringLiteral("stopRecording")));
    QTRY_COMPARE_WITH_TIMEOUT(document->file(), QUrl::fromLocalFile(final), 30000);
    QVERIFY(!session->isRunning());
    QCOMPARE(largestHeap(document->data()), quint64(200000));
    QVERIFY(chosenStill());
    // The Summary is rebuilt after the file replaces the live data, so its text changes only
    // later.
    QTRY_VERIFY(!summarySays(running));
    QVERIFY(summarySays(QStringLiteral("If massif wrote this file when the program exited")));
    QTRY_VERIFY(chartZoom());
    QVERIFY(chartZoom()->isZoomed());
    QCOMPARE(chartZoom()->visibleRange(), zoomed);
    // The peak's row must exist in the tree rebuilt from the file and still be expanded.
    QVERIFY(snapshotRow(tree, expandedTime).isValid());
    QVERIFY(tree->isExpanded(snapshotRow(tree, expandedTime)));
    QVERIFY2(session->status().contains(QLatin1String("stopped")), qPrintable(session->status()));
    // The final file must appear in Open Recent, which works because the test folder lies outside
    // the temporary folder.
    auto *recent = qobject_cast<KRecentFilesAction *>(window.actionCollection()->action(QStringLiteral("file_open_recent")));
    QVERIFY(recent->urls().contains(QUrl::fromLocalFile(final)));
    // Now that the document has a file, the same request opens a second tab.
    Q_EMIT document->compareSnapshotsRequested(0, 1);
    QTRY_COMPARE_WITH_TIMEOUT(documents->count(), 2, 30000);
}

// Three steps leave time to see live data and stop; one step lets the program end before any live
// dump is shown.
void RecordingSessionTest::finalFileTitled_data()
{
    QTest::addColumn<int>("steps");
    QTest::addColumn<bool>("live");
    // Stopped after live data was shown, or ended before any dump.
    QTest::newRow("after live data") << 3 << true;
    QTest::newRow("ended at once") << 1 << false;
}

// In both rows the document must end up titled by massif's file, with the recording icon gone and
// the file name in the window title.
void RecordingSessionTest::finalFileTitled()
{
    QFETCH(int, steps);
    QFETCH(bool, live);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.record(this->steps(steps));
    auto *documents = window.findChild<QTabWidget *>(QStringLiteral("documents"));
    auto *document = qobject_cast<DocumentWidget *>(documents->currentWidget());
    RecordingSession *session = RecordingSession::of(document);
    QCOMPARE(documents->tabText(0), QStringLiteral("Recording: steps"));
    // While recording, the tab shows the media-record icon; after the switch it has none.
    QCOMPARE(documents->tabIcon(0).name(), QStringLiteral("media-record"));
    if (live) {
        QTRY_VERIFY_WITH_TIMEOUT(document->isParsed(), 30000);
        QVERIFY(session->isRunning());
        QVERIFY2(window.windowTitle().contains(QLatin1String("(Recording: steps)")), qPrintable(window.windowTitle()));
        // The process id is awaited before stopping, so stop() has a running process to end.
        QTRY_VERIFY_WITH_TIMEOUT(session->recorder()->processId() > 0, 30000);
        session->stop();
    }
    // Waits until the file is set, parsed and no replacement is still under way, so the title
    // checks see the final state.
    QTRY_VERIFY_WITH_TIMEOUT(document->file().isValid() && document->isParsed() && !document->isReplacing(), 30000);

    // Massif's file is the document's now: titled and drawn as any open file.
    const QString name = document->file().fileName();
    QVERIFY(name.startsWith(QLatin1String("massif.out.")));
    QCOMPARE(document->title(), name);
    // The accelerator manager may have given the tab a mnemonic meanwhile.
    QCOMPARE(KLocalizedString::removeAcceleratorMarker(documents->tabText(0)), name);
    QVERIFY(documents->tabIcon(0).isNull());
    QVERIFY2(window.windowTitle().contains(QStringLiteral("(%1)").arg(name)), qPrintable(window.windowTitle()));
}

// The three kinds of view state that must survive a live data replacement.
enum class ViewChange {
    FlameGraphZoom,
    FlameGraphInvertedAndSearched,
    SummaryScrolled,
};

// One row for each ViewChange case.
void RecordingSessionTest::viewSurvivesUpdate_data()
{
    QTest::addColumn<ViewChange>("change");
    QTest::newRow("flame graph zoomed") << ViewChange::FlameGraphZoom;
    QTest::newRow("flame graph inverted, coloured by cost, searched") << ViewChange::FlameGraphInvertedAndSearched;
    QTest::newRow("summary scrolled") << ViewChange::SummaryScrolled;
}

// Sets one view state before the second step's data arrives, then checks that state on the tabs
// rebuilt from the new data.
void RecordingSessionTest::viewSurvivesUpdate()
{
    QFETCH(ViewChange, change);

    MainWindow window;
    // Small enough for the Summary to scroll.
    window.resize(640, 420);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.record(steps(3));
    auto *document = qobject_cast<DocumentWidget *>(window.findChild<QTabWidget *>(QStringLiteral("documents"))->currentWidget());
    RecordingSession *session = RecordingSession::of(document);
    QTRY_VERIFY_WITH_TIMEOUT(document->isParsed() && largestHeap(document->data()) == 100000, 30000);
    auto *pages = document->findChild<QTabWidget *>();
    QVERIFY(pages);
    // The pointer argument serves only to pick the tab type; the lambda returns the sole tab of
    // that type, or nullptr while there are none or two.
    const auto only = [document]<typename Tab>(Tab *) {
        const QList<Tab *> tabs = document->findChildren<Tab *>();
        return tabs.size() == 1 ? tabs.constFirst() : nullptr;
    };
    const auto flameGraph = [&] {
        return only(static_cast<FlameGraphTab *>(nullptr));
    };
    const auto summary = [&] {
        return only(static_cast<SummaryTab *>(nullptr));
    };

    // A live update under way has two of each tab for a while.
    QTRY_VERIFY(flameGraph() && summary());
    QByteArray zoomLabel;
    int scrolled = 0;
    switch (change) {
    case ViewChange::FlameGraphZoom:
        pages->setCurrentWidget(flameGraph());
        // zoomTo(1) needs a frame at index 1, so the test waits until layout gives more than one
        // frame.
        QTRY_VERIFY(flameGraph()->view()->layout().frameCount() > 1);
        flameGraph()->view()->zoomTo(1);
        // The label is kept rather than the index, since frame indices can change with the new
        // data.
        zoomLabel = flameGraph()->view()->layout().frame(1).label;
        break;
    case ViewChange::FlameGraphInvertedAndSearched:
        pages->setCurrentWidget(flameGraph());
        flameGraph()->actionCollection()->action(QStringLiteral("flamegraph_inverted"))->trigger();
        flameGraph()->actionCollection()->action(QStringLiteral("flamegraph_color_by_cost"))->trigger();
        flameGraph()->findChild<QLineEdit *>(QStringLiteral("flameGraphSearch"))->setText(QStringLiteral("main"));
        break;
    case ViewChange::SummaryScrolled: {
        pages->setCurrentWidget(summary());
        QScrollBar *bar = summary()->view()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        // Scrolls to the bottom and keeps the value the bar actually took.
        bar->setValue(bar->maximum());
        scrolled = bar->value();
        break;
    }
    }

    // The spy is made before the signal so that the replacement is caught.
    QSignalSpy replaced(document, &DocumentWidget::dataReplaced);
    ::kill(pid_t(session->recorder()->processId()), SIGUSR1);
    QTRY_VERIFY_WITH_TIMEOUT(largestHeap(document->data()) == 200000, 30000);
    QVERIFY(!replaced.isEmpty());
    QVERIFY(session->isRunning());

    switch (change) {
    case ViewChange::FlameGraphZoom:
        QCOMPARE(pages->currentWidget(), flameGraph());
        QVERIFY(flameGraph()->view()->isZoomed());
        // The zoomed frame, found by its possibly new index, must carry the same label as before.
        QCOMPARE(flameGraph()->view()->layout().frame(flameGraph()->view()->zoomFrame()).label, zoomLabel);
        break;
    case ViewChange::FlameGraphInvertedAndSearched:
        QVERIFY(flameGraph()->view()->layout().isInverted());
        QVERIFY(flameGraph()->actionCollection()->action(QStringLiteral("flamegraph_color_by_cost"))->isChecked());
        QCOMPARE(flameGraph()->findChild<QLineEdit *>(QStringLiteral("flameGraphSearch"))->text(), QStringLiteral("main"));
        // A positive matched cost shows the search was applied again to the new data, not only
        // kept in the line edit.
        QVERIFY(flameGraph()->view()->layout().matchedCost() > 0);
        break;
    case ViewChange::SummaryScrolled: {
        // Looked up anew each time: a further live update may replace the tab meanwhile.
        const auto scrollRestored = [&] {
            SummaryTab *tab = summary();
            if (!tab) {
                return false;
            }
            // An update in between may show a shorter page, which clamps the position on the way: it
            // must come back within a page of where it was, never to the top.
            const QScrollBar *bar = tab->view()->verticalScrollBar();
            return bar->value() > 0 && bar->value() >= qMin(scrolled, bar->maximum()) - bar->pageStep();
        };
        // The new page is laid out once shown, which takes long on a loaded machine under the sanitizers.
        QTRY_VERIFY_WITH_TIMEOUT(scrollRestored(), 20000);
        break;
    }
    }
    // Stops the run so no valgrind process outlives the test's window.
    session->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!session->isRunning(), 10000);
}

// The same question is asked when the document's tab is closed and when the whole window is
// closed.
void RecordingSessionTest::closingAsks_data()
{
    QTest::addColumn<bool>("quit");
    QTest::newRow("close the document") << false;
    QTest::newRow("quit") << true;
}

// The QPointer turns null once the window deletes itself, which the quit row waits for.
void RecordingSessionTest::closingAsks()
{
    QFETCH(bool, quit);

    // Deleted by itself when closed.
    QPointer<MainWindow> window = new MainWindow;
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    window->record(steps(3));
    auto *documents = window->findChild<QTabWidget *>(QStringLiteral("documents"));
    RecordingSession *session = RecordingSession::of(documents->currentWidget());
    // The process id is read only after it is known, so isAlive() has a real process to check.
    QTRY_VERIFY_WITH_TIMEOUT(session->recorder()->processId() > 0, 30000);
    const qint64 pid = session->recorder()->processId();

    const auto close = [&] {
        if (quit) {
            window->close();
        } else {
            // The close button of the document's tab.
            clickInWindow(documents->tabBar()->tabButton(0, QTabBar::RightSide));
        }
    };
    // The answer is registered before close() opens the question. Cancel must leave the window,
    // the tab and the process in place.
    answerNextQuestion(QStringLiteral("Cancel"), window);
    close();
    // A short wait lets any wrongly accepted close take effect before the checks.
    QTest::qWait(100);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QCOMPARE(documents->count(), 1);
    QVERIFY(isAlive(pid));

    // Stop lets the close go ahead and must end the recorded process too.
    answerNextQuestion(QStringLiteral("Stop"), window);
    close();
    if (quit) {
        QTRY_VERIFY_WITH_TIMEOUT(!window, 10000);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(documents->count(), 0, 10000);
    }
    // Nothing is left running.
    QTRY_VERIFY_WITH_TIMEOUT(!isAlive(pid), 10000);
    // In the close-document row the window still exists and is deleted here; in the quit row the
    // pointer is null and delete does nothing.
    delete window;
}

// The error is checked right after record() without waiting, so an unknown program is reported at
// once, in a message inside the document.
void RecordingSessionTest::failureShows()
{
    MainWindow window;
    RecordOptions options = steps(1);
    options.program = QStringLiteral("/nonexistent/program");
    window.record(options);
    auto *document = qobject_cast<DocumentWidget *>(window.findChild<QTabWidget *>(QStringLiteral("documents"))->currentWidget());
    QVERIFY(document);
    bool shown = false;
    const auto messages = document->findChildren<KMessageWidget *>();
    for (const KMessageWidget *message : messages) {
        // Once a matching message is found, the short circuit keeps shown true.
        shown = shown || message->text().contains(QLatin1String("/nonexistent/program was not found"));
    }
    QVERIFY(shown);
    QVERIFY(!RecordingSession::of(document)->isRunning());
}

// A running recording must leave no tabs in the saved session.
void RecordingSessionTest::sessionSavesNoRunningRecording()
{
    SessionWindow window;
    window.record(steps(3));
    RecordingSession *session = RecordingSession::of(window.findChild<QTabWidget *>(QStringLiteral("documents"))->currentWidget());
    QTRY_VERIFY_WITH_TIMEOUT(session->recorder()->processId() > 0, 30000);

    // Restored, it would be a tab with no file; the recording ends with the session.
    KConfig config(QString(), KConfig::SimpleConfig);
    KConfigGroup group = config.group(QStringLiteral("Window"));
    window.saveProperties(group);
    // The default of -1 tells a missing entry from a saved count of zero.
    QCOMPARE(group.readEntry("Tabs", -1), 0);
    // No groups are saved for tabs either.
    QVERIFY(group.groupList().isEmpty());
    session->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!session->isRunning(), 10000);
}

// Creates the application object and runs the private slots in declaration order.
QTEST_MAIN(RecordingSessionTest)

#include "recordingsessiontest.moc"
