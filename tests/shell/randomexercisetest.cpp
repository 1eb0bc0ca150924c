/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// A seeded random walk through the main window with real files: open, close
// while loading, reload, compare, switch files and views, click and type
// where a user would, filter the data tree. After every step the window must
// show one selection everywhere, and no model may break its contract.
//
// QUILLMAP_EXERCISE_SEED picks the walk, QUILLMAP_EXERCISE_STEPS its length
// (short by default; run it longer by hand). A failure names the seed and
// the step, and that seed repeats the walk.

#include "datatreemodel.h"
#include "documentwidget.h"
#include "graphviewerplugin.h"
#include "mainwindow.h"
#include "settings.h"

#include <KAboutData>
#include <KLineEdit>
#include <KLocalizedString>
#include <KSharedConfig>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QRandomGenerator>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <functional>
#include <memory>

using namespace Massif;

namespace {

// Menus and dialogs that a click or a key opens would wait for a user: they are closed as soon as they run.
class PopupCloser : public QObject
{
public:
    PopupCloser()
    {
        m_timer.setInterval(20);
        // Polling runs inside every event loop, including one a modal dialog's exec starts, so a
        // dialog opened by a step is closed from within its own loop.
        connect(&m_timer, &QTimer::timeout, this, [] {
            if (QWidget *popup = QApplication::activePopupWidget()) {
                popup->close();
            }
            if (QWidget *modal = QApplication::activeModalWidget()) {
                modal->close();
            }
        });
        m_timer.start();
    }

private:
    // A member timer stops polling when the closer is destroyed at the end of walk().
    QTimer m_timer;
};

int environmentNumber(const char *name, int fallback)
{
    // Falls back when the variable is unset or not an integer, so "abc" gives the fallback, while
    // "0" is read as zero.
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

class RandomExerciseTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void walk_data();
    void walk();

private:
    using Action = std::function<void()>;
    // name labels a failure, weight is the step's relative chance of being picked, and run
    // performs the step.
    struct Step
    {
        const char *name;
        int weight;
        Action run;
    };

    QList<Step> steps();
    DocumentWidget *currentDocument() const;
    QWidget *currentView() const;
    QUrl randomFile();
    void clickAt(QWidget *widget, Qt::MouseButton button, bool twice);
    void settle();
    void verifyOneSelection(const QString &where);

    // Created anew for each walk row; the three widget pointers below are looked up in it and stay
    // null until then.
    std::unique_ptr<MainWindow> m_window;
    QTabWidget *m_documents = nullptr;
    QTreeView *m_tree = nullptr;
    KLineEdit *m_filter = nullptr;
    // Reseeded per row, so each row's sequence of choices is fixed by its seed.
    QRandomGenerator m_random;
    QStringList m_files;
};

void RandomExerciseTest::initTestCase()
{
    // Test mode points QStandardPaths, and so the KSharedConfig wiped in walk(), at test locations
    // instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("quillmap");
    KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
    KAboutData::setApplicationData(about);
    addGraphViewerPluginPaths();

    const QDir fixtures(QStringLiteral(QUILLMAP_FIXTURES_DIR));
    // Names come sorted, so a given index always picks the same file and a seed repeats the same
    // walk across runs.
    for (const QString &name : fixtures.entryList({QStringLiteral("*.massif*")}, QDir::Files, QDir::Name)) {
        m_files << fixtures.filePath(name);
    }
    const QDir malformed(fixtures.filePath(QStringLiteral("malformed")));
    for (const QString &name : malformed.entryList(QDir::Files, QDir::Name)) {
        m_files << malformed.filePath(name);
    }
    // Added without checking the disk, so this path is in the pool whether or not such a file
    // exists.
    m_files << fixtures.filePath(QStringLiteral("does-not-exist.massif"));
    // More than twenty entries shows the fixtures directory was found; a wrong directory leaves
    // one entry and fails here instead of walking an almost empty pool.
    QVERIFY(m_files.size() > 20);
}

void RandomExerciseTest::walk_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("length");
    const int length = environmentNumber("QUILLMAP_EXERCISE_STEPS", 60);
    bool fixedSeed = false;
    // A set seed gives a single row; a negative value wraps in the cast, so -1 runs as seed
    // 4294967295 while the row is still named "seed -1".
    const int seed = qEnvironmentVariableIntValue("QUILLMAP_EXERCISE_SEED", &fixedSeed);
    if (fixedSeed) {
        QTest::addRow("seed %d", seed) << quint32(seed) << length;
        return;
    }
    // Without a set seed, three fixed seeds run as three rows of the same length.
    for (const quint32 each : {1u, 2u, 3u}) {
        QTest::addRow("seed %u", each) << each << length;
    }
}

void RandomExerciseTest::walk()
{
    QFETCH(quint32, seed);
    QFETCH(int, length);
    // Every group is deleted and the settings reloaded, so whatever an earlier row saved cannot
    // change what this row's walk does.
    KSharedConfig::Ptr config = KSharedConfig::openConfig();
    for (const QString &group : config->groupList()) {
        config->deleteGroup(group);
    }
    Settings::self()->load();
    // Seeded after the reset and before any pick, so every random choice below follows from the
    // seed alone.
    m_random.seed(seed);

    m_window = std::make_unique<MainWindow>();
    // The unique_ptr owns the window; with delete-on-close left on, a close reaching the window
    // would delete it under that pointer.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->resize(1200, 800);
    m_window->show();
    // Clicks and keys are sent to the window handle at mapped positions, which only land once the
    // window is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_documents = m_window->findChild<QTabWidget *>(QStringLiteral("documents"));
    m_tree = m_window->findChild<QTreeView *>(QStringLiteral("dataTreeView"));
    m_filter = m_window->findChild<KLineEdit *>(QStringLiteral("filterDataTree"));
    // The widgets are found by object name; if any name no longer matches, the row fails here
    // before walking.
    QVERIFY(m_documents && m_tree && m_filter);
    // The tree's proxy and its source: whatever the walk does, they keep the model contract.
    QAbstractItemModelTester proxyTester(m_tree->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(m_tree->model());
    QVERIFY(proxy);
    // Both testers and the closer live on the stack for the whole walk, so every model signal
    // during it is checked.
    QAbstractItemModelTester sourceTester(proxy->sourceModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    PopupCloser closer;

    const QList<Step> all = steps();
    int totalWeight = 0;
    for (const Step &step : all) {
        totalWeight += step.weight;
    }
    for (int i = 0; i < length; ++i) {
        // A weighted pick: the weights sum to 37, and each step's weight is subtracted until pick
        // falls below one. With pick 9: open 6 leaves 3, close 2 leaves 1, reload 1 leaves 0, and
        // compare is chosen.
        int pick = m_random.bounded(totalWeight);
        const Step *chosen = &all.first();
        for (const Step &step : all) {
            if (pick < step.weight) {
                chosen = &step;
                break;
            }
            pick -= step.weight;
        }
        chosen->run();
        settle();
        // The label carries seed, step index and step name, so a failure says which seed repeats
        // it.
        verifyOneSelection(QStringLiteral("seed %1, step %2 (%3)").arg(seed).arg(i).arg(QLatin1String(chosen->name)));
        // The walk stops at the first failure; later steps would only stack errors on a broken
        // state.
        if (QTest::currentTestFailed()) {
            return;
        }
    }

    // Closing everything leaves no document behind, even those still loading.
    QList<QPointer<QWidget>> documents;
    // Guarded pointers are taken before the window goes, since they turn null once their widgets
    // are deleted.
    for (int i = 0; i < m_documents->count(); ++i) {
        documents << m_documents->widget(i);
    }
    m_window.reset();
    // Pending deleteLater calls are delivered at once; QTRY_VERIFY then waits out any deletion
    // that is posted later still.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (const QPointer<QWidget> &document : std::as_const(documents)) {
        QTRY_VERIFY(document.isNull());
    }
}

QList<RandomExerciseTest::Step> RandomExerciseTest::steps()
{
    return {
        {"open",
         6,
         [this] {
             m_window->openFile(randomFile());
         }},
        {"close",
         2,
         [this] {
             // Called by name through the meta-object; the returned bool is ignored, so a name
             // that is not invokable makes this step do nothing.
             QMetaObject::invokeMethod(m_window.get(), "closeCurrentFile");
         }},
        {"reload",
         1,
         [this] {
             QMetaObject::invokeMethod(m_window.get(), "reloadCurrentFile");
         }},
        {"compare",
         1,
         [this] {
             // Both files are drawn independently, so a file can be compared with itself or with a
             // malformed or missing one.
             m_window->compareFiles(randomFile(), randomFile());
         }},
        {"switch file",
         3,
         [this] {
             // bounded() needs a positive bound, hence the check for an empty tab widget.
             if (m_documents->count() > 0) {
                 m_documents->setCurrentIndex(m_random.bounded(m_documents->count()));
             }
         }},
        {"switch view",
         4,
         [this] {
             if (DocumentWidget *document = currentDocument()) {
                 // The first tab widget found among the document's descendants is taken as its set
                 // of views.
                 if (auto *views = document->findChild<QTabWidget *>()) {
                     if (views->count() > 0) {
                         views->setCurrentIndex(m_random.bounded(views->count()));
                     }
                 }
             }
         }},
        {"click",
         6,
         [this] {
             if (QWidget *view = currentView()) {
                 // One click in four is a double click.
                 clickAt(view, Qt::LeftButton, m_random.bounded(4) == 0);
             }
         }},
        {"summary link",
         2,
         [this] {
             // Where the summary is shown, one of its links, as a random click would seldom find one.
             QWidget *view = currentView();
             auto *browser = view ? view->findChild<QTextBrowser *>(QStringLiteral("summaryView")) : nullptr;
             if (!browser || !browser->isVisible()) {
                 return;
             }
             QList<int> links;
             // The middle of each anchor fragment is kept, so the cursor lands inside the link: a
             // fragment at 40 of length 10 gives 45.
             for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
                 for (auto it = block.begin(); !it.atEnd(); ++it) {
                     if (it.fragment().charFormat().isAnchor()) {
                         links << it.fragment().position() + it.fragment().length() / 2;
                     }
                 }
             }
             if (links.isEmpty()) {
                 return;
             }
             QTextCursor cursor(browser->document());
             cursor.setPosition(links.at(m_random.bounded(links.size())));
             browser->setTextCursor(cursor);
             // The cursor is scrolled into view so that cursorRect gives a point on screen, mapped
             // from viewport to window coordinates for the click.
             browser->ensureCursorVisible();
             const QPoint at = browser->viewport()->mapTo(m_window.get(), browser->cursorRect(cursor).center());
             QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, at);
         }},
        {"context menu",
         1,
         [this] {
             if (QWidget *view = currentView()) {
                 // The context menu this may open is closed by the PopupCloser.
                 clickAt(view, Qt::RightButton, false);
             }
         }},
        {"click tree",
         4,
         [this] {
             // One tree click in three is a double click.
             clickAt(m_tree->viewport(), Qt::LeftButton, m_random.bounded(3) == 0);
         }},
        {"keys",
         3,
         [this] {
             static const QList<QKeyCombination> keys {QKeyCombination(Qt::ControlModifier, Qt::Key_Plus),
                                                       QKeyCombination(Qt::ControlModifier, Qt::Key_Minus),
                                                       QKeyCombination(Qt::ControlModifier, Qt::Key_0),
                                                       QKeyCombination(Qt::NoModifier, Qt::Key_Backspace),
                                                       QKeyCombination(Qt::NoModifier, Qt::Key_Down),
                                                       QKeyCombination(Qt::NoModifier, Qt::Key_Right)};
             const QKeyCombination key = keys.at(m_random.bounded(keys.size()));
             // Sent to the window handle, the key reaches whichever widget has focus, as a user's
             // key would.
             QTest::keyClick(m_window->windowHandle(), key.key(), key.keyboardModifiers());
         }},
        {"filter",
         2,
         [this] {
             static const QStringList filters {QString(), QStringLiteral("main"), QStringLiteral("#1"), QStringLiteral("zz-nothing")};
             // An empty text clears the filter; while any filter is set, verifyOneSelection skips
             // its check.
             m_filter->setText(filters.at(m_random.bounded(filters.size())));
         }},
        {"wait for loading",
         2,
         [this] {
             if (DocumentWidget *document = currentDocument()) {
                 // Loading may also end in an error page, or outlast the wait: both are fine.
                 const bool settled = QTest::qWaitFor(
                     [document = QPointer<DocumentWidget>(document)] {
                         // The guarded pointer ends the wait if the document is deleted meanwhile.
                         return !document || document->isParsed();
                     },
                     5000);
                 Q_UNUSED(settled)
             }
         }},
    };
}

DocumentWidget *RandomExerciseTest::currentDocument() const
{
    // Null when there is no tab or the current tab is not a DocumentWidget.
    return qobject_cast<DocumentWidget *>(m_documents->currentWidget());
}

QWidget *RandomExerciseTest::currentView() const
{
    DocumentWidget *document = currentDocument();
    // Only a parsed document offers views to click.
    if (!document || !document->isParsed()) {
        return nullptr;
    }
    auto *views = document->findChild<QTabWidget *>();
    return views ? views->currentWidget() : nullptr;
}

QUrl RandomExerciseTest::randomFile()
{
    return QUrl::fromLocalFile(m_files.at(m_random.bounded(m_files.size())));
}

// At a random spot of the widget, delivered to the window as the user's click is.
void RandomExerciseTest::clickAt(QWidget *widget, Qt::MouseButton button, bool twice)
{
    // Hidden and tiny widgets are skipped instead of clicked.
    if (!widget->isVisible() || widget->width() < 2 || widget->height() < 2) {
        return;
    }
    // A point in [0, width) by [0, height), then mapped into window coordinates for the window
    // handle.
    const QPoint local(m_random.bounded(widget->width()), m_random.bounded(widget->height()));
    const QPoint inWindow = widget->mapTo(m_window.get(), local);
    QWindow *window = m_window->windowHandle();
    if (twice) {
        QTest::mouseDClick(window, button, {}, inWindow);
    } else {
        QTest::mouseClick(window, button, {}, inWindow);
    }
}

// The queued work of a step (selections, deferred deletions, finished parses) is done.
void RandomExerciseTest::settle()
{
    // Three rounds let work queued while handling the previous round run too; deferred deletions
    // are sent explicitly because processEvents does not deliver them here.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// What the data tree marks is what the document has selected.
void RandomExerciseTest::verifyOneSelection(const QString &where)
{
    DocumentWidget *document = currentDocument();
    // With a filter set, the tree may hide the selected item, so the comparison is skipped.
    if (!document || !document->isParsed() || !m_filter->text().isEmpty()) {
        return;
    }
    const QModelIndex current = m_tree->currentIndex();
    if (!current.isValid()) {
        return;
    }
    const ModelItem shown = current.data(DataTreeModel::ItemPairRole).value<ModelItem>();
    const ModelItem selected = document->selectedItem();
    // Passes when both items are equal, or when the document's item has a non-null first member
    // equal to the tree's, whatever the second members are.
    QVERIFY2(shown == selected || (selected.first && shown.first == selected.first), qPrintable(where));
}

QTEST_MAIN(RandomExerciseTest)

#include "randomexercisetest.moc"
