/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "flamegraphtab.h"
#include "colorcontrast.h"
#include "datatreemodel.h"
#include "filedata.h"
#include "fixtures.h"
#include "flamegraphpainter.h"
#include "flamegraphview.h"
#include "formatting.h"
#include "modal.h"
#include "parser.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KActionCollection>
#include <KConfigGroup>
#include <KLocalizedString>
#include <KSharedConfig>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <memory>

using Massif::ModelItem;

namespace {

QString plainText(const QString &html)
{
    QTextDocument document;
    // Rendering through a rich text document drops the tags and turns the tooltip's line breaks
    // into newlines, which the share checks below rely on.
    document.setHtml(html);
    return document.toPlainText();
}

// Shows a FlameGraphTab at a fixed size, so that frame rectangles have real geometry.
struct ShownTab
{
    // guiParent is declared before tab, so it is built first and destroyed after it; view comes
    // after tab, so tab->view() already exists when it is read.
    explicit ShownTab(Massif::FileData *data) : tab(new FlameGraphTab(data, &guiParent, nullptr)), view(tab->view())
    {
        tab->resize(900, 500);
        tab->show();
        // Without exposure the view may not have laid out yet; that case only warns, and the
        // checks that follow decide the outcome.
        if (!QTest::qWaitForWindowExposed(tab.get())) {
            qWarning() << "the tab was not exposed";
        }
    }

    QPoint centerOf(int frame) const
    {
        // A point in viewport coordinates, as the clicks sent to viewport() expect.
        return view->frameRect(frame).center();
    }

    KXMLGUIClient guiParent;
    std::unique_ptr<FlameGraphTab> tab;
    FlameGraphView *view;
};

// Searches a heap tree depth-first and returns the first node whose label carries the function.
const Massif::TreeLeafItem *findNode(const Massif::TreeLeafItem *node, const QByteArray &function)
{
    // A snapshot without a heap tree gives a null root.
    if (!node) {
        return nullptr;
    }
    // Matching " name (" finds "0x..: my_pool_alloc (file)" without also matching
    // my_pool_alloc_aligned.
    if (node->label().contains(QByteArray(" " + function + " ("))) {
        return node;
    }
    const auto children = node->children();
    for (const Massif::TreeLeafItem *child : children) {
        if (const Massif::TreeLeafItem *found = findNode(child, function)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

class FlameGraphTabTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The same reset as in the layout test: test paths, a fixed application name and domain for
    // config and translations, and no stored Settings.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain(QByteArrayLiteral("quillmap"));
        QCoreApplication::setApplicationName(QStringLiteral("quillmap"));
        KSharedConfig::openConfig()->group(QStringLiteral("Settings")).deleteGroup();
    }

    void opensOnPeakAndFollowsSelection_data()
    {
        QTest::addColumn<int>("snapshotNumber");
        QTest::addColumn<QByteArray>("function");
        // No function: a snapshot is selected on its own, which should select the root frame.
        QTest::newRow("snapshot alone") << 20 << QByteArray();
        QTest::newRow("node of the peak") << 41 << QByteArrayLiteral("xmalloc");
        // A node from snapshot 51 rather than the peak; the tab has to switch snapshots to show
        // it.
        QTest::newRow("node of another snapshot") << 51 << QByteArrayLiteral("xmalloc");
    }

    void opensOnPeakAndFollowsSelection()
    {
        QFETCH(int, snapshotNumber);
        QFETCH(QByteArray, function);
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        QVERIFY(data);
        ShownTab shown(data.get());
        QCOMPARE(shown.view->layout().snapshot(), data->peak());
        // 81184 bytes / 1024 = 79.28, shown as 79.3 KiB.
        QCOMPARE(shown.tab->findChild<QLabel *>()->text(), QStringLiteral("Snapshot #41: 79.3 KiB (peak)"));

        const Massif::SnapshotItem *snapshot = data->snapshots().at(snapshotNumber);
        const Massif::TreeLeafItem *node = function.isEmpty() ? nullptr : findNode(snapshot->heapTree(), function);
        QVERIFY(function.isEmpty() || node);
        // The data tree sends nodes without their snapshot.
        QSignalSpy selected(shown.tab.get(), &DocumentTabInterface::modelItemSelected);
        // The item carries either a node with no snapshot, or a snapshot with no node.
        shown.tab->selectModelItem(ModelItem(node, node ? nullptr : snapshot));
        // A selection that comes from outside is never sent back.
        QCOMPARE(selected.count(), 0);
        // The tab finds the snapshot that owns the node and lays it out.
        QCOMPARE(shown.view->layout().snapshot(), snapshot);
        const int frame = shown.view->selectedFrame();
        QVERIFY(frame >= 0);
        // Selecting a snapshot alone selects the root frame.
        QCOMPARE(frame, node ? shown.view->layout().frameOfNode(node) : 0);
        // The selected frame is on screen, since there is no zoom that would hide it.
        QVERIFY(!shown.view->frameRect(frame).isEmpty());
    }

    void hiddenTabLaysOutWhenShown()
    {
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        KXMLGUIClient guiParent;
        FlameGraphTab tab(data.get(), &guiParent, nullptr);
        tab.selectModelItem(ModelItem(nullptr, data->snapshots().at(30)));
        // While hidden, the tab lays nothing out.
        QCOMPARE(tab.view()->layout().frameCount(), 0);
        tab.show();
        // Showing the tab lays out the snapshot chosen while it was hidden.
        QCOMPARE(tab.view()->layout().snapshot(), data->snapshots().at(30));
    }

    // Wired like the main window: what the tab selects comes back to it and
    // selects the row of a data tree; the tree's choice goes to the tab.
    void selectionBothWaysWithoutEcho_data()
    {
        QTest::addColumn<QByteArray>("function");
        QTest::newRow("site") << QByteArrayLiteral("my_pool_alloc");
        // A caller deeper than the site, to check that frames above depth 1 map back to tree rows.
        QTest::newRow("deep caller") << QByteArrayLiteral("cache_pages");
    }

    void selectionBothWaysWithoutEcho()
    {
        QFETCH(QByteArray, function);
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        ShownTab shown(data.get());
        Massif::DataTreeModel tree;
        tree.setFileData(data.get());

        // The handler sends every emitted item straight back to selectModelItem; a second emission
        // from one click would mean an echo.
        int echoes = 0;
        QModelIndex treeRow;
        connect(shown.tab.get(), &DocumentTabInterface::modelItemSelected, this, [&](const ModelItem &item) {
            ++echoes;
            treeRow = tree.modelItemIndex(item);
            shown.tab->selectModelItem(item);
        });

        const Massif::TreeLeafItem *node = findNode(data->peak()->heapTree(), function);
        const int frame = shown.view->layout().frameOfNode(node);
        QVERIFY(frame > 0);
        // Clicking a frame emits its node once; the tree turns that node into a row.
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, {}, shown.centerOf(frame));
        QCOMPARE(echoes, 1);
        QVERIFY(treeRow.isValid());
        // The tree row holds the same node pointer as the clicked frame.
        QCOMPARE(treeRow.data(Massif::DataTreeModel::NodeRole).value<const Massif::TreeLeafItem *>(), node);
        QCOMPARE(shown.view->selectedFrame(), frame);

        // From the tree: highlighted, nothing sent back.
        const Massif::TreeLeafItem *other = findNode(data->peak()->heapTree(), "big_direct");
        // The item goes through the tree's index and back, so it has the form the tree produces.
        shown.tab->selectModelItem(tree.modelItemAt(tree.modelItemIndex(ModelItem(other, nullptr))));
        QCOMPARE(echoes, 1);
        QCOMPARE(shown.view->selectedFrame(), shown.view->layout().frameOfNode(other));

        // The root frame selects the snapshot.
        QTest::mouseClick(shown.view->viewport(), Qt::LeftButton, {}, shown.centerOf(0));
        // A click on the root emits again, and the item maps to the snapshot's own row.
        QCOMPARE(echoes, 2);
        QCOMPARE(treeRow, tree.snapshotIndex(data->peak()));
    }

    void toolTipExtendsTheTreeTooltip()
    {
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        ShownTab shown(data.get());
        Massif::DataTreeModel tree;
        tree.setFileData(data.get());
        const Massif::TreeLeafItem *node = findNode(data->peak()->heapTree(), "read_names");
        const int frame = shown.view->layout().frameOfNode(node);
        const QString treeText = plainText(tree.modelItemIndex(ModelItem(node, nullptr)).data(Qt::ToolTipRole).toString());
        const QString text = plainText(shown.view->layout().toolTip(frame));
        // Compared after trimming, since the tree text may end in whitespace.
        QVERIFY2(text.startsWith(treeText.trimmed()), qPrintable(text));
        // 9000 of 81184, and of xmalloc's 12144.
        QVERIFY2(text.contains(QStringLiteral("share of snapshot:\n11.08%")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("share of parent:\n74.11%")), qPrintable(text));
    }

    void zoomAndBack()
    {
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        ShownTab shown(data.get());
        // Enabled only while the view is zoomed.
        QAction *reset = shown.tab->actionCollection()->action(QStringLiteral("flamegraph_reset_zoom"));
        QVERIFY(reset);
        QVERIFY(!reset->shortcut().isEmpty());
        QVERIFY(!reset->isEnabled());

        const auto &layout = shown.view->layout();
        const int site = layout.frameOfNode(findNode(data->peak()->heapTree(), "my_pool_alloc"));
        const int caller = layout.frameOfNode(findNode(data->peak()->heapTree(), "my_pool_alloc_aligned"));
        // A double click zooms onto the frame.
        QTest::mouseDClick(shown.view->viewport(), Qt::LeftButton, {}, shown.centerOf(site));
        QCOMPARE(shown.view->zoomFrame(), site);
        QVERIFY(reset->isEnabled());
        // The zoomed frame spans the whole viewport.
        QCOMPARE(shown.view->frameRect(site).width(), shown.view->viewport()->width());
        // Caller is my_pool_alloc_aligned, a child of site, so this zooms one level deeper.
        QTest::mouseDClick(shown.view->viewport(), Qt::LeftButton, {}, shown.centerOf(caller));
        QCOMPARE(shown.view->zoomFrame(), caller);
        // Siblings of the zoomed frame are gone; its ancestors span the width.
        QVERIFY(shown.view->frameRect(layout.frameOfNode(findNode(data->peak()->heapTree(), "build_index"))).isEmpty());
        // A point 300 pixels right of the root's centre still hits the root, which spans the
        // width.
        QCOMPARE(shown.view->frameAt(shown.centerOf(0) + QPoint(300, 0)), 0);

        shown.view->setFocus();
        // Backspace steps out one level, to the zoomed frame's parent.
        QTest::keyClick(shown.view, Qt::Key_Backspace);
        QCOMPARE(shown.view->zoomFrame(), site);
        QTest::mouseDClick(shown.view->viewport(), Qt::LeftButton, {}, shown.centerOf(caller));
        // Reset goes straight back to the root and disables itself.
        reset->trigger();
        QCOMPARE(shown.view->zoomFrame(), 0);
        QVERIFY(!reset->isEnabled());

        // A selection outside the zoom zooms out to show it.
        shown.view->zoomTo(caller);
        shown.tab->selectModelItem(ModelItem(findNode(data->peak()->heapTree(), "big_direct"), nullptr));
        // Big_direct is a top-level site, so only the root can show it along with its ancestors.
        QCOMPARE(shown.view->zoomFrame(), 0);
    }

    void wheelZoomsWithControl()
    {
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        ShownTab shown(data.get());
        const auto &layout = shown.view->layout();
        const int site = layout.frameOfNode(findNode(data->peak()->heapTree(), "my_pool_alloc"));
        const int deep = layout.frameOfNode(findNode(data->peak()->heapTree(), "cache_pages"));
        const QPoint pos = shown.centerOf(deep);
        // Sends a vertical wheel event at the centre of cache_pages, which decides the direction
        // of the zoom.
        auto wheel = [&](int delta, Qt::KeyboardModifiers modifiers) {
            QWheelEvent event(pos, shown.view->viewport()->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            QApplication::sendEvent(shown.view->viewport(), &event);
        };
        wheel(120, Qt::NoModifier);
        // Without Control, the wheel does not zoom.
        QCOMPARE(shown.view->zoomFrame(), 0);
        // One level at a time towards the frame under the pointer.
        wheel(120, Qt::ControlModifier);
        QCOMPARE(shown.view->zoomFrame(), site);
        wheel(120, Qt::ControlModifier);
        // The second step zooms to the next frame on the path to cache_pages, a child of site.
        QCOMPARE(layout.frame(shown.view->zoomFrame()).parent, site);
        // A negative delta steps back out one level at a time.
        wheel(-120, Qt::ControlModifier);
        QCOMPARE(shown.view->zoomFrame(), site);
        wheel(-120, Qt::ControlModifier);
        QCOMPARE(shown.view->zoomFrame(), 0);
    }

    void textFollowsShortenTemplates()
    {
        auto data = loadFixture(QStringLiteral("templates.massif"));
        ShownTab shown(data.get());
        const auto &layout = shown.view->layout();
        int templated = -1;
        // The first frame whose function has a "Grid<" template.
        for (int i = 1; i < layout.frameCount() && templated < 0; ++i) {
            if (layout.function(i).contains("Grid<")) {
                templated = i;
            }
        }
        QVERIFY(templated > 0);
        QVERIFY(shown.view->graphPainter().frameText(templated).contains(QLatin1String("Grid<std::pair<int, long>, 16>::fill<int>")));
        // settingsChanged makes the tab pick up the new formatting options.
        Massif::setFormattingOptions({1, true});
        shown.tab->settingsChanged();
        const QString text = shown.view->graphPainter().frameText(templated);
        // Defaults are restored before the check, because a failed QVERIFY returns early and would
        // leave the options set for later tests.
        Massif::setFormattingOptions({});
        QVERIFY2(text.contains(QLatin1String("Grid<>::fill<>")), qPrintable(text));
    }

    void keyboardNavigation_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("function");
        QTest::newRow("up onto the largest site") << QList<int> {Qt::Key_Up, Qt::Key_Up} << QStringLiteral("my_pool_alloc");
        QTest::newRow("right to the next site") << QList<int> {Qt::Key_Up, Qt::Key_Up, Qt::Key_Right} << QStringLiteral("big_direct");
        // Down returns to the frame that Up left, big_direct.
        QTest::newRow("up and down again") << QList<int> {Qt::Key_Up, Qt::Key_Up, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down} << QStringLiteral("big_direct");
    }

    void keyboardNavigation()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, function);
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        ShownTab shown(data.get());
        QSignalSpy selected(shown.tab.get(), &DocumentTabInterface::modelItemSelected);
        // Starts with no frame selected.
        shown.view->setSelectedFrame(-1);
        shown.view->setFocus();
        for (int key : std::as_const(keys)) {
            QTest::keyClick(shown.view, Qt::Key(key));
        }
        // Every key press emits exactly one selection.
        QCOMPARE(selected.count(), keys.size());
        QCOMPARE(QString::fromUtf8(shown.view->layout().function(shown.view->selectedFrame())), function);
        // The emitted item carries the selected frame's node.
        QCOMPARE(selected.last().at(0).value<ModelItem>().first, shown.view->layout().frame(shown.view->selectedFrame()).node);
    }

    void invertedAndSearch()
    {
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        ShownTab shown(data.get());
        auto *search = shown.tab->findChild<QLineEdit *>(QStringLiteral("flameGraphSearch"));
        QVERIFY(search);
        // Setting the text alone starts the search.
        search->setText(QStringLiteral("load_config"));
        // 12016 + 3000 of 81184.
        const auto labels = shown.tab->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](const QLabel *label) {
            // 15016 / 81184 = 0.18496, shown as 18.5%.
            return label->text() == QLatin1String("18.5% of the snapshot matched");
        }));
        QAction *inverted = shown.tab->actionCollection()->action(QStringLiteral("flamegraph_inverted"));
        inverted->trigger();
        QVERIFY(shown.view->layout().isInverted());
        // Inversion keeps the search: the same 15016 bytes match.
        QCOMPARE(shown.view->layout().matchedCost(), quint64(15016));
        // The outermost caller at the base.
        QCOMPARE(shown.view->layout().function(shown.view->layout().children(0).first()), QByteArray("main"));
        // A second trigger turns inversion off again.
        inverted->trigger();
        QVERIFY(!shown.view->layout().isInverted());
    }

    void contextMenuCarriesTheNode()
    {
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        ShownTab shown(data.get());
        const Massif::TreeLeafItem *node = findNode(data->peak()->heapTree(), "xmalloc");
        const int frame = shown.view->layout().frameOfNode(node);
        ModelItem requested(nullptr, nullptr);
        // The handler adds its own entry before the menu opens, and records the item.
        connect(shown.tab.get(), &DocumentTabInterface::contextMenuRequested, this, [&requested](const ModelItem &item, QMenu *menu) {
            requested = item;
            menu->addAction(QStringLiteral("added"));
        });
        QStringList entries;
        // The menu runs as a modal popup; the handler reads its entries and closes it.
        handleNextModal([&entries](QWidget *widget) {
            for (const QAction *action : widget->actions()) {
                entries << action->text();
            }
            widget->close();
        });
        const QPoint pos = shown.centerOf(frame);
        // A mouse context-menu event at the frame's centre, as a right click would send.
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, shown.view->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(shown.view->viewport(), &event);
        // The request carries the node of the frame under the pointer.
        QCOMPARE(requested.first, node);
        QVERIFY(entries.contains(QStringLiteral("added")));
        QVERIFY(entries.contains(QStringLiteral("Zoom Into")));
    }

    void save_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("svg") << QStringLiteral("graph.svg") << QStringLiteral("graph.svg") << QByteArrayLiteral("svg");
        QTest::newRow("png") << QStringLiteral("graph.png") << QStringLiteral("graph.png") << QByteArrayLiteral("png");
        // Without a suffix, the name gets the suffix of the type chosen in the dialog, SVG here.
        QTest::newRow("no suffix: the chosen type") << QStringLiteral("graph") << QStringLiteral("graph.svg") << QByteArrayLiteral("svg");
    }

    void save()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, savedName);
        QFETCH(QByteArray, format);
        QTemporaryDir dir;
        auto data = loadFixture(QStringLiteral("templates.massif"));
        ShownTab shown(data.get());
        // Goes through Save As and its file dialog, as a user would.
        saveThroughDialog(shown.tab.get(), dir.filePath(fileName));
        const QString path = dir.filePath(savedName);
        QVERIFY(QFile::exists(path));
        if (format == "svg") {
            QSvgRenderer renderer(path);
            QVERIFY(renderer.isValid());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray svg = file.readAll();
            // Template arguments are escaped, not markup.
            QVERIFY(svg.contains("&lt;"));
            QVERIFY(svg.contains("<title>"));
        } else {
            QImageReader reader(path);
            QCOMPARE(reader.format(), format);
            const QImage image = reader.read();
            // The image is as wide as the viewport that shows the graph.
            QCOMPARE(image.width(), shown.view->viewport()->width());
            // Under the title line the SVG has as well.
            QCOMPARE(image.height(), shown.view->graphPainter().graphHeight() + Massif::FlameGraphPainter::TitleHeight);
        }
    }

    void savedGraphSaysWhatItShows_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("inverted");
        QTest::newRow("png") << QStringLiteral("graph.png") << false;
        QTest::newRow("png, inverted") << QStringLiteral("graph.png") << true;
        QTest::newRow("svg") << QStringLiteral("graph.svg") << false;
        QTest::newRow("svg, inverted") << QStringLiteral("graph.svg") << true;
    }

    // The title names the snapshot and how the graph is drawn; the
    // selection, a mark of the view, stays out of the file.
    void savedGraphSaysWhatItShows()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, inverted);
        QTemporaryDir dir;
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        ShownTab shown(data.get());
        if (inverted) {
            // The inverted action toggles, so one trigger inverts the graph.
            shown.tab->actionCollection()->action(QStringLiteral("flamegraph_inverted"))->trigger();
        }
        const int selected = shown.view->layout().children(0).first();
        // The click goes to the tab's window, with the frame's viewport position mapped into tab
        // coordinates.
        QTest::mouseClick(shown.tab->windowHandle(), Qt::LeftButton, {}, shown.view->viewport()->mapTo(shown.tab.get(), shown.centerOf(selected)));
        QCOMPARE(shown.view->selectedFrame(), selected);
        const QString path = dir.filePath(fileName);
        // Writes the file directly, with no dialog.
        QVERIFY(shown.tab->saveImage(path));

        if (fileName.endsWith(QLatin1String(".svg"))) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString svg = QString::fromUtf8(file.readAll());
            // The title is the centred text element.
            const QRegularExpressionMatch title = QRegularExpression(QStringLiteral("<text [^>]*text-anchor=\"middle\"[^>]*>([^<]*)</text>")).match(svg);
            QVERIFY(title.hasMatch());
            QVERIFY2(title.captured(1).contains(QLatin1String("(peak)")), qPrintable(title.captured(1)));
            // The word "inverted" is there only when the graph is inverted.
            QCOMPARE(title.captured(1).contains(QLatin1String("inverted")), inverted);
            return;
        }
        const QImage image(path);
        const int top = Massif::FlameGraphPainter::TitleHeight;
        QCOMPARE(image.height(), shown.view->graphPainter().graphHeight() + top);
        int titleInk = 0;
        int selectionInk = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor color = image.pixelColor(x, y);
                // Dark pixels in the title band count as title ink.
                if (y < top && color.lightness() < 100) {
                    ++titleInk;
                }
                // The outline of the selected frame.
                if (color == QColor(0, 90, 200)) {
                    ++selectionInk;
                }
            }
        }
        // More than 20 dark pixels means a title was drawn.
        QVERIFY(titleInk > 20);
        // No pixel in the file has the selection outline's colour.
        QCOMPARE(selectionInk, 0);
        // The view still shows its selection.
        QCOMPARE(shown.view->selectedFrame(), selected);
        // The title line holds the header's text, which says how the graph is drawn.
        const auto labels = shown.tab->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [inverted](const QLabel *label) {
            return label->text().contains(QLatin1String("(peak)")) && label->text().contains(QLatin1String("inverted")) == inverted;
        }));
    }

    void savedOnWhiteUnlessAsked_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("inColorScheme");
        QTest::newRow("png") << QStringLiteral("graph.png") << false;
        QTest::newRow("png, in color scheme") << QStringLiteral("graph.png") << true;
        QTest::newRow("svg") << QStringLiteral("graph.svg") << false;
        QTest::newRow("svg, in color scheme") << QStringLiteral("graph.svg") << true;
    }

    // A saved graph is read on paper and in web pages: on white with black
    // text, whatever the colour scheme, unless asked to keep the scheme's.
    void savedOnWhiteUnlessAsked()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, inColorScheme);
        // The palette is kept so it can be restored after the dark one.
        const QPalette light = QApplication::palette();
        QPalette dark = light;
        dark.setColor(QPalette::Base, QColor(20, 22, 24));
        dark.setColor(QPalette::Window, QColor(32, 35, 38));
        dark.setColor(QPalette::Text, QColor(252, 252, 252));
        dark.setColor(QPalette::WindowText, QColor(252, 252, 252));
        QApplication::setPalette(dark);
        // The guard restores the palette on every exit, including a failed check.
        const auto restore = qScopeGuard([light] {
            QApplication::setPalette(light);
        });
        QTemporaryDir dir;
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        ShownTab shown(data.get());
        // A checkable action decides whether the saved file keeps the scheme's colours.
        shown.tab->actionCollection()->action(QStringLiteral("flamegraph_save_in_color_scheme"))->setChecked(inColorScheme);
        const QString path = dir.filePath(fileName);
        QVERIFY(shown.tab->saveImage(path));

        // The expected page colour, and below it the title colour, for each case.
        const QColor background = inColorScheme ? QColor(20, 22, 24) : QColor(Qt::white);
        const QColor title = inColorScheme ? QColor(252, 252, 252) : QColor(Qt::black);
        if (fileName.endsWith(QLatin1String(".svg"))) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QString svg = QString::fromUtf8(file.readAll());
            // The first full-page rect is the page background.
            const QRegularExpressionMatch page = QRegularExpression(QStringLiteral("<rect width=\"100%\" height=\"100%\" fill=\"([^\"]*)\"")).match(svg);
            QVERIFY(page.hasMatch());
            QCOMPARE(QColor(page.captured(1)), background);
            // The attributes of the centred heading, where a fill would be.
            const QRegularExpressionMatch heading = QRegularExpression(QStringLiteral("<text [^>]*text-anchor=\"middle\"([^>]*)>")).match(svg);
            QVERIFY(heading.hasMatch());
            // Without a fill of its own, text is black.
            const QRegularExpressionMatch fill = QRegularExpression(QStringLiteral("fill=\"([^\"]*)\"")).match(heading.captured(1));
            QCOMPARE(fill.hasMatch() ? QColor(fill.captured(1)) : QColor(Qt::black), title);
            return;
        }
        const QImage image(path);
        // The title line: its background, and its darkest or lightest ink.
        QCOMPARE(image.pixelColor(0, 0), background);
        // A contrast ratio of 1.0 means no ink at all; the loop keeps the highest ratio found in
        // the title band.
        double strongest = 1.0;
        for (int y = 0; y < Massif::FlameGraphPainter::TitleHeight; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                strongest = std::max(strongest, Massif::contrastRatio(image.pixelColor(x, y), background));
            }
        }
        // The strongest title pixel must reach Massif::ReadableContrast against the background.
        QVERIFY2(strongest >= Massif::ReadableContrast, qPrintable(QString::number(strongest)));
    }

    void printsWhatItShows()
    {
        QTemporaryDir dir;
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        ShownTab shown(data.get());
        QAction *print = shown.tab->actionCollection()->action(QStringLiteral("file_print"));
        QVERIFY(print && print->isEnabled());
        // The graph is printed to a PDF file in the temporary directory.
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("graph.pdf")));
        shown.tab->print(&printer);
        QFile pdf(printer.outputFileName());
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        // The file starts with the PDF header.
        QVERIFY(pdf.readAll().startsWith("%PDF"));
    }

    void saveFailureShowsError_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("svg in missing directory") << QStringLiteral("/nonexistent-quillmap-dir/graph.svg");
        QTest::newRow("png in missing directory") << QStringLiteral("/nonexistent-quillmap-dir/graph.png");
        // "%1" becomes the temporary directory, so the directory exists and only the suffix is
        // unknown.
        QTest::newRow("unknown image format") << QStringLiteral("%1/graph.nosuchformat");
    }

    void saveFailureShowsError()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        if (path.contains(QLatin1String("%1"))) {
            path = path.arg(dir.path());
        }
        auto data = loadFixture(QStringLiteral("simple.massif"));
        ShownTab shown(data.get());
        QString message;
        // Collects the text of the message box's labels, then closes it.
        handleNextModal([&message](QWidget *box) {
            const auto labels = box->findChildren<QLabel *>();
            for (const QLabel *label : labels) {
                message += label->text();
            }
            box->close();
        });
        // saveImage reports the failure and shows the message.
        QVERIFY(!shown.tab->saveImage(path));
        QCOMPARE(message, QStringLiteral("Failed to save the image to %1.").arg(path));
        // A failed save leaves no file behind.
        QVERIFY(!QFile::exists(path));
    }

private:
    // The dialog handler must be set up before the action that opens the dialog runs.
    static void saveThroughDialog(FlameGraphTab *tab, const QString &path)
    {
        QString title;
        handleNextModal([&title, path](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            // Any other modal is closed without acting on it.
            if (!dialog) {
                widget->close();
                return;
            }
            title = dialog->windowTitle();
            // Types the path into the dialog's file name field.
            dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
            // Accepts as the Save button would.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        tab->actionCollection()->action(QStringLiteral("file_save_as"))->trigger();
        // The action returns only after the dialog closes, so the handler has already recorded the
        // title.
        QCOMPARE(title, QStringLiteral("Save Flame Graph"));
    }
};

// Creates the application and runs the slots in the order they are declared.
QTEST_MAIN(FlameGraphTabTest)

#include "flamegraphtabtest.moc"
