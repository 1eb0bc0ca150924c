/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// The views follow the colour scheme: their text read on a light and on a
// dark scheme, measured on what they draw.

#include "charttab.h"
#include "colorcontrast.h"
#include "documentwidget.h"
#include "flamegraphview.h"
#include "graphviewerplugin.h"
#include "mainwindow.h"
#include "memorychart.h"
#include "waits.h"

#include <KAboutData>
#include <KActionCollection>
#include <KActionMenu>
#include <KColorScheme>
#include <KColorSchemeManager>
#include <KConfigGroup>
#include <KIconTheme>
#include <KLocalizedString>
#include <KSharedConfig>
#include <KToolBar>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHash>
#include <QMenu>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <memory>

using namespace Massif;

namespace {

// QUILLMAP_FIXTURES_DIR is a string literal pasted in front of the slash at compile time, so for
// example "many.massif" becomes a local file URL to many.massif inside that directory.
QUrl fixtureUrl(const QString &name)
{
    return QUrl::fromLocalFile(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name);
}

// The colours of Breeze Dark that the views use, as a colour scheme file has them.
void writeDarkScheme(const QString &path)
{
    // SimpleConfig reads and writes only this one file, with no global settings layered over it,
    // so the scheme holds exactly the entries written below.
    KConfig scheme(path, KConfig::SimpleConfig);
    // Each pair gives a group's BackgroundNormal (first) and BackgroundAlternate (second), as
    // "red,green,blue" strings.
    const QHash<QString, QPair<QString, QString>> backgrounds {
        {QStringLiteral("View"), {QStringLiteral("20,22,24"), QStringLiteral("29,31,34")}},
        {QStringLiteral("Window"), {QStringLiteral("32,35,38"), QStringLiteral("41,44,48")}},
        {QStringLiteral("Button"), {QStringLiteral("41,44,48"), QStringLiteral("30,87,116")}},
        {QStringLiteral("Selection"), {QStringLiteral("61,174,233"), QStringLiteral("30,87,116")}},
        {QStringLiteral("Tooltip"), {QStringLiteral("41,44,48"), QStringLiteral("32,35,38")}},
        {QStringLiteral("Complementary"), {QStringLiteral("32,35,38"), QStringLiteral("30,87,116")}},
        {QStringLiteral("Header"), {QStringLiteral("41,44,48"), QStringLiteral("32,35,38")}},
    };
    // Every group gets the same foregrounds and focus colour, so only the backgrounds differ
    // between them; the hash's unspecified order does not matter because each group is written on
    // its own.
    for (auto it = backgrounds.cbegin(); it != backgrounds.cend(); ++it) {
        KConfigGroup set(&scheme, QStringLiteral("Colors:") + it.key());
        set.writeEntry("BackgroundNormal", it->first);
        set.writeEntry("BackgroundAlternate", it->second);
        set.writeEntry("ForegroundNormal", QStringLiteral("252,252,252"));
        set.writeEntry("ForegroundInactive", QStringLiteral("161,169,177"));
        set.writeEntry("ForegroundNegative", QStringLiteral("218,68,83"));
        set.writeEntry("ForegroundPositive", QStringLiteral("39,174,96"));
        set.writeEntry("ForegroundNeutral", QStringLiteral("246,116,0"));
        set.writeEntry("ForegroundLink", QStringLiteral("29,153,243"));
        set.writeEntry("DecorationFocus", QStringLiteral("61,174,233"));
    }
    // This name is the text colorSchemeRemembered looks for among the colour scheme menu's
    // entries.
    KConfigGroup(&scheme, QStringLiteral("General")).writeEntry("Name", QStringLiteral("Test Dark"));
    // The file must be on disk before KSharedConfig::openConfig(path) or the scheme menu reads it.
    scheme.sync();
}

// As KColorSchemeManager applies a scheme: the application's palette, and
// the file that KColorScheme reads its other colours from.
void applyScheme(const QString &path, const QPalette &lightPalette)
{
    // An empty path stands for the light scheme: the property is cleared to an invalid QVariant
    // and the palette captured at start is put back.
    qApp->setProperty("KDE_COLOR_SCHEME_PATH", path.isEmpty() ? QVariant() : QVariant(path));
    QApplication::setPalette(path.isEmpty() ? lightPalette : KColorScheme::createApplicationPalette(KSharedConfig::openConfig(path)));
}

/**
 * The contrast of the text drawn in @p rect of @p image against its
 * background: the most common colour there is the background, and the pixel
 * that stands out most from it is the core of a glyph.
 */
double textContrast(const QImage &image, const QRect &rect, QColor *background = nullptr)
{
    // A count of every colour in the region, with alpha forced to opaque so that pixels differing
    // only in alpha count as one colour.
    QHash<QRgb, int> counts;
    // Clipping keeps pixel() inside the image; a rect wholly outside it leaves the counts empty.
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000];
        }
    }
    // Nothing to measure yields 0.0, below the 1.0 that any measured region reaches.
    if (counts.isEmpty()) {
        return 0.0;
    }
    // Only a strictly larger count replaces the candidate, so on a tie the colour the hash yields
    // first stays the background.
    QRgb common = counts.cbegin().key();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(common)) {
            common = it.key();
        }
    }
    // Starting at 1.0, a one-colour region reports 1:1. With counts {background 900, glyph core
    // 60, anti-aliased edge 40}, the background wins the count and the result is the larger of the
    // two ratios against it, normally the glyph core's.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        best = std::max(best, contrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(common)));
    }
    // The background is written only when the region had pixels; on the early return it stays
    // untouched.
    if (background) {
        *background = QColor::fromRgb(common);
    }
    return best;
}

// The cells of @p view that show text, with the contrast of each.
QStringList unreadableCells(QTreeView *view)
{
    // Expanding gives nested rows a visual rect, and processing events lets that layout and its
    // painting finish before the grab.
    view->expandAll();
    QCoreApplication::processEvents();
    // The grab holds device pixels, while visualRect gives logical ones, hence the scaling below.
    const QImage image = view->viewport()->grab().toImage();
    const double ratio = view->viewport()->devicePixelRatioF();
    QStringList unreadable;
    QAbstractItemModel *model = view->model();
    // A std::function, because the lambda calls itself for each row's children.
    std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            for (int column = 0; column < model->columnCount(parent); ++column) {
                const QModelIndex index = model->index(row, column, parent);
                const QRect rect = view->visualRect(index);
                // Cells that are collapsed, partly scrolled out or blank are skipped; a blank cell
                // would measure 1:1 and be reported.
                if (!rect.isValid() || !view->viewport()->rect().contains(rect) || index.data().toString().trimmed().isEmpty()) {
                    continue;
                }
                // With a ratio of 2, a cell at (10,20) of 100 by 18 becomes (20,40) of 200 by 36
                // in the image.
                const QRect pixels(rect.topLeft() * ratio, rect.size() * ratio);
                const double contrast = textContrast(image, pixels);
                if (contrast < ReadableContrast) {
                    // An entry reads like "main (1.80:1)": the cell's text and its measured ratio
                    // to two decimals.
                    unreadable << QStringLiteral("%1 (%2:1)").arg(index.data().toString()).arg(contrast, 0, 'f', 2);
                }
            }
            // Children are reached only through column 0, where a tree model hangs them.
            visit(model->index(row, 0, parent));
        }
    };
    visit(QModelIndex());
    return unreadable;
}

} // namespace

// Qt Test calls each private slot as a test; a slot ending in _data supplies the rows of the slot
// of the same name, and cleanup runs after every row.
class PaletteContrastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void textReadable_data();
    void textReadable();
    void colorSchemeRemembered();
    void chartSavedOnPaperUnlessAsked_data();
    void chartSavedOnPaperUnlessAsked();

private:
    DocumentWidget *openAndShow(const QUrl &file, const char *viewClass);
    void saveScreenshot(const QString &name) const;
    void switchWhenShown();
    static void showTab(QWidget *view);

    // Holds the dark scheme file for the whole run.
    QTemporaryDir m_dir;
    QString m_darkScheme;
    // The palette before any scheme was applied, which applyScheme restores for light rows.
    QPalette m_lightPalette;
    // Set per row of textReadable; when true the dark scheme is applied only once a view is on
    // screen.
    bool m_switchWhenShown = false;
    // The test owns the window, which is why it is kept from deleting itself on close.
    std::unique_ptr<MainWindow> m_window;
};

void PaletteContrastTest::initTestCase()
{
    // Test mode moves writable config and data locations to test directories, so the UiSettings
    // group deleted and written here is not the user's.
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("quillmap");
    KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
    KAboutData::setApplicationData(about);
    addGraphViewerPluginPaths();
    QVERIFY(m_dir.isValid());
    // No scheme chosen in an earlier run: the manager would apply it.
    KSharedConfig::openConfig()->deleteGroup(QStringLiteral("UiSettings"));
    m_darkScheme = m_dir.filePath(QStringLiteral("TestDark.colors"));
    writeDarkScheme(m_darkScheme);
    // Taken before any scheme is applied in this run.
    m_lightPalette = QApplication::palette();
}

void PaletteContrastTest::cleanup()
{
    // Runs after every row, so each row starts with no window and the light palette.
    m_window.reset();
    flushDeferredDeletes();
    applyScheme(QString(), m_lightPalette);
}

DocumentWidget *PaletteContrastTest::openAndShow(const QUrl &file, const char *viewClass)
{
    // Returns nullptr when the current tab is not a DocumentWidget or parsing does not finish
    // within qWaitFor's default five seconds.
    m_window->openFile(file);
    auto *documents = m_window->findChild<QTabWidget *>(QStringLiteral("documents"));
    auto *document = qobject_cast<DocumentWidget *>(documents->currentWidget());
    if (!document || !QTest::qWaitFor([document] {
            return document->isParsed();
        })) {
        return nullptr;
    }
    // Matched by inherits(), so subclasses count too; if several tabs match, the last one stays
    // current. A null class leaves the current tab as it is.
    if (viewClass) {
        auto *views = document->findChild<QTabWidget *>();
        for (int i = 0; views && i < views->count(); ++i) {
            if (views->widget(i)->inherits(viewClass)) {
                views->setCurrentIndex(i);
            }
        }
    }
    // Lets the chosen tab lay out and paint, so a switch of scheme afterwards hits a view already
    // on screen.
    QCoreApplication::processEvents();
    switchWhenShown();
    return document;
}

// Each view of a comparison is a tab of its own.
void PaletteContrastTest::showTab(QWidget *view)
{
    // A QTabWidget's pages are children of its internal stack, so the tab widget sits at
    // parent->parentWidget(). Walking upwards selects the page in every enclosing tab widget,
    // outermost last.
    for (QWidget *child = view, *parent = view->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
        if (auto *tabs = qobject_cast<QTabWidget *>(parent->parentWidget()); tabs && tabs->indexOf(child) >= 0) {
            tabs->setCurrentWidget(child);
        }
    }
}

void PaletteContrastTest::switchWhenShown()
{
    // Called after a view is shown; rows that start dark or stay light leave the scheme alone.
    if (m_switchWhenShown) {
        applyScheme(m_darkScheme, m_lightPalette);
        QCoreApplication::processEvents();
    }
}

// Under QUILLMAP_SCREENSHOT_DIR, what the screen shows, for a person to look at.
void PaletteContrastTest::saveScreenshot(const QString &name) const
{
    const QString dir = qEnvironmentVariable("QUILLMAP_SCREENSHOT_DIR");
    if (dir.isEmpty()) {
        return;
    }
    // Lets pending painting settle; the picture is only for people and does not affect the result.
    QTest::qWait(300);
    m_window->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

void PaletteContrastTest::textReadable_data()
{
    QTest::addColumn<bool>("dark");
    // Chosen from the menu while the view is shown, not before the window was made.
    QTest::addColumn<bool>("switched");
    QTest::addColumn<QString>("view");

    const QStringList views {QStringLiteral("summary"),
                             QStringLiteral("data tree"),
                             QStringLiteral("flame graph"),
                             QStringLiteral("call graph"),
                             QStringLiteral("memory chart"),
                             QStringLiteral("comparison tree"),
                             QStringLiteral("comparison chart"),
                             QStringLiteral("comparison sites"),
                             QStringLiteral("toolbar icon")};
    // Three rows per view: light, dark from the start and dark after showing, so 27 rows for the
    // nine views.
    for (const QString &view : views) {
        QTest::addRow("light, %s", qPrintable(view)) << false << false << view;
        QTest::addRow("dark, %s", qPrintable(view)) << true << false << view;
        QTest::addRow("dark when shown, %s", qPrintable(view)) << true << true << view;
    }
}

void PaletteContrastTest::textReadable()
{
    QFETCH(bool, dark);
    QFETCH(bool, switched);
    QFETCH(QString, view);

    // Only dark rows that are not switched get the scheme before the window exists; switched rows
    // start light.
    applyScheme(dark && !switched ? m_darkScheme : QString(), m_lightPalette);
    m_switchWhenShown = switched;
    m_window = std::make_unique<MainWindow>();
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->show();
    // Room for the views beside the docks.
    m_window->resize(1400, 900);
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The part of the data tag before the comma, a dash, then the view, with spaces turned to
    // dashes: "dark when shown, flame graph" becomes "dark-when-shown-flame-graph".
    const QString shot = QStringLiteral("%1-%2")
                             .arg(QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(','), 0, 0), view)
                             .replace(QLatin1Char(' '), QLatin1Char('-'));

    QStringList unreadable;
    if (view == QLatin1String("summary")) {
        QVERIFY(openAndShow(fixtureUrl(QStringLiteral("many.massif")), "SummaryTab"));
        auto *text = m_window->findChild<QTextBrowser *>(QStringLiteral("summaryView"));
        QVERIFY(text && text->isVisible());
        saveScreenshot(shot);
        const QImage image = text->viewport()->grab().toImage();
        const double ratio = text->viewport()->devicePixelRatioF();
        const int scrolled = text->verticalScrollBar()->value();
        // Each paragraph or table cell drawn in the visible part, by itself.
        for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
            // The layout works in document coordinates; subtracting the scroll offset maps them to
            // the viewport, so a block at y=600 with 400 scrolled lands at y=200.
            const QRect rect = text->document()->documentLayout()->blockBoundingRect(block).toAlignedRect().translated(0, -scrolled);
            // Images (the sparklines) stand in the text as object replacement characters.
            const QString words = block.text().remove(QChar::ObjectReplacementCharacter).trimmed();
            // Blocks not wholly in view are left out, as cells are in unreadableCells.
            if (words.isEmpty() || !text->viewport()->rect().contains(rect)) {
                continue;
            }
            const double contrast = textContrast(image, QRect(rect.topLeft() * ratio, rect.size() * ratio));
            if (contrast < ReadableContrast) {
                // The report quotes the block's full text, replacement characters included.
                unreadable << QStringLiteral("%1 (%2:1)").arg(block.text()).arg(contrast, 0, 'f', 2);
            }
        }
    } else if (view == QLatin1String("data tree")) {
        QVERIFY(openAndShow(fixtureUrl(QStringLiteral("many.massif")), nullptr));
        auto *tree = m_window->findChild<QTreeView *>(QStringLiteral("dataTreeView"));
        QVERIFY(tree);
        unreadable = unreadableCells(tree);
    } else if (view == QLatin1String("flame graph")) {
        QVERIFY(openAndShow(fixtureUrl(QStringLiteral("many.massif")), "FlameGraphTab"));
        auto *graph = m_window->findChild<FlameGraphView *>();
        QVERIFY(graph && graph->isVisible());
        // QTRY_VERIFY retries for up to five seconds while the layout fills.
        QTRY_VERIFY(graph->layout().frameCount() > 1);
        saveScreenshot(shot);
        const QImage image = graph->viewport()->grab().toImage();
        const double ratio = graph->viewport()->devicePixelRatioF();
        int measured = 0;
        for (int i = 0; i < graph->layout().frameCount(); ++i) {
            const QRect rect = graph->frameRect(i);
            if (rect.width() < 40 || !graph->viewport()->rect().contains(rect)) {
                continue;
            }
            ++measured;
            const double contrast = textContrast(image, QRect(rect.topLeft() * ratio, rect.size() * ratio));
            if (contrast < ReadableContrast) {
                unreadable << QStringLiteral("frame %1 (%2:1)").arg(i).arg(contrast, 0, 'f', 2);
            }
        }
        // Keeps the row from passing with almost nothing checked: more than three frames must have
        // been measured. The message gives the frame count and viewport size for diagnosis.
        QVERIFY2(measured > 3,
                 qPrintable(QStringLiteral("%1 frames, viewport %2x%3")
                                .arg(graph->layout().frameCount())
                                .arg(graph->viewport()->width())
                                .arg(graph->viewport()->height())));
    } else if (view == QLatin1String("call graph")) {
        QVERIFY(openAndShow(fixtureUrl(QStringLiteral("many.massif")), "CallGraphTab"));
        // The window keeps a hidden graph view of its own, from probing for the viewer.
        const auto shownGraph = [this]() -> QGraphicsView * {
            const QList<QGraphicsView *> views = m_window->findChildren<QGraphicsView *>();
            for (QGraphicsView *candidate : views) {
                // Returns the first visible view whose scene has items, passing over the hidden
                // one.
                if (candidate->isVisible() && candidate->scene() && !candidate->scene()->items().isEmpty()) {
                    return candidate;
                }
            }
            return nullptr;
        };
        QTRY_VERIFY(shownGraph());
        QGraphicsView *graph = shownGraph();
        // Gives the view time to paint before the grab.
        QTest::qWait(100);
        const QImage image = graph->viewport()->grab().toImage();
        const double ratio = graph->viewport()->devicePixelRatioF();
        // The background follows the scheme...
        QColor background;
        // Over the whole viewport the most common colour is taken as the background and must equal
        // the palette's Base exactly.
        textContrast(image, image.rect(), &background);
        QCOMPARE(background, graph->palette().color(QPalette::Base));
        int measured = 0;
        const QList<QGraphicsItem *> items = graph->scene()->items();
        for (const QGraphicsItem *item : items) {
            // The item's scene box is mapped to the viewport and inset by 6 pixels on each side,
            // so a 100 by 40 box is measured as 88 by 28; insets under 14 pixels high are skipped.
            const QRect rect = graph->mapFromScene(item->sceneBoundingRect()).boundingRect().adjusted(6, 6, -6, -6);
            if (rect.height() < 14 || !graph->viewport()->rect().contains(rect)) {
                continue;
            }
            ++measured;
            // ...and so do the edges drawn on it, and the text in the boxes.
            const double contrast = textContrast(image, QRect(rect.topLeft() * ratio, rect.size() * ratio));
            if (contrast < ReadableContrast) {
                // The entry names the item by its data under keys 1 and 0.
                unreadable << QStringLiteral("%1 %2 (%3:1)").arg(item->data(1).toString(), item->data(0).toString()).arg(contrast, 0, 'f', 2);
            }
        }
        // At least two items must have been measured for the row to count.
        QVERIFY(measured > 1);
    } else if (view == QLatin1String("memory chart")) {
        QVERIFY(openAndShow(fixtureUrl(QStringLiteral("many.massif")), "ChartTab"));
        QWidget *plot = nullptr;
        const auto widgets = m_window->findChildren<QWidget *>();
        // Found by class name through inherits(); if several charts are visible, the last one
        // found is used.
        for (QWidget *widget : widgets) {
            if (widget->inherits("KChart::Chart") && widget->isVisible()) {
                plot = widget;
            }
        }
        QVERIFY(plot);
        QTest::qWait(50);
        saveScreenshot(shot);
        const QImage image = plot->grab().toImage();
        const double ratio = plot->devicePixelRatioF();
        const QSize size = plot->size();
        // The size axis right of the plot, the time axis below it.
        const QList<QPair<QString, QRect>> strips {{QStringLiteral("size axis"), QRect(size.width() - 75, 40, 75, size.height() - 90)},
                                                   {QStringLiteral("time axis"), QRect(0, size.height() - 45, size.width() - 80, 45)}};
        for (const auto &[name, rect] : strips) {
            const double contrast = textContrast(image, QRect(rect.topLeft() * ratio, rect.size() * ratio));
            if (contrast < ReadableContrast) {
                unreadable << QStringLiteral("%1 (%2:1)").arg(name).arg(contrast, 0, 'f', 2);
            }
        }
    } else if (view == QLatin1String("comparison chart")) {
        // The comparison builds its widgets after this returns, so each one is waited for with
        // QTRY_VERIFY.
        m_window->compareFiles(fixtureUrl(QStringLiteral("compare-small.massif")), fixtureUrl(QStringLiteral("compare-large.massif")));
        QWidget *chart = nullptr;
        QTRY_VERIFY((chart = m_window->findChild<QWidget *>(QStringLiteral("comparisonChart"))));
        // Selects the enclosing tabs first; only then can the chart become visible and the scheme
        // be switched on it.
        showTab(chart);
        QTRY_VERIFY(chart->isVisible());
        switchWhenShown();
        QTest::qWait(50);
        saveScreenshot(shot);
        const auto widgets = chart->findChildren<QWidget *>();
        // The first KChart::Chart under the comparison widget.
        const auto plot = std::find_if(widgets.cbegin(), widgets.cend(), [](const QWidget *widget) {
            return widget->inherits("KChart::Chart");
        });
        QVERIFY(plot != widgets.cend());
        const QImage image = (*plot)->grab().toImage();
        const double ratio = (*plot)->devicePixelRatioF();
        const QSize size = (*plot)->size();
        // The legend above the plot, the size axis left of it and the time axis below it.
        const QList<QPair<QString, QRect>> strips {{QStringLiteral("legend"), QRect(0, 0, size.width(), 40)},
                                                   {QStringLiteral("size axis"), QRect(0, 40, 70, size.height() - 90)},
                                                   {QStringLiteral("time axis"), QRect(70, size.height() - 45, size.width() - 70, 45)}};
        for (const auto &[name, rect] : strips) {
            const double contrast = textContrast(image, QRect(rect.topLeft() * ratio, rect.size() * ratio));
            if (contrast < ReadableContrast) {
                unreadable << QStringLiteral("%1 (%2:1)").arg(name).arg(contrast, 0, 'f', 2);
            }
        }
    } else if (view == QLatin1String("toolbar icon")) {
        // Only dark rows need the Breeze Dark theme, looked up in the XDG data directories.
        if (dark && QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("icons/breeze-dark/index.theme")).isEmpty()) {
            QSKIP("Breeze Dark's icons are not installed");
        }
        QVERIFY(openAndShow(fixtureUrl(QStringLiteral("many.massif")), nullptr));
        QAction *open = m_window->actionCollection()->action(QStringLiteral("file_open"));
        auto *button = qobject_cast<QToolButton *>(m_window->toolBar()->widgetForAction(open));
        QVERIFY(button && button->isVisible());
        QTest::qWait(50);
        const QImage image = button->grab().toImage();
        const double ratio = button->devicePixelRatioF();
        // The icon stands left of the text; a glyph needs 3:1 against the toolbar.
        const QRect icon(QPoint(0, 0), QSize(button->iconSize().width(), button->height()) * ratio);
        const double contrast = textContrast(image, icon);
        // Icons are held to 3:1 rather than ReadableContrast.
        if (contrast < 3.0) {
            unreadable << QStringLiteral("%1 (%2:1, icon theme %3)").arg(open->text()).arg(contrast, 0, 'f', 2).arg(QIcon::themeName());
        }
    } else {
        m_window->compareFiles(fixtureUrl(QStringLiteral("compare-small.massif")), fixtureUrl(QStringLiteral("compare-large.massif")));
        QTreeView *tree = nullptr;
        // The remaining views are the comparison tree and sites; any other name picks diffSites.
        const QString name = view == QLatin1String("comparison tree") ? QStringLiteral("diffTree") : QStringLiteral("diffSites");
        // Waits both for the tree to exist and for its model to hold rows.
        QTRY_VERIFY((tree = m_window->findChild<QTreeView *>(name)) && tree->model()->rowCount() > 0);
        showTab(tree);
        QTRY_VERIFY(tree->isVisible());
        switchWhenShown();
        unreadable = unreadableCells(tree);
    }
    saveScreenshot(shot);
    // Fails with every unreadable entry joined, so one run names all the failing text.
    QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral(", "))));
}

void PaletteContrastTest::chartSavedOnPaperUnlessAsked_data()
{
    QTest::addColumn<bool>("inColorScheme");
    QTest::newRow("on paper") << false;
    QTest::newRow("in the colour scheme") << true;
}

// A saved chart is read on paper and in web pages: black on white under a
// dark scheme too, unless asked to keep the scheme's colours.
void PaletteContrastTest::chartSavedOnPaperUnlessAsked()
{
    QFETCH(bool, inColorScheme);
    // Both rows save under the dark scheme, applied before the window exists.
    applyScheme(m_darkScheme, m_lightPalette);
    m_window = std::make_unique<MainWindow>();
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(openAndShow(fixtureUrl(QStringLiteral("many.massif")), "ChartTab"));
    auto *tab = m_window->findChild<ChartTab *>();
    QVERIFY(tab);
    // The checked state decides whether the saved image keeps the scheme's colours or goes to
    // paper.
    tab->actionCollection()->action(QStringLiteral("chart_save_in_color_scheme"))->setChecked(inColorScheme);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.png"));
    // The image is read back from disk, so what is checked is the saved file.
    QVERIFY(tab->saveImage(path, QSize(900, 600)));

    const QImage image(path);
    QColor background;
    // The time axis along the bottom: readable on what it stands on, which is white or dark.
    const double contrast = textContrast(image, QRect(0, image.height() - 45, image.width() - 80, 45), &background);
    QVERIFY2(contrast >= ReadableContrast, qPrintable(QString::number(contrast)));
    if (inColorScheme) {
        // In the scheme's colours the background must be dark, below 0.2 luminance.
        QVERIFY(Massif::relativeLuminance(background) < 0.2);
    } else {
        QCOMPARE(background, QColor(Qt::white));
    }
    // Saving leaves the chart on screen in the scheme's colours.
    QVERIFY(!tab->findChild<MemoryChart *>()->hasPaperColours());
}

void PaletteContrastTest::colorSchemeRemembered()
{
    // Never shown: only its actions, menu and settings are checked.
    m_window = std::make_unique<MainWindow>();
    auto *menu = qobject_cast<KActionMenu *>(m_window->actionCollection()->action(QStringLiteral("colorscheme_menu")));
    QVERIFY(menu);
    // In the Settings menu.
    const auto *settings = m_window->findChild<QMenu *>(QStringLiteral("settings"));
    QVERIFY(settings && settings->actions().contains(menu));
    QAction *dark = nullptr;
    const QList<QAction *> schemes = menu->menu()->actions();
    for (QAction *action : schemes) {
        // Menu texts may carry accelerator markers, which would keep the plain name from matching.
        if (KLocalizedString::removeAcceleratorMarker(action->text()) == QLatin1String("Test Dark")) {
            dark = action;
        }
    }
    QVERIFY(dark);
    dark->trigger();
    // Triggering applies the scheme at once: the application Base turns dark, below 0.1 luminance.
    QVERIFY(relativeLuminance(QApplication::palette().color(QPalette::Base)) < 0.1);
    // The value stored under UiSettings is mapped back through the manager; its display name must
    // be the scheme's Name.
    const QString saved = KSharedConfig::openConfig()->group(QStringLiteral("UiSettings")).readEntry("ColorScheme", QString());
    // Saved where the manager looks for it when the program starts again.
    QCOMPARE(KColorSchemeManager::instance()->indexForScheme(saved).data(Qt::DisplayRole).toString(), QStringLiteral("Test Dark"));
    // Removed so the next run does not start with this scheme applied.
    KSharedConfig::openConfig()->deleteGroup(QStringLiteral("UiSettings"));
}

int main(int argc, char **argv)
{
    // A dark scheme where the colour scheme menu looks for schemes.
    QTemporaryDir data;
    // The scheme goes into a color-schemes folder of a temporary data directory that lives until
    // main returns.
    QDir(data.path()).mkpath(QStringLiteral("color-schemes"));
    writeDarkScheme(data.filePath(QStringLiteral("color-schemes/TestDark.colors")));
    // When XDG_DATA_DIRS is unset, the usual default "/usr/local/share:/usr/share" is kept, so
    // system schemes and icons are still found after the temporary directory.
    const QByteArray system = qEnvironmentVariableIsEmpty("XDG_DATA_DIRS") ? QByteArray("/usr/local/share:/usr/share") : qgetenv("XDG_DATA_DIRS");
    // Prepended, so the test scheme is searched first, and set before the application object is
    // made.
    qputenv("XDG_DATA_DIRS", QByteArray(QFile::encodeName(data.path()) + ':' + system));
    // Breeze icons, as the program has them.
    KIconTheme::initTheme();
    QApplication app(argc, argv);
    PaletteContrastTest test;
    // Runs every test slot and returns the number of failures as the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "palettecontrasttest.moc"
