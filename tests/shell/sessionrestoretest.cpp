/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// A desktop session saved with documents open brings them back, through the
// window's session properties as the session manager saves and restores them.

#include "comparisonwidget.h"
#include "documentwidget.h"
#include "filedata.h"
#include "graphviewerplugin.h"
#include "mainwindow.h"
#include "modal.h"
#include "snapshotitem.h"
#include "waits.h"

#include <KAboutData>
#include <KConfig>
#include <KConfigGroup>
#include <KConfigGui>
#include <KLocalizedString>

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QListWidget>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Massif;

namespace {

// The session manager's part, which the window's own class keeps protected.
class SessionWindow : public MainWindow
{
public:
    using KMainWindow::savePropertiesInternal;
};

// Builds a local-file URL under the fixtures directory the build defines; the same name always
// gives an equal URL, which is what the restore checks compare document files against.
QUrl fixtureUrl(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name);
}

// Finds the window's document tab widget by its object name, or null when the window has no child
// of that name.
QTabWidget *documentTabs(const QWidget *window)
{
    return window->findChild<QTabWidget *>(QStringLiteral("documents"));
}

// True only when the document exists and reports itself parsed within the default timeout of
// QTest::qWaitFor; a null document fails at once without waiting.
bool waitLoaded(DocumentWidget *document)
{
    return document && QTest::qWaitFor([document] {
               return document->isParsed();
           });
}

// Deletes every group of the session config, so each test starts from an empty session and a
// restore sees only what that test saved.
void clearSession()
{
    KConfig *session = KConfigGui::sessionConfig();
    const QStringList groups = session->groupList();
    for (const QString &group : groups) {
        session->deleteGroup(group);
    }
}

// Saves @p window's session, closes it and restores the session as the program does.
MainWindow *saveAndRestore(SessionWindow *window)
{
    // Saved as window number 1, matching the single window counted under "Number" that
    // kRestoreMainWindows reads back.
    window->savePropertiesInternal(KConfigGui::sessionConfig(), 1);
    // The count of windows, which KMainWindow's session manager writes.
    KConfigGroup(KConfigGui::sessionConfig(), QStringLiteral("Number")).writeEntry("NumberOfWindows", 1);
    // The saved window goes first, and its deferred deletions with it, so the only MainWindow
    // among the top-level widgets afterwards is the restored one.
    delete window;
    flushDeferredDeletes();
    kRestoreMainWindows<MainWindow>();
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *widget : windows) {
        if (auto *restored = qobject_cast<MainWindow *>(widget)) {
            // Closing must not delete the window, because m_restored is its owner from here on.
            restored->setAttribute(Qt::WA_DeleteOnClose, false);
            return restored;
        }
    }
    // Null when nothing was restored; both callers check for it.
    return nullptr;
}

// Class name of the widget shown in the document's QTabWidget child, or an empty string when there
// is none or nothing is current; comparing classes does not depend on the views keeping their
// indices.
QString viewClass(const DocumentWidget *document)
{
    const auto *views = document->findChild<QTabWidget *>();
    return views && views->currentWidget() ? QString::fromLatin1(views->currentWidget()->metaObject()->className()) : QString();
}

} // namespace

class SessionRestoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void restoresDocumentsViewsAndComparisons();
    void namesGoneFilesInOneMessage();

private:
    // Holds the restored window past a failed check, so cleanup still deletes it.
    std::unique_ptr<MainWindow> m_restored;
};

void SessionRestoreTest::initTestCase()
{
    // Test mode keeps the session and settings files apart from the user's own.
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("quillmap");
    KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
    KAboutData::setApplicationData(about);
    addGraphViewerPluginPaths();
    // What the session manager names when it saves a session.
    KConfigGui::setSessionConfig(QStringLiteral("quillmaptest"), QStringLiteral("restore"));
}

void SessionRestoreTest::init()
{
    clearSession();
}

void SessionRestoreTest::cleanup()
{
    // The window goes before the next init clears the session, and its deferred deletions are
    // flushed so no widget of one test lingers into the next.
    m_restored.reset();
    flushDeferredDeletes();
}

void SessionRestoreTest::restoresDocumentsViewsAndComparisons()
{
    auto *window = new SessionWindow;
    window->show();
    QTabWidget *tabs = documentTabs(window);

    // Opened in this order, stacks is tab 0 and simple tab 1, the positions checked after the
    // restore.
    window->openFile(fixtureUrl(QStringLiteral("stacks.massif")));
    window->openFile(fixtureUrl(QStringLiteral("simple.massif")));
    auto *simple = qobject_cast<DocumentWidget *>(tabs->widget(1));
    QVERIFY(waitLoaded(qobject_cast<DocumentWidget *>(tabs->widget(0))) && waitLoaded(simple));
    // Another view than the first, and another snapshot than the peak.
    auto *views = simple->findChild<QTabWidget *>();
    QVERIFY(views && views->count() > 1);
    // The last view, which differs from the default index 0 because there is more than one.
    views->setCurrentIndex(views->count() - 1);
    const QString shownView = viewClass(simple);
    const QList<SnapshotItem *> snapshots = simple->data()->snapshots();
    // Needs at least three snapshots in the fixture; the check below makes sure it is not the one
    // selected by default.
    const SnapshotItem *chosen = snapshots.at(2);
    QVERIFY(chosen != simple->selectedItem().second);
    const quint32 chosenNumber = chosen->number();
    simple->selectModelItem(ModelItem(nullptr, chosen));
    // The comparison becomes tab 3, with simple as baseline and stacks as current.
    window->compareFiles(fixtureUrl(QStringLiteral("simple.massif")), fixtureUrl(QStringLiteral("stacks.massif")));
    QCOMPARE(tabs->count(), 3);
    // Simple is made current so that the restored current index is distinguishable from both the
    // first and the last tab.
    tabs->setCurrentIndex(1);

    m_restored.reset(saveAndRestore(window));
    QVERIFY(m_restored);
    tabs = documentTabs(m_restored.get());
    QCOMPARE(tabs->count(), 3);
    QCOMPARE(tabs->currentIndex(), 1);
    auto *stacks = qobject_cast<DocumentWidget *>(tabs->widget(0));
    simple = qobject_cast<DocumentWidget *>(tabs->widget(1));
    QVERIFY(stacks && simple);
    QCOMPARE(stacks->file(), fixtureUrl(QStringLiteral("stacks.massif")));
    QCOMPARE(simple->file(), fixtureUrl(QStringLiteral("simple.massif")));
    QVERIFY(waitLoaded(stacks) && waitLoaded(simple));
    // Retried because the view may be chosen only after parsing has finished.
    QTRY_COMPARE(viewClass(simple), shownView);
    QVERIFY(simple->selectedItem().second);
    QCOMPARE(simple->selectedItem().second->number(), chosenNumber);
    // The one not shown keeps its first view and its peak.
    QCOMPARE(stacks->findChild<QTabWidget *>()->currentIndex(), 0);
    // A document left alone selects its peak tree if it has one, else its peak.
    QCOMPARE(stacks->selectedItem().second, stacks->data()->peakTree() ? stacks->data()->peakTree() : stacks->data()->peak());

    const auto *comparison = qobject_cast<ComparisonWidget *>(tabs->widget(2));
    QVERIFY(comparison);
    QCOMPARE(comparison->baseline().file, fixtureUrl(QStringLiteral("simple.massif")));
    QCOMPARE(comparison->current().file, fixtureUrl(QStringLiteral("stacks.massif")));
}

void SessionRestoreTest::namesGoneFilesInOneMessage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QStringList names {QStringLiteral("first.massif"), QStringLiteral("second.massif"), QStringLiteral("kept.massif")};
    for (const QString &name : names) {
        QVERIFY(QFile::copy(fixtureUrl(QStringLiteral("simple.massif")).toLocalFile(), dir.filePath(name)));
    }

    auto *window = new SessionWindow;
    window->show();
    for (const QString &name : names) {
        window->openFile(QUrl::fromLocalFile(dir.filePath(name)));
    }
    // A comparison of a gone file is not brought back either, nor named twice.
    window->compareFiles(QUrl::fromLocalFile(dir.filePath(names.at(0))), QUrl::fromLocalFile(dir.filePath(names.at(2))));
    // Only kept.massif is left, yet the comparison needs first.massif too.
    QVERIFY(QFile::remove(dir.filePath(names.at(0))));
    QVERIFY(QFile::remove(dir.filePath(names.at(1))));

    int messages = 0;
    QStringList named;
    QObject watch;
    // The handler counts each dialog, collects the entries of its list, rejects it, and returns
    // false for every window it sees.
    handleNextWindowUntil(&watch, [&messages, &named](QWidget *shown) {
        auto *dialog = qobject_cast<QDialog *>(shown);
        if (!dialog) {
            return false;
        }
        ++messages;
        if (const auto *list = dialog->findChild<QListWidget *>()) {
            for (int i = 0; i < list->count(); ++i) {
                named << list->item(i)->text();
            }
        }
        dialog->reject();
        return false;
    });
    m_restored.reset(saveAndRestore(window));
    QVERIFY(m_restored);
    // One message, naming both gone files in the order their tabs had.
    QTRY_COMPARE(messages, 1);
    QCOMPARE(named, (QStringList {dir.filePath(names.at(0)), dir.filePath(names.at(1))}));
    QTabWidget *tabs = documentTabs(m_restored.get());
    // Neither gone document nor the comparison comes back.
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(qobject_cast<DocumentWidget *>(tabs->widget(0))->file(), QUrl::fromLocalFile(dir.filePath(names.at(2))));
    // No second message follows.
    QTest::qWait(100);
    QCOMPARE(messages, 1);
}

QTEST_MAIN(SessionRestoreTest)

#include "sessionrestoretest.moc"
