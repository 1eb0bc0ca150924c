/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// The summary tab in the real main window: its links select in every view.

#include "datatreemodel.h"
#include "documenttabinterface.h"
#include "documentwidget.h"
#include "filedata.h"
#include "growthanalysis.h"
#include "mainwindow.h"
#include "snapshotitem.h"
#include "treeleafitem.h"
#include "waits.h"

#include <KAboutData>
#include <KActionCollection>
#include <KLocalizedString>
#include <KSharedConfig>

#include <QCheckBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeView>

#include <algorithm>
#include <memory>

using namespace Massif;

namespace {

struct Anchor
{
    // The link target that clicking the anchor is expected to report.
    QString href;
    int position = 0; // the middle of its text in the document
};

/// The links of @p browser's page in their order, each after the heading it follows.
QList<std::pair<QString, Anchor>> anchors(const QTextBrowser *browser)
{
    // Links found before any heading are paired with an empty heading.
    QList<std::pair<QString, Anchor>> found;
    QString heading;
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        // Only heading blocks change the current heading, so every later link is tagged with the
        // nearest heading above it.
        if (block.blockFormat().headingLevel() > 0) {
            heading = block.text();
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isAnchor()) {
                // The middle of the fragment is stored so that a click there falls inside the
                // link's text and not at an edge it shares with other text.
                found.append({heading, {fragment.charFormat().anchorHref(), fragment.position() + fragment.length() / 2}});
            }
        }
    }
    return found;
}

} // namespace

// Opens profiles in a real MainWindow and checks that links on the summary tab move the selection
// in the document and the data tree. It also checks that the growth suspects follow the chart's
// zoomed range.
class SummaryLinksTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Test mode keeps the configuration that init wipes separate from the user's own.
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain("quillmap");
        // The application data names the component, and KSharedConfig uses that name for its
        // configuration files.
        KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
        KAboutData::setApplicationData(about);
    }

    void init()
    {
        // Every group of both the normal and the state configuration is deleted and synced before
        // each test. This stops state saved by the previous window, such as the last tab, from
        // changing what the new window opens on.
        for (const KSharedConfig::Ptr &config : {KSharedConfig::openConfig(), KSharedConfig::openStateConfig()}) {
            for (const QString &group : config->groupList()) {
                config->deleteGroup(group);
            }
            config->sync();
        }
        m_window = std::make_unique<MainWindow>();
        // The window is owned by m_window, so closing it must not also delete it.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->resize(1200, 900);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup()
    {
        m_window.reset();
        // Resetting the pointer destroys the window before the next init builds a new one; objects
        // whose deletion was deferred are then deleted too.
        flushDeferredDeletes();
    }

    void linksSelectEverywhere_data()
    {
        // Each row names a fixture and the summary heading whose first link is clicked.
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("heading");
        QTest::newRow("peak snapshot") << QStringLiteral("growth.massif") << QStringLiteral("Peak");
        QTest::newRow("held at the end") << QStringLiteral("grows.massif") << QStringLiteral("Held at the Last Snapshot");
        QTest::newRow("top site") << QStringLiteral("simple.massif") << QStringLiteral("Top Sites at the Peak");
        QTest::newRow("growth suspect") << QStringLiteral("growth.massif") << QStringLiteral("Growth Suspects");
    }

    void linksSelectEverywhere()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, heading);
        DocumentWidget *document = open(fixture);
        QVERIFY(document);
        auto *tabs = document->findChild<QTabWidget *>();
        // The summary comes first and is what a file opens on.
        QCOMPARE(KLocalizedString::removeAcceleratorMarker(tabs->tabText(0)), QStringLiteral("Summary"));
        QCOMPARE(tabs->currentIndex(), 0);
        auto *browser = tabs->currentWidget()->findChild<QTextBrowser *>(QStringLiteral("summaryView"));
        QVERIFY(browser);

        const FileData *data = document->data();
        const auto links = anchors(browser);
        // The first link after the heading is taken.
        const auto link = std::find_if(links.cbegin(), links.cend(), [&heading](const auto &entry) {
            return entry.first == heading;
        });
        QVERIFY2(link != links.cend(), qPrintable(browser->toPlainText()));
        // The expected selection is a pair of (tree node, snapshot). The heading decides which
        // pair it should be.
        ModelItem expected(nullptr, nullptr);
        if (heading == QLatin1String("Peak")) {
            // A snapshot link selects the snapshot alone, with no node.
            expected = {nullptr, data->peak()};
        } else if (heading == QLatin1String("Held at the Last Snapshot")) {
            expected = {nullptr, data->snapshots().constLast()};
        } else if (heading == QLatin1String("Top Sites at the Peak")) {
            // The top site is the child of the peak's heap tree with the largest cost, paired with
            // the peak tree's snapshot.
            const QList<TreeLeafItem *> sites = data->peakTree()->heapTree()->children();
            const auto largest = std::max_element(sites.cbegin(), sites.cend(), [](const TreeLeafItem *a, const TreeLeafItem *b) {
                return a->cost() < b->cost();
            });
            expected = {*largest, data->peakTree()};
        } else {
            const GrowthAnalysis *growth = data->growthAnalysis();
            QVERIFY(growth && !growth->suspects.isEmpty());
            // The suspect link selects the peak entry of the site that the first suspect refers
            // to.
            expected = growth->sites.at(growth->suspects.constFirst().site).peak;
        }
        // A file opens on its peak; the link has to move the selection to be seen.
        if (document->selectedItem() == expected) {
            // The first snapshot is selected instead, so the click has to change the selection.
            document->selectModelItem({nullptr, data->snapshots().constFirst()});
        }

        clickLink(browser, link->second);

        // The selection can change after the click returns, so the check polls.
        QTRY_COMPARE(document->selectedItem(), expected);
        auto *tree = m_window->findChild<QTreeView *>(QStringLiteral("dataTreeView"));
        // The data tree names a node without its snapshot.
        const auto treeItem = [tree] {
            return tree->currentIndex().data(DataTreeModel::ItemPairRole).value<ModelItem>();
        };
        if (expected.first) {
            QTRY_COMPARE(treeItem().first, expected.first);
        } else {
            // A snapshot row has no node, so the whole pair is compared.
            QTRY_COMPARE(treeItem(), expected);
        }
        // The click selects; it does not leave the summary for another page.
        QCOMPARE(tabs->currentIndex(), 0);
        // The page is still filled after the click, so the link did not replace it with an empty
        // document.
        QVERIFY(!browser->toPlainText().isEmpty());
    }

    // Uses a fixture with enough snapshots that zooming in twice changes which growth suspects
    // fall in range.
    void suspectsOfTheRangeShown()
    {
        DocumentWidget *document = open(QStringLiteral("growth-freq1.massif"));
        QVERIFY(document);
        auto *tabs = document->findChild<QTabWidget *>();
        QWidget *summary = tabs->widget(0);
        auto *browser = summary->findChild<QTextBrowser *>(QStringLiteral("summaryView"));
        auto *onlyRange = summary->findChild<QCheckBox *>(QStringLiteral("summaryRangeCheckBox"));
        QVERIFY(browser && onlyRange);
        // The whole run is shown: nothing to limit the suspects to.
        QVERIFY(!onlyRange->isEnabled());
        const QString wholeRun = browser->toPlainText();

        // Zoomed in on the chart, twice: a quarter of the run in the middle.
        tabs->setCurrentIndex(1);
        // Tab 1 is the chart, and its zoom actions are found in its own action collection.
        auto *chartTab = qobject_cast<DocumentTabInterface *>(tabs->currentWidget());
        QAction *zoomIn = chartTab->actionCollection()->action(QStringLiteral("view_zoom_in"));
        QVERIFY(zoomIn);
        zoomIn->trigger();
        zoomIn->trigger();
        tabs->setCurrentIndex(0);
        // Zooming makes the checkbox available, but the text stays that of the whole run until the
        // box is checked.
        QVERIFY(onlyRange->isEnabled());
        QCOMPARE(browser->toPlainText(), wholeRun);

        // The click lands 8 pixels in from the box's left edge, at half its height, and is sent
        // through the window. It therefore takes the same route as a user's click.
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, onlyRange->mapTo(m_window.get(), QPoint(8, onlyRange->height() / 2)));
        QTRY_VERIFY(onlyRange->isChecked());
        // With the range limit on, the suspects heading names the range it covers.
        QVERIFY2(browser->toPlainText().contains(QLatin1String("Growth Suspects from ")), qPrintable(browser->toPlainText()));
        QVERIFY(browser->toPlainText() != wholeRun);

        // Back to the whole run on the chart: the whole run's suspects again.
        tabs->setCurrentIndex(1);
        // Resetting the zoom shows the whole run again, which disables the checkbox and brings
        // back the whole run's text.
        chartTab->actionCollection()->action(QStringLiteral("view_zoom_reset"))->trigger();
        tabs->setCurrentIndex(0);
        QVERIFY(!onlyRange->isEnabled());
        QCOMPARE(browser->toPlainText(), wholeRun);
    }

private:
    // Opens a fixture and waits up to 20 seconds for it to be parsed. Returns null if no document
    // tab became current or parsing did not finish in time.
    DocumentWidget *open(const QString &fixture)
    {
        // QUILLMAP_FIXTURES_DIR is a string literal, so it joins with "/" at compile time.
        m_window->openFile(QUrl::fromLocalFile(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + fixture));
        auto *documents = m_window->findChild<QTabWidget *>(QStringLiteral("documents"));
        auto *document = qobject_cast<DocumentWidget *>(documents->currentWidget());
        if (!document ||
            !QTest::qWaitFor(
                [document] {
                    return document->isParsed();
                },
                20000)) {
            return nullptr;
        }
        return document;
    }

    /// Clicks the middle of the link's text where it is on screen, after scrolling it into view.
    void clickLink(QTextBrowser *browser, const Anchor &anchor)
    {
        // Putting the cursor in the link and calling ensureCursorVisible scrolls the page so the
        // link is on screen. cursorRect then gives its place in viewport coordinates.
        QTextCursor cursor(browser->document());
        cursor.setPosition(anchor.position);
        browser->setTextCursor(cursor);
        browser->ensureCursorVisible();
        const QRect rect = browser->cursorRect(cursor);
        const QPoint at(rect.center().x(), rect.center().y());
        // Checking that the point hits this link makes a misplaced click fail here and not later
        // as a wrong selection.
        QCOMPARE(browser->anchorAt(at), anchor.href);
        // The viewport point is mapped into the window's coordinates because the click is sent to
        // the window.
        QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, browser->viewport()->mapTo(m_window.get(), at));
    }

    // A new window is created in init for each test and destroyed in cleanup.
    std::unique_ptr<MainWindow> m_window;
};

QTEST_MAIN(SummaryLinksTest)

#include "summarylinkstest.moc"
