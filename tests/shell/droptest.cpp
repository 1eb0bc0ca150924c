/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// Files dragged from a file manager or a browser and dropped on the window,
// delivered as Qt delivers them: to the window, at a point of it.

#include "documentwidget.h"
#include "graphviewerplugin.h"
#include "mainwindow.h"
#include "modal.h"
#include "waits.h"

#include <KAboutData>
#include <KLocalizedString>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace Massif;

namespace {

// Turns a fixture name into a local file URL under the fixtures folder that the build compiles in.
QUrl fixtureUrl(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name);
}

// A drag entering the window at @p pos (window coordinates), moving there
// and dropped; whether the window took the drop.
bool dropOnWindow(QWidget *window, const QPoint &pos, const QList<QUrl> &urls)
{
    // The mime data stays on the stack, which is enough: all three events are delivered
    // synchronously by sendEvent, before the function returns.
    QMimeData mime;
    mime.setUrls(urls);
    // Both copy and link are offered, so the window can accept either kind of drop.
    const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
    // The events go to the QWindow and not to a widget. Qt then routes them to the widget under
    // pos, as it does for a real drag.
    QWindow *handle = window->windowHandle();
    QDragEnterEvent enter(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &enter);
    // A rejected enter ends the drag at once, with no move, leave or drop event.
    if (!enter.isAccepted()) {
        return false;
    }
    QDragMoveEvent move(pos, actions, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    // A rejected move is followed by a leave, so the window can drop whatever state the enter set
    // up before false is returned.
    if (!move.isAccepted()) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(handle, &leave);
        return false;
    }
    // The drop carries NoButton because the button has been released by the time a drop happens.
    QDropEvent drop(pos, actions, &mime, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

} // namespace

// Drops files on the main window the way a drag from outside arrives. On the start page every
// dropped URL is expected to open straight away. On a shown document, one dropped file brings up a
// menu (Open, Compare With This, Cancel) and the entry picked decides the outcome, while several
// files open without a question. init builds and shows a fresh window for each test, and cleanup
// destroys it.
class DropTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void dropOnStartPage_data();
    void dropOnStartPage();
    void dropOnDocument_data();
    void dropOnDocument();

private:
    DocumentWidget *openAndWait(const QUrl &url);
    QList<QUrl> openFiles() const;

    std::unique_ptr<MainWindow> m_window;
    QTabWidget *m_documents = nullptr;
};

void DropTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // The translation domain and the about data name the program "quillmap", the component name
    // that the main window's GUI files are looked up under.
    KLocalizedString::setApplicationDomain("quillmap");
    KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
    KAboutData::setApplicationData(about);
    addGraphViewerPluginPaths();
}

void DropTest::init()
{
    m_window = std::make_unique<MainWindow>();
    // With delete-on-close off, the unique_ptr stays the only owner. Otherwise closing the window
    // would delete it, and the reset in cleanup would delete it a second time.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->show();
    // Waiting for the window to be exposed makes sure it has a native window and a geometry before
    // drops are sent at points inside it.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_documents = m_window->findChild<QTabWidget *>(QStringLiteral("documents"));
    QVERIFY(m_documents);
}

void DropTest::cleanup()
{
    m_window.reset();
    flushDeferredDeletes();
}

DocumentWidget *DropTest::openAndWait(const QUrl &url)
{
    // openFile is expected to make the new document the current tab before it returns. Parsing
    // finishes later, so the helper waits on isParsed, for qWaitFor's default time. It returns
    // null if the current tab is not a DocumentWidget or the parse does not end in time.
    m_window->openFile(url);
    auto *opened = qobject_cast<DocumentWidget *>(m_documents->currentWidget());
    if (!opened || !QTest::qWaitFor([opened] {
            return opened->isParsed();
        })) {
        return nullptr;
    }
    // Lets events queued at the end of the parse run before the caller inspects the document.
    QCoreApplication::processEvents();
    return opened;
}

QList<QUrl> DropTest::openFiles() const
{
    // Collects the file of every tab that is a DocumentWidget, in tab order. A tab of any other
    // class is left out, which the comparison check below relies on when it expects only the shown
    // file.
    QList<QUrl> files;
    for (int i = 0; i < m_documents->count(); ++i) {
        if (const auto *document = qobject_cast<DocumentWidget *>(m_documents->widget(i))) {
            files << document->file();
        }
    }
    return files;
}

void DropTest::dropOnStartPage_data()
{
    QTest::addColumn<QList<QUrl>>("dropped");

    QTest::newRow("one file") << QList<QUrl> {fixtureUrl(QStringLiteral("simple.massif"))};
    QTest::newRow("two files") << QList<QUrl> {fixtureUrl(QStringLiteral("simple.massif")), fixtureUrl(QStringLiteral("stacks.massif"))};
    QTest::newRow("compressed file") << QList<QUrl> {fixtureUrl(QStringLiteral("simple.massif.gz"))};
    // As a browser drops a link.
    QTest::newRow("web address") << QList<QUrl> {QUrl(QStringLiteral("http://127.0.0.1:9/massif.out.1"))};
}

void DropTest::dropOnStartPage()
{
    QFETCH(QList<QUrl>, dropped);

    // The drop point is the centre of the start page mapped into window coordinates, which is the
    // form dropOnWindow expects.
    const auto *page = m_window->findChild<QWidget *>(QStringLiteral("openPage"));
    QVERIFY(page && page->isVisible());
    QVERIFY(dropOnWindow(m_window.get(), page->mapTo(m_window.get(), page->rect().center()), dropped));
    // Opened at once, no menu asked: there is nothing to compare with.
    QCOMPARE(openFiles(), dropped);
}

void DropTest::dropOnDocument_data()
{
    // tab names the view to show (empty means keep the current one), where is "view" or "tree",
    // choice is the menu entry to pick (empty means no menu is expected), and droppedFiles is how
    // many files are dropped.
    QTest::addColumn<QString>("tab");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<int>("droppedFiles");

    // Each view of the document, and the docks beside it.
    const QStringList tabs {
        QStringLiteral("Summary"), QStringLiteral("Memory Chart"), QStringLiteral("Callgraph"), QStringLiteral("Flame Graph"), QStringLiteral("Allocators")};
    for (const QString &tab : tabs) {
        // Each view gets two rows, one that opens the dropped file and one that compares with it.
        QTest::addRow("%s, open", qPrintable(tab)) << tab << QStringLiteral("view") << QStringLiteral("Open") << 1;
        QTest::addRow("%s, compare", qPrintable(tab)) << tab << QStringLiteral("view") << QStringLiteral("Compare With This") << 1;
    }
    QTest::newRow("data tree, compare") << QString() << QStringLiteral("tree") << QStringLiteral("Compare With This") << 1;
    QTest::newRow("menu cancelled") << QString() << QStringLiteral("view") << QStringLiteral("Cancel") << 1;
    // Several files are opened, with no question asked.
    QTest::newRow("two files") << QString() << QStringLiteral("view") << QString() << 2;
}

void DropTest::dropOnDocument()
{
    QFETCH(QString, tab);
    QFETCH(QString, where);
    QFETCH(QString, choice);
    QFETCH(int, droppedFiles);

    const QUrl shownFile = fixtureUrl(QStringLiteral("simple.massif"));
    DocumentWidget *shown = openAndWait(shownFile);
    QVERIFY(shown);
    auto *views = shown->findChild<QTabWidget *>();
    QVERIFY(views);
    if (!tab.isEmpty()) {
        int index = -1;
        // Tab texts are compared without accelerator markers, because the displayed text can hold
        // an "&" that the row names lack.
        for (int i = 0; i < views->count(); ++i) {
            if (KLocalizedString::removeAcceleratorMarker(views->tabText(i)) == tab) {
                index = i;
            }
        }
        // A view that this build does not show skips the row instead of failing it.
        if (index == -1) {
            QSKIP("view not built here");
        }
        views->setCurrentIndex(index);
    }
    // The target is either the data tree in its dock or the page of the current view; the drop
    // lands at its centre.
    QWidget *target = where == QLatin1String("tree") ? m_window->findChild<QTreeView *>(QStringLiteral("dataTreeView")) : views->currentWidget();
    QVERIFY(target && target->isVisible());
    // Lets the tab switch and the new layout settle before positions are mapped into the window.
    QCoreApplication::processEvents();

    // first(droppedFiles) keeps the first one or two of the list, so a single drop is always
    // stacks.massif.
    const QList<QUrl> dropped = QList<QUrl> {fixtureUrl(QStringLiteral("stacks.massif")), fixtureUrl(QStringLiteral("many.massif"))}.first(droppedFiles);
    QStringList entries;
    if (!choice.isEmpty()) {
        // The handler is installed before the drop, because the menu appears while the drop is
        // being handled.
        handleNextModal(
            [&entries, choice](QWidget *popup) {
                auto *menu = qobject_cast<QMenu *>(popup);
                if (!menu) {
                    return;
                }
                // Under QUILLMAP_SCREENSHOT_DIR, the screen with the menu, for a person to look at.
                if (const QString dir = qEnvironmentVariable("QUILLMAP_SCREENSHOT_DIR"); !dir.isEmpty()) {
                    menu->screen()->grabWindow(0).save(
                        QDir(dir).filePath(QStringLiteral("drop-menu-%1.png").arg(QString::fromLatin1(QTest::currentDataTag()))));
                }
                // Every entry that is not a separator is recorded, so the order of the menu can be
                // checked later. The entry whose text equals choice is kept for triggering.
                QAction *chosen = nullptr;
                const QList<QAction *> actions = menu->actions();
                for (QAction *action : actions) {
                    if (!action->isSeparator()) {
                        entries << KLocalizedString::removeAcceleratorMarker(action->text());
                    }
                    if (KLocalizedString::removeAcceleratorMarker(action->text()) == choice) {
                        chosen = action;
                    }
                }
                // The menu is closed whichever entry matched. When none matched, nothing is
                // triggered.
                menu->close();
                if (chosen) {
                    chosen->trigger();
                }
            },
            m_window.get());
    }
    QVERIFY(dropOnWindow(m_window.get(), target->mapTo(m_window.get(), target->rect().center()), dropped));

    if (choice.isEmpty()) {
        QCOMPARE(openFiles(), QList<QUrl> {shownFile} + dropped);
        return;
    }
    // Whatever the choice, the menu has to list exactly these three entries, in this order.
    QTRY_COMPARE(entries, (QStringList {QStringLiteral("Open"), QStringLiteral("Compare With This"), QStringLiteral("Cancel")}));
    if (choice == QLatin1String("Open")) {
        // Open adds only the dropped file, after the one already shown.
        QTRY_COMPARE(openFiles(), (QList<QUrl> {shownFile, dropped.constFirst()}));
        QCOMPARE(m_documents->count(), 2);
    } else if (choice == QLatin1String("Compare With This")) {
        // A comparison takes a second tab of its own, and it becomes the current tab.
        QTRY_COMPARE(m_documents->count(), 2);
        QWidget *comparison = m_documents->currentWidget();
        QCOMPARE(comparison->metaObject()->className(), "ComparisonWidget");
        // The shown file is the baseline, the dropped one is compared with it.
        QTRY_VERIFY(m_documents->tabText(m_documents->currentIndex()).contains(QLatin1String("simple.massif")));
        const QString title = m_documents->tabText(m_documents->currentIndex());
        // In the comparison's title the baseline's name comes before the name of the dropped file.
        QVERIFY2(title.indexOf(QLatin1String("simple")) < title.indexOf(QLatin1String("stacks")), qPrintable(title));
        QCOMPARE(openFiles(), QList<QUrl> {shownFile});
    } else {
        // A short wait gives a queued open the chance to happen before the test checks that none
        // did.
        QTest::qWait(50);
        QCOMPARE(m_documents->count(), 1);
    }
}

QTEST_MAIN(DropTest)

#include "droptest.moc"
