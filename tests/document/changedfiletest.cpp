/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// A file that another program rewrites while it is open.

#include "documentwidget.h"
#include "filedata.h"
#include "fixtures.h"
#include "settings.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KAboutData>
#include <KMessageWidget>
#include <KXMLGUIClient>

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace Massif;

class ChangedFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Test mode points QStandardPaths' writable locations at test directories, so nothing this
    // test writes there lands among the user's own files.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The document's GUI file is found under the program's component name.
        KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
        KAboutData::setApplicationData(about);
    }
    void rewritten_data();
    void rewritten();
    void xtreeKeepsTheEvent();
};

// Four rows cross two choices: whether the document reloads without asking, and whether the new
// content is written into the same file or arrives as a different file renamed onto the watched
// path.
void ChangedFileTest::rewritten_data()
{
    QTest::addColumn<bool>("reloadsByItself");
    QTest::addColumn<bool>("byRename");

    QTest::newRow("asks, written in place") << false << false;
    QTest::newRow("asks, renamed over") << false << true;
    QTest::newRow("reloads, written in place") << true << false;
    QTest::newRow("reloads, renamed over") << true << true;
}

// The counts tell the two fixtures apart: simple.massif has 54 snapshots and grows.massif has 66.
// A document that still reports 54 has not reloaded.
void ChangedFileTest::rewritten()
{
    QFETCH(bool, reloadsByItself);
    QFETCH(bool, byRename);

    // Set before the document is built, so the whole run follows the row's choice.
    Settings::setReloadChangedFiles(reloadsByItself);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("massif.out.1"));
    QVERIFY(QFile::copy(fixturePath(QStringLiteral("simple.massif")), path));
    KXMLGUIClient gui;
    DocumentWidget document(QUrl::fromLocalFile(path), {}, {}, &gui);
    document.show();
    QVERIFY(QTest::qWaitForWindowExposed(&document));
    // Loading finishes later than construction, so this polls until parsing is done. QTRY's
    // default limit is five seconds.
    QTRY_VERIFY(document.isParsed());
    QCOMPARE(document.data()->snapshots().size(), 54);

    // Another run of the tool writes the file again.
    QTest::qWait(50);
    // A new file is written under another name, the watched one is removed, and the new one is
    // renamed onto its path. The path then names a different file from the one first opened.
    if (byRename) {
        const QString written = folder.filePath(QStringLiteral("written"));
        QVERIFY(QFile::copy(fixturePath(QStringLiteral("grows.massif")), written));
        // QFile::rename does not replace an existing file, so the old one must go first.
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(written, path));
    } else {
        // Truncate empties the same file before the new bytes go in, so only its contents change.
        // QFile closes and flushes when it leaves scope.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QFile grows(fixturePath(QStringLiteral("grows.massif")));
        QVERIFY(grows.open(QIODevice::ReadOnly));
        file.write(grows.readAll());
    }

    // Looked up on each call because the message may not exist yet. findChild returns null until
    // it does.
    const auto changedMessage = [&document] {
        return document.findChild<KMessageWidget *>(QStringLiteral("fileChanged"));
    };
    if (!reloadsByItself) {
        // Asked first: the data stays until the user reloads.
        QTRY_VERIFY(changedMessage() && changedMessage()->isVisible() && !changedMessage()->isShowAnimationRunning());
        // Nothing is reloaded while the question is open.
        QCOMPARE(document.data()->snapshots().size(), 54);
        QToolButton *reload = nullptr;
        const auto buttons = changedMessage()->findChildren<QToolButton *>();
        for (QToolButton *button : buttons) {
            // Mnemonic ampersands are removed before comparing, so "&Reload" matches.
            if (button->text().remove(QLatin1Char('&')) == QLatin1String("Reload")) {
                reload = button;
            }
        }
        QVERIFY(reload);
        // The click goes through the window at the button's centre, mapped into document
        // coordinates, rather than calling click().
        QTest::mouseClick(document.windowHandle(), Qt::LeftButton, {}, reload->mapTo(&document, reload->rect().center()));
    }
    // Reloading is asynchronous, so the new count is polled.
    QTRY_COMPARE(document.data()->snapshots().size(), 66);
    QCOMPARE(document.file(), QUrl::fromLocalFile(path));
    if (reloadsByItself) {
        // When reloading needs no answer, no message is ever created.
        QVERIFY(!changedMessage());
    }

    // Watched still, after a rename too.
    QVERIFY(QFile::remove(path));
    // A second new file at the same path checks that the watch survived the first change.
    QVERIFY(QFile::copy(fixturePath(QStringLiteral("simple.massif")), path));
    if (!reloadsByItself) {
        QTRY_VERIFY(changedMessage()->isVisible());
    } else {
        // Back to simple.massif's 54 snapshots.
        QTRY_COMPARE(document.data()->snapshots().size(), 54);
    }
}

void ChangedFileTest::xtreeKeepsTheEvent()
{
    // All of an xtree file's trees have one time: the event chosen is found
    // again by its root, not by the time that every tree shares.
    Settings::setReloadChangedFiles(true);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("xtmemory.ms"));
    QVERIFY(QFile::copy(fixturePath(QStringLiteral("xtree/memcheck-full.ms")), path));
    KXMLGUIClient gui;
    DocumentWidget document(QUrl::fromLocalFile(path), {}, {}, &gui);
    document.show();
    QVERIFY(QTest::qWaitForWindowExposed(&document));
    QTRY_VERIFY(document.isParsed());
    // Only the snapshot half of the selection is given; the other half is null.
    document.selectModelItem({nullptr, document.data()->snapshots().at(3)});
    // The spy is made before the file changes so the signal cannot be missed.
    QSignalSpy replaced(&document, &DocumentWidget::dataReplaced);

    QTest::qWait(50);
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::copy(fixturePath(QStringLiteral("xtree/helgrind-full.ms")), path));
    // Reloading is on, so no message needs answering. The replacement is awaited for up to 20
    // seconds.
    QVERIFY(replaced.wait(20000));
    const Massif::SnapshotItem *selected = document.selectedItem().second;
    QVERIFY(selected && selected->heapTree());
    // On failure, the label actually selected is printed.
    QVERIFY2(selected->heapTree()->label().startsWith("totBk : "), selected->heapTree()->label().constData());
}

QTEST_MAIN(ChangedFileTest)

#include "changedfiletest.moc"
