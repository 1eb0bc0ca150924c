/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "documentwidget.h"
#include "documenttabinterface.h"
#include "documenttabs.h"
#include "filedata.h"
#include "graphviewerplugin.h"
#include "snapshotitem.h"
#include "treeleafitem.h"
#include "waits.h"

#include <KAboutData>
#include <KLocalizedString>
#include <KMessageWidget>
#include <KXMLGUIFactory>
#include <KXmlGuiWindow>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// The string-literal fixtures directory is joined to a relative name, e.g.
// "xtree/memcheck-full.ms".
QUrl fixtureUrl(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name);
}

// Set for the second run of this test, from where no graph viewer part is found.
bool withGraphViewer()
{
    // Unset or empty means the viewer is expected. Any other value marks the run without it.
    return qEnvironmentVariableIsEmpty("QUILLMAP_TEST_WITHOUT_GRAPH_VIEWER");
}

/// A window whose GUI factory the documents merge into.
struct Shell : public KXmlGuiWindow
{
    // Create builds the window's GUI from quillmapui.rc, which gives the shell the guiFactory that
    // the tests merge documents into.
    Shell()
    {
        setupGUI(Create, QStringLiteral("quillmapui.rc"));
    }
};

} // namespace

class DocumentWidgetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain(QByteArrayLiteral("quillmap"));
        // The XML GUI files are found under the program's component name.
        KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
        KAboutData::setApplicationData(about);
        Massif::addGraphViewerPluginPaths();
        // Run from a copy outside the build tree, the program has no viewer of its own.
        QCOMPARE(Massif::graphViewerFactory() != nullptr, withGraphViewer());
        // The missing-file tests build their paths under this directory, so it must exist.
        QVERIFY(m_dir.isValid());
    }

    // Each expected entry is "ClassName TabText IconName". "CallGraphTab" alone is a placeholder
    // resolved at run time. An empty openingRoot skips the check of which tree the document opens
    // on.
    void tabsInOrder_data()
    {
        QTest::addColumn<QString>("file");
        // "CallGraphTab" stands for the call graph wherever its viewer is found.
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("openingRoot");
        const QString flameGraph = QStringLiteral("FlameGraphTab Flame Graph office-chart-bar-stacked");
        QTest::newRow("massif run") << QStringLiteral("simple.massif")
                                    << QStringList {QStringLiteral("SummaryTab Summary documentinfo"),
                                                    QStringLiteral("ChartTab Memory Chart office-chart-area-stacked"),
                                                    QStringLiteral("CallGraphTab"),
                                                    flameGraph,
                                                    QStringLiteral("AllocatorsTab Allocators view-list-text")}
                                    << QString();
        // No time, no peak: the events stand in the chart's place and the
        // document opens on the bytes held now, whichever tree comes first.
        QTest::newRow("xtree") << QStringLiteral("xtree/memcheck-full.ms")
                               << QStringList {QStringLiteral("XtreeEventsTab Events office-chart-bar"),
                                               QStringLiteral("CallGraphTab"),
                                               flameGraph,
                                               QStringLiteral("XtreeSitesTab Allocators view-list-text")}
                               << QStringLiteral("curB");
        // Callgrind's form has functions, not stacks: a graph of its calls, no tree.
        QTest::newRow("xtree, callgrind form") << QStringLiteral("xtree/memcheck-full.kcg")
                                               << QStringList {QStringLiteral("XtreeEventsTab Events office-chart-bar"),
                                                               QStringLiteral("CallGraphTab"),
                                                               QStringLiteral("XtreeFunctionsTab Functions view-list-text")}
                                               << QString();
    }

    // Each tab's description is built from its widget's meta-object class name, its text and its
    // icon name. It is compared with the expected list after the call-graph placeholder is
    // settled.
    void tabsInOrder()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        QFETCH(QString, openingRoot);
        Shell shell;
        DocumentWidget doc(fixtureUrl(file), {}, documentTabFactories(), &shell, &shell);
        QSignalSpy finished(&doc, &DocumentWidget::loadingFinished);
        // loadingFinished is awaited for up to 20 seconds.
        QVERIFY(finished.wait(20000));
        QVERIFY(doc.isParsed());
        QVERIFY(doc.data());

        auto *tabs = doc.findChild<QTabWidget *>();
        QVERIFY(tabs);
        QStringList shown;
        for (int i = 0; i < tabs->count(); ++i) {
            shown << QStringLiteral("%1 %2 %3").arg(QLatin1String(tabs->widget(i)->metaObject()->className()), tabs->tabText(i), tabs->tabIcon(i).name());
        }
        const qsizetype callGraph = expected.indexOf(QStringLiteral("CallGraphTab"));
        if (callGraph >= 0 && withGraphViewer()) {
            // The viewer's own icon, or the theme's graph where it has none.
            const QString icon =
                QIcon::hasThemeIcon(QStringLiteral("kgraphviewer")) ? QStringLiteral("kgraphviewer") : QStringLiteral("distribute-graph-directed");
            // For example, "CallGraphTab Callgraph kgraphviewer" where the theme has that icon.
            expected[callGraph] = QStringLiteral("CallGraphTab Callgraph ") + icon;
        } else if (callGraph >= 0) {
            // Without a viewer the entry goes and later tabs move up, e.g. the massif run expects
            // four tabs.
            expected.removeAt(callGraph);
        }
        QCOMPARE(shown, expected);
        QCOMPARE(tabs->currentIndex(), 0);
        // The tab bar sits below the pages.
        QCOMPARE(tabs->tabPosition(), QTabWidget::South);
        if (!openingRoot.isEmpty()) {
            const Massif::SnapshotItem *opening = doc.selectedItem().second;
            QVERIFY(opening && opening->heapTree());
            // For "curB", the root label must begin with "curB : ".
            QVERIFY2(opening->heapTree()->label().startsWith(QByteArray(openingRoot.toUtf8() + " : ")), opening->heapTree()->label().constData());
        }
    }

    // A zero-interval timer fires about once per event-loop turn. It counts the turns in which
    // some tabs exist but loading has not finished. A hook on the stack records the tab count each
    // time the tab page becomes current.
    void viewsBuiltInTurnsShownTogether()
    {
        // Building the views of a large file takes a while: the event loop runs
        // between the views built, and the page with the tabs shows them all at once.
        Shell shell;
        DocumentWidget doc(fixtureUrl(QStringLiteral("simple.massif")), {}, documentTabFactories(), &shell, &shell);
        auto *stack = doc.findChild<QStackedWidget *>();
        auto *tabs = doc.findChild<QTabWidget *>();
        QVERIFY(stack && tabs);
        QList<int> tabsWhenShown;
        // A count is recorded only when the tab page itself becomes the current page.
        connect(stack, &QStackedWidget::currentChanged, this, [&] {
            if (stack->currentWidget() == tabs) {
                tabsWhenShown << tabs->count();
            }
        });
        int turnsWhileBuilding = 0;
        bool built = false;
        connect(&doc, &DocumentWidget::loadingFinished, this, [&] {
            built = true;
        });
        QTimer turns;
        turns.setInterval(0);
        connect(&turns, &QTimer::timeout, this, [&] {
            // A turn counts only once at least one tab is built and before loadingFinished has
            // come.
            turnsWhileBuilding += tabs->count() > 0 && !built ? 1 : 0;
        });
        turns.start();
        QSignalSpy finished(&doc, &DocumentWidget::loadingFinished);
        QVERIFY(finished.wait(20000));
        // The tab page is shown exactly once, and at that moment every tab is already there.
        QCOMPARE(tabsWhenShown, QList<int> {int(tabs->count())});
        // At least three turns between the first tab and the finish show that building is spread
        // over the event loop.
        QVERIFY2(turnsWhileBuilding >= 3, qPrintable(QString::number(turnsWhileBuilding)));
        QCOMPARE(tabs->currentIndex(), 0);
    }

    // Every tab index below count is chosen either before the document is merged or while it is
    // merged: three tabs with a viewer, two without.
    void mergesOnlyTheCurrentTab_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("beforeMerge");
        const int count = withGraphViewer() ? 3 : 2;
        for (int tab = 0; tab < count; ++tab) {
            QTest::addRow("tab %d, chosen before merging", tab) << tab << true;
            QTest::addRow("tab %d, chosen while merged", tab) << tab << false;
        }
    }

    void mergesOnlyTheCurrentTab()
    {
        QFETCH(int, tab);
        QFETCH(bool, beforeMerge);
        Shell shell;
        KXMLGUIFactory *factory = shell.guiFactory();
        DocumentWidget doc(fixtureUrl(QStringLiteral("simple.massif")), {}, documentTabFactories(), &shell, &shell);
        QSignalSpy finished(&doc, &DocumentWidget::loadingFinished);
        QVERIFY(finished.wait(20000));
        auto *tabs = doc.findChild<QTabWidget *>();
        // Gives the indexes of tab widgets the factory holds as clients. The static_cast turns the
        // QWidget pointer into the tab interface, which then converts to the KXMLGUIClient pointer
        // the factory stores. With QWidget and KXMLGUIClient both as bases, that address differs
        // from the widget's.
        const auto merged = [factory, tabs] {
            QList<int> indexes;
            for (int i = 0; i < tabs->count(); ++i) {
                if (factory->clients().contains(static_cast<DocumentTabInterface *>(tabs->widget(i)))) {
                    indexes << i;
                }
            }
            return indexes;
        };
        // Nothing of the document is merged yet.
        QCOMPARE(merged(), QList<int>());

        if (beforeMerge) {
            // Not merged: the change waits for the merge.
            tabs->setCurrentIndex(tab);
            QCOMPARE(merged(), QList<int>());
            doc.mergeGuiClient(factory);
        } else {
            doc.mergeGuiClient(factory);
            // A merge brings in only the current tab, here the first.
            QCOMPARE(merged(), QList<int> {0});
            tabs->setCurrentIndex(tab);
        }
        QVERIFY(factory->clients().contains(&doc));
        // Either way, the chosen tab ends up as the only merged one.
        QCOMPARE(merged(), QList<int> {tab});

        // Back to the first tab while merged, then out altogether.
        tabs->setCurrentIndex(0);
        QCOMPARE(merged(), QList<int> {0});
        // Unmerging the document takes its current tab out with it.
        doc.unmergeGuiClient(factory);
        QVERIFY(!factory->clients().contains(&doc));
        QCOMPARE(merged(), QList<int>());
    }

    void replacementSwapsTheShownTabFirst_data()
    {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("clickHiddenTab");
        // The first two rows replace a massif run with another massif run. The third replaces it
        // with an xtree file.
        QTest::newRow("left alone") << QStringLiteral("grows.massif") << false;
        QTest::newRow("hidden tab clicked before its turn") << QStringLiteral("grows.massif") << true;
        // Other kinds of tab: all swapped at once.
        QTest::newRow("an xtree file in place of a run") << QStringLiteral("xtree/memcheck-full.ms") << false;
    }

    void replacementSwapsTheShownTabFirst()
    {
        // A live update swaps the shown tab at once and the hidden ones later:
        // none of the replaced tabs may ever show, and the user's tab stays.
        QFETCH(QString, replacement);
        QFETCH(bool, clickHiddenTab);
        Shell shell;
        // Made with new and handed to setCentralWidget, so the shell owns and deletes it.
        auto *doc = new DocumentWidget(fixtureUrl(QStringLiteral("simple.massif")), {}, documentTabFactories(), &shell, &shell);
        shell.setCentralWidget(doc);
        // Wide enough for every tab without scroll buttons.
        shell.resize(1400, 800);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        QSignalSpy finished(doc, &DocumentWidget::loadingFinished);
        QVERIFY(finished.wait(20000));
        doc->mergeGuiClient(shell.guiFactory());
        auto *tabs = doc->findChild<QTabWidget *>();
        const auto clickTab = [&](int index) {
            // The tab's centre is mapped from tab-bar to shell coordinates, so the click goes
            // through the window as a user's would.
            const QPoint at = tabs->tabBar()->mapTo(&shell, tabs->tabBar()->tabRect(index).center());
            QTest::mouseClick(shell.windowHandle(), Qt::LeftButton, {}, at);
        };
        // The user's choice of tab 2 is made before the replacement, so keeping it can be checked.
        clickTab(2);
        QCOMPARE(tabs->currentIndex(), 2);
        // A QPointer becomes null when its widget is deleted, which later shows that every old tab
        // is gone.
        QList<QPointer<QWidget>> old;
        for (int i = 0; i < tabs->count(); ++i) {
            old << tabs->widget(i);
        }
        const auto isOld = [&old](QWidget *tab) {
            return old.contains(QPointer<QWidget>(tab));
        };
        // Made after the click, so only tab changes during the replacement are counted.
        QSignalSpy tabChanges(tabs, &QTabWidget::currentChanged);

        QSignalSpy replaced(doc, &DocumentWidget::dataReplaced);
        doc->replaceData(fixtureUrl(replacement));
        // dataReplaced is awaited once the shown tab has been swapped. Hidden tabs may still be
        // old at this point.
        QVERIFY(replaced.wait(20000));
        QCOMPARE(tabs->currentIndex(), 2);
        QVERIFY(!isOld(tabs->currentWidget()));
        // The new widget at index 2 is already merged in place of the old one.
        QVERIFY(shell.guiFactory()->clients().contains(static_cast<DocumentTabInterface *>(tabs->currentWidget())));
        // Merged again meanwhile (another document was shown): only the current tab's actions come.
        doc->unmergeGuiClient(shell.guiFactory());
        doc->mergeGuiClient(shell.guiFactory());
        // findChildren also finds old hidden tabs still alive. Exactly one tab of all of them may
        // be merged.
        const QList<DocumentTabInterface *> allTabs = doc->findChildren<DocumentTabInterface *>();
        QCOMPARE(std::count_if(allTabs.cbegin(),
                               allTabs.cend(),
                               [&shell](DocumentTabInterface *tab) {
                                   return shell.guiFactory()->clients().contains(tab);
                               }),
                 1);
        // The program starts running meanwhile (as a recording's): the tabs still to come are told too.
        doc->setProgramRunning(true);
        int clicks = 0;
        if (clickHiddenTab) {
            // A click on the last tab before its turn must already show a new widget, never an old
            // one.
            clickTab(tabs->count() - 1);
            ++clicks;
            QCOMPARE(tabs->currentIndex(), tabs->count() - 1);
            QVERIFY(!isOld(tabs->currentWidget()));
        }
        // Polls until every hidden tab has been swapped.
        QTRY_VERIFY(!doc->isReplacing());
        QVERIFY(std::none_of(old.cbegin(), old.cend(), [](const QPointer<QWidget> &tab) {
            return !tab.isNull();
        }));
        // The xtree layout has one tab fewer than a massif run, with or without the viewer, e.g.
        // five against four.
        QCOMPARE(tabs->count(), old.size() - (replacement.startsWith(QLatin1String("xtree/")) ? 1 : 0));
        // No current-tab change happens beyond the user's own clicks, so the swaps never visibly
        // move the selection.
        QCOMPARE(tabChanges.size(), clicks);
        // The selection now points into the new data, not the replaced snapshots.
        QVERIFY(doc->data()->snapshots().contains(doc->selectedItem().second));
        if (!replacement.startsWith(QLatin1String("xtree/"))) {
            // For massif data, the first tab is the summary.
            const auto *summary = tabs->widget(0)->findChild<QTextBrowser *>();
            QVERIFY(summary);
            QVERIFY(summary->toPlainText().contains(QLatin1String("The program is still running")));
        }
        const QList<KXMLGUIClient *> merged = shell.guiFactory()->clients();
        // Exactly the current tab is merged; every other tab is out.
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(merged.contains(static_cast<DocumentTabInterface *>(tabs->widget(i))), i == tabs->currentIndex());
        }
    }

    void mergedWhileLoading()
    {
        Shell shell;
        KXMLGUIFactory *factory = shell.guiFactory();
        DocumentWidget doc(fixtureUrl(QStringLiteral("simple.massif")), {}, documentTabFactories(), &shell, &shell);
        QSignalSpy finished(&doc, &DocumentWidget::loadingFinished);
        // The parse result is still queued: only the document's own, empty client goes in.
        doc.mergeGuiClient(factory);
        // The event loop has not run since construction, so parsing cannot have finished.
        QVERIFY(!doc.isParsed());
        // The two clients are the shell itself and the document.
        QCOMPARE(factory->clients().size(), 2);
        QVERIFY(factory->clients().contains(&doc));

        QVERIFY(finished.wait(20000));
        auto *tabs = doc.findChild<QTabWidget *>();
        QVERIFY(factory->clients().contains(static_cast<DocumentTabInterface *>(tabs->widget(0))));
        // Loading ends by merging the first tab too.
        QCOMPARE(factory->clients().size(), 3);
    }

    // longestKept is the most plain characters kept of the text after the first "<br>". That is
    // 1000 for long lines, or 6 for "n1: 42", which stays whole.
    void errorPageWrapsAndCuts_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("longestKept");
        QTest::newRow("unbroken line") << QStringLiteral("Parse error in line 1:<br>") + QString(20000, QLatin1Char('x')) << 1000;
        // 3000 "&lt;&amp;" pairs give 6000 plain characters, so the cut falls among entities.
        QTest::newRow("entities") << QStringLiteral("Parse error in line 3:<br>") + QStringLiteral("&lt;&amp;").repeated(3000) << 1000;
        QTest::newRow("words") << QStringLiteral("Parse error in line 2:<br>") + QStringLiteral("word ").repeated(4000) << 1000;
        QTest::newRow("short line") << QStringLiteral("Parse error in line 9:<br>n1: 42") << 6;
    }

    void errorPageWrapsAndCuts()
    {
        QFETCH(QString, error);
        QFETCH(int, longestKept);
        KXMLGUIClient guiParent;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        // The file does not exist, so loading fails and an error message appears first.
        auto *doc = new DocumentWidget(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing"))), {}, documentTabFactories(), &guiParent, &window);
        layout->addWidget(doc);
        const QRect available = window.screen()->availableGeometry();
        // The window starts at half the screen, so any growth caused by a long line would show.
        window.resize(available.width() / 2, available.height() / 2);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        KMessageWidget *message = nullptr;
        QTRY_VERIFY((message = doc->findChild<KMessageWidget *>()) && message->isVisible());

        // The file's own error is replaced by the one under test.
        QVERIFY(QMetaObject::invokeMethod(doc, "showError", Q_ARG(QString, QStringLiteral("Parser Failed")), Q_ARG(QString, error)));
        QVERIFY(waitUntilLaidOut(message));
        // A long unbroken line must not widen the window past the screen.
        QVERIFY2(window.width() <= available.width(), qPrintable(QString::number(window.width())));
        QVERIFY(message->geometry().right() <= doc->width());

        // Cut, but never inside an entity, and nothing of a short line goes.
        const QString shown = message->text().remove(QChar(0x200B));
        const QString line = shown.section(QLatin1String("<br>"), 1).section(QLatin1String("</p>"), 0, 0);
        QTextDocument text;
        text.setHtml(line);
        // The + 1 allows for the ellipsis added after a cut.
        QVERIFY(text.toPlainText().size() <= longestKept + 1);
        if (longestKept < 1000) {
            // A short line comes through unchanged.
            QCOMPARE(line, error.section(QLatin1String("<br>"), 1));
        } else {
            QVERIFY(line.endsWith(QChar(0x2026)));
        }
        // This matches an "&" and letters not closed by ";" or another letter, e.g. "&am" at the
        // end of a cut line.
        static const QRegularExpression brokenEntity(QStringLiteral("&[a-z]*(?![a-z;])"));
        QVERIFY(!line.contains(brokenEntity));
    }

    // The break points that let a long line wrap stay out of what is copied.
    void copiedErrorTextHasNoBreakPoints()
    {
        // As above, the missing file first puts an error message up.
        KXMLGUIClient guiParent;
        DocumentWidget doc(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing"))), {}, documentTabFactories(), &guiParent);
        doc.show();
        QVERIFY(QTest::qWaitForWindowExposed(&doc));
        KMessageWidget *message = nullptr;
        QTRY_VERIFY((message = doc.findChild<KMessageWidget *>()) && message->isVisible());
        // A 200-character word gives the message a reason to insert break points.
        const QString word = QString(200, QLatin1Char('x'));
        QVERIFY(QMetaObject::invokeMethod(&doc, "showError", Q_ARG(QString, QStringLiteral("Parser Failed")), Q_ARG(QString, QStringLiteral("line: ") + word)));

        QLabel *label = nullptr;
        const auto labels = message->findChildren<QLabel *>();
        for (QLabel *candidate : labels) {
            // The label carrying the error text is the one holding break points.
            if (candidate->text().contains(QChar(0x200B))) {
                label = candidate;
            }
        }
        QVERIFY(label);
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        label->setFocus();
        QTextDocument shown;
        shown.setHtml(label->text());
        // The selection counts visible characters, so its length comes from the rich label's plain
        // text.
        label->setSelection(0, int(shown.toPlainText().size()));
        // The break points are still in the selection, so they must be stripped on the way to the
        // clipboard.
        QVERIFY(label->selectedText().contains(QChar(0x200B)));
        QTest::keyClick(label, Qt::Key_C, Qt::ControlModifier);
        // The clipboard may update after the key press, so this polls.
        QTRY_VERIFY(clipboard->text().contains(word));
        QVERIFY(!clipboard->text().contains(QChar(0x200B)));

        // Text from elsewhere is left as it is.
        const QString foreign = QStringLiteral("a") + QChar(0x200B) + QStringLiteral("b");
        // Text put on the clipboard by other code keeps its zero-width space.
        clipboard->setText(foreign);
        QCOMPARE(clipboard->text(), foreign);
    }

    void errorPageKeepsEveryLine_data()
    {
        QTest::addColumn<int>("width");
        // 240 is narrower than the message's preferred width, and 1100 is wider.
        QTest::newRow("narrowed") << 240;
        QTest::newRow("widened") << 1100;
    }

    void errorPageKeepsEveryLine()
    {
        // Wrapped into more lines than at its preferred width, the message
        // grows taller instead of losing its last lines, and shrinks back.
        QFETCH(int, width);
        KXMLGUIClient guiParent;
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *doc = new DocumentWidget(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("missing"))), {}, documentTabFactories(), &guiParent, &window);
        layout->addWidget(doc);
        window.resize(600, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        KMessageWidget *message = nullptr;
        QTRY_VERIFY((message = doc->findChild<KMessageWidget *>()) && message->isVisible());
        QVERIFY(QMetaObject::invokeMethod(doc,
                                          "showError",
                                          Q_ARG(QString, QStringLiteral("Parser Failed")),
                                          Q_ARG(QString,
                                                QStringLiteral("Could not parse file <i>file:///tmp/some/folder/massif.out.12345</i>.<br>"
                                                               "Parse error in line 1:<br>not a massif file: line 1 is binary data"))));
        QVERIFY(waitUntilLaidOut(message));
        // Resized only after the first layout, so the message must follow a width change.
        window.resize(width, 500);
        // Polls until the height fits the wrapped text at the message's current width.
        QTRY_COMPARE(message->height(), message->heightForWidth(message->width()));
        // No line is pushed below the document's bottom edge.
        QVERIFY(message->geometry().bottom() <= doc->height());
    }

    void longUrlWhileLoading()
    {
        // A name as long as file systems allow, in a deep directory.
        QString path = m_dir.path();
        for (int i = 0; i < 8; ++i) {
            // Eight directories of 200 characters each give a path well over 1600 characters.
            path += QLatin1Char('/') + QString(200, QLatin1Char('d'));
        }
        KXMLGUIClient guiParent;
        DocumentWidget doc(QUrl::fromLocalFile(path + QStringLiteral("/massif.out.1")), {}, documentTabFactories(), &guiParent);
        // Asked before the event loop runs, while the loading page is shown.
        auto *loading = doc.findChild<QLabel *>();
        // Break points are removed before looking for the file name.
        QVERIFY(loading && loading->text().remove(QChar(0x200B)).contains(QLatin1String("massif.out.1")));
        const QSize available = doc.screen()->availableSize();
        // The long path must wrap, not widen the loading label past half the screen.
        QVERIFY2(loading->minimumSizeHint().width() <= available.width() / 2, qPrintable(QString::number(loading->minimumSizeHint().width())));
        QVERIFY(doc.minimumSizeHint().width() <= available.width());
    }

private:
    // Lives as long as the test object. Paths inside it are never created, so opening them fails.
    QTemporaryDir m_dir;
};

QTEST_MAIN(DocumentWidgetTest)

#include "documentwidgettest.moc"
