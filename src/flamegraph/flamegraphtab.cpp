/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "flamegraphtab.h"

#include "filedata.h"
#include "flamegraphpainter.h"
#include "flamegraphsvgwriter.h"
#include "flamegraphview.h"
#include "formatting.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KActionCollection>
#include <KLocalizedString>
#include <KMessageBox>
#include <KStandardAction>

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// The pending item starts empty; it is filled below only when there is file data.
FlameGraphTab::FlameGraphTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent)
    : DocumentTabInterface(data, guiParent, parent)
    , m_view(new FlameGraphView(this))
    , m_header(new QLabel(this))
    , m_searchField(new QLineEdit(this))
    , m_matchLabel(new QLabel(this))
    , m_pendingItem(nullptr, nullptr)
{
    m_view->setFileData(data);
    // The GUI description file must be set before the actions it names are created.
    setXMLFile(QStringLiteral("flamegraphtabui.rc"), true);
    setupActions();

    m_view->setObjectName(QStringLiteral("flameGraphView"));
    m_searchField->setObjectName(QStringLiteral("flameGraphSearch"));
    m_searchField->setPlaceholderText(i18nc("@info:placeholder", "Search functions…"));
    m_searchField->setClearButtonEnabled(true);
    // Plain text, so labels holding characters such as < or & show literally.
    m_header->setTextFormat(Qt::PlainText);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(12);
    // The header takes the spare width; the match share and the search field keep their own sizes.
    row->addWidget(m_header, 1);
    row->addWidget(m_matchLabel);
    row->addWidget(m_searchField);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addWidget(m_view, 1);

    connect(m_view, &FlameGraphView::frameActivated, this, &FlameGraphTab::frameActivated);
    connect(m_view, &FlameGraphView::contextMenuRequested, this, &FlameGraphTab::frameContextMenu);
    connect(m_view, &FlameGraphView::zoomChanged, this, &FlameGraphTab::refreshHeader);
    connect(m_searchField, &QLineEdit::textChanged, this, &FlameGraphTab::searchChanged);

    if (data) {
        const auto snapshots = data->snapshots();
        for (const Massif::SnapshotItem *snapshot : snapshots) {
            // Each heap tree root maps to its snapshot, so a node's snapshot is found by climbing
            // to its root.
            if (snapshot->heapTree()) {
                m_snapshotOfRoot.insert(snapshot->heapTree(), snapshot);
            }
        }
        // The graph first shows the peak tree if the data has one, otherwise the peak snapshot,
        // laid out when the tab is first shown.
        m_pendingItem = Massif::ModelItem(nullptr, data->peakTree() ? data->peakTree() : data->peak());
        m_pending = true;
    }
    // With no layout yet this clears the header and disables Reset Zoom.
    refreshHeader();
}

FlameGraphTab::~FlameGraphTab() = default;

void FlameGraphTab::setupActions()
{
    // Save As writes the current graph, as zoomed, in the format the user chooses.
    m_saveAsAction = KStandardAction::saveAs(this, &FlameGraphTab::saveCurrentGraph, actionCollection());
    // Saved graphs go on paper and into web pages: on white, unless asked.
    m_saveInColorSchemeAction = actionCollection()->addAction(QStringLiteral("flamegraph_save_in_color_scheme"));
    m_saveInColorSchemeAction->setText(i18nc("@action:inmenu", "Save in Color Scheme"));
    m_saveInColorSchemeAction->setToolTip(i18nc("@info:tooltip", "Save the flame graph on the colour scheme's background instead of white"));
    m_saveInColorSchemeAction->setCheckable(true);
    // In no menu of its own: the main window's Print stands for it.
    m_printAction = KStandardAction::print(this, &FlameGraphTab::showPrintPreview, actionCollection());

    // Disabled until the view is zoomed; refreshHeader keeps it in step with the view.
    m_resetZoomAction = actionCollection()->addAction(QStringLiteral("flamegraph_reset_zoom"));
    m_resetZoomAction->setText(i18nc("@action", "Reset Zoom"));
    m_resetZoomAction->setIcon(QIcon::fromTheme(QStringLiteral("zoom-original")));
    actionCollection()->setDefaultShortcut(m_resetZoomAction, QKeySequence(Qt::CTRL | Qt::Key_0));
    m_resetZoomAction->setEnabled(false);
    connect(m_resetZoomAction, &QAction::triggered, m_view, &FlameGraphView::resetZoom);

    m_invertedAction = actionCollection()->addAction(QStringLiteral("flamegraph_inverted"));
    m_invertedAction->setText(i18nc("@action", "Inverted"));
    m_invertedAction->setToolTip(i18nc("@info:tooltip", "Outermost callers at the base, allocation sites on top, merged by function"));
    m_invertedAction->setIcon(QIcon::fromTheme(QStringLiteral("object-flip-vertical")));
    m_invertedAction->setCheckable(true);
    connect(m_invertedAction, &QAction::toggled, this, &FlameGraphTab::setInverted);

    m_colorByCostAction = actionCollection()->addAction(QStringLiteral("flamegraph_color_by_cost"));
    m_colorByCostAction->setText(i18nc("@action", "Color by Cost"));
    m_colorByCostAction->setIcon(QIcon::fromTheme(QStringLiteral("format-fill-color")));
    m_colorByCostAction->setCheckable(true);
    connect(m_colorByCostAction, &QAction::toggled, m_view, &FlameGraphView::setColorByCost);

    // The frame to zoom into travels in the action's data, set when the context menu opens.
    m_zoomAction = new QAction(QIcon::fromTheme(QStringLiteral("zoom-in")), i18nc("@action", "Zoom Into"), this);
    connect(m_zoomAction, &QAction::triggered, this, [this]() {
        m_view->zoomTo(m_zoomAction->data().toInt());
    });
}

void FlameGraphTab::settingsChanged()
{
    m_view->settingsChanged();
    refreshHeader();
}

void FlameGraphTab::selectModelItem(const Massif::ModelItem &item)
{
    // While frameActivated emits, the selection comes back here and is ignored, since the view
    // already shows it; an item with neither node nor snapshot is ignored too.
    if (m_selectionLock || (!item.first && !item.second)) {
        return;
    }
    m_pendingItem = item;
    if (!isVisible()) {
        // Laid out when shown, so that a hidden tab costs nothing per selection.
        m_pending = true;
        return;
    }
    // A visible tab shows the item now, so a pending one is dropped.
    m_pending = false;
    showItem(item);
}

void FlameGraphTab::showEvent(QShowEvent *event)
{
    DocumentTabInterface::showEvent(event);
    // Lays out the last item selected while the tab was hidden, if any.
    if (m_pending) {
        m_pending = false;
        showItem(m_pendingItem);
    }
}

const Massif::SnapshotItem *FlameGraphTab::snapshotOfNode(const Massif::TreeLeafItem *node) const
{
    // Climbs to the tree root; a null node stays null and the lookup then finds no snapshot.
    while (node && node->parent()) {
        node = node->parent();
    }
    return m_snapshotOfRoot.value(node);
}

void FlameGraphTab::showItem(const Massif::ModelItem &item)
{
    // An item naming a snapshot is used as is; one naming a node finds its snapshot through the
    // node's tree root.
    const Massif::SnapshotItem *snapshot = item.second ? item.second : snapshotOfNode(item.first);
    if (!snapshot) {
        return;
    }
    // Relaying out only for another snapshot keeps the zoom while moving within one tree.
    if (snapshot != m_view->layout().snapshot()) {
        m_view->setSnapshot(snapshot, m_invertedAction->isChecked());
        // Matches belong to the old frames, so the search is run again on the new ones.
        if (!m_searchField->text().isEmpty()) {
            searchChanged(m_searchField->text());
        }
        if (!m_pendingZoom.isEmpty()) {
            // A zoom restored before any snapshot was shown is applied once; std::exchange leaves
            // the pending path empty.
            zoomToPath(std::exchange(m_pendingZoom, {}));
        }
    }
    m_selectedNode = item.first;
    // A node's frame is selected, which may be -1 if no frame shows it; a snapshot alone selects
    // the root.
    m_view->setSelectedFrame(item.first ? m_view->layout().frameOfNode(item.first) : 0);
    refreshHeader();
}

QVariant FlameGraphTab::viewState() const
{
    // A zoom restored but not applied yet is saved as it is, so it is not lost.
    return QVariantMap {
        {QStringLiteral("zoom"), m_pendingZoom.isEmpty() ? zoomPath() : m_pendingZoom},
        {QStringLiteral("inverted"), m_invertedAction->isChecked()},
        {QStringLiteral("colorByCost"), m_colorByCostAction->isChecked()},
        {QStringLiteral("search"), m_searchField->text()},
    };
}

void FlameGraphTab::restoreViewState(const QVariant &state)
{
    const QVariantMap values = state.toMap();
    // An empty or non-map state leaves the view as it is.
    if (values.isEmpty()) {
        return;
    }
    // Setting the checked state emits toggled when it changes, which lays out again or recolours
    // through the connected slots; the search text likewise runs the search.
    m_invertedAction->setChecked(values.value(QStringLiteral("inverted")).toBool());
    m_colorByCostAction->setChecked(values.value(QStringLiteral("colorByCost")).toBool());
    m_searchField->setText(values.value(QStringLiteral("search")).toString());
    const QVariantList path = values.value(QStringLiteral("zoom")).toList();
    if (m_view->layout().snapshot()) {
        zoomToPath(path);
    } else {
        // With no snapshot shown yet, the zoom waits for showItem to apply it.
        m_pendingZoom = path;
    }
}

QVariantList FlameGraphTab::zoomPath() const
{
    // Frame numbers mean nothing in another file; labels from the root do.
    const Massif::FlameGraphLayout &layout = m_view->layout();
    QVariantList path;
    // Walks up from the zoom frame to just below the root, prepending, so the path runs from the
    // root outwards; an unzoomed view gives an empty path.
    for (int frame = m_view->zoomFrame(); frame > 0; frame = layout.frame(frame).parent) {
        path.prepend(layout.frame(frame).label);
    }
    return path;
}

void FlameGraphTab::zoomToPath(const QVariantList &path)
{
    const Massif::FlameGraphLayout &layout = m_view->layout();
    int frame = 0;
    // Descends one level per label, taking the first child with that label.
    for (const QVariant &label : path) {
        const QList<int> children = layout.children(frame);
        const auto child = std::find_if(children.cbegin(), children.cend(), [&layout, wanted = label.toByteArray()](int index) {
            return layout.frame(index).label == wanted;
        });
        if (child == children.cend()) {
            // Stops at the first label with no match, so a path [a, b, c] without c zooms to b.
            break;
        }
        frame = *child;
    }
    if (frame > 0) {
        m_view->zoomTo(frame);
    }
}

void FlameGraphTab::frameActivated(int index)
{
    const Massif::FlameGraphLayout &layout = m_view->layout();
    // The root stands for the whole snapshot; every other frame for its heap tree node.
    const Massif::ModelItem item = index == 0 ? Massif::ModelItem(nullptr, layout.snapshot()) : Massif::ModelItem(layout.frame(index).node, nullptr);
    m_pendingItem = item;
    m_selectedNode = item.first;
    // The selection comes back through the document; it is shown already.
    m_selectionLock = true;
    Q_EMIT modelItemSelected(item);
    m_selectionLock = false;
}

void FlameGraphTab::frameContextMenu(int index, const QPoint &globalPos)
{
    const Massif::FlameGraphLayout &layout = m_view->layout();
    QMenu menu;
    m_zoomAction->setData(index);
    // Zooming into the frame already zoomed into would change nothing.
    m_zoomAction->setEnabled(index != m_view->zoomFrame());
    menu.addAction(m_zoomAction);
    menu.addAction(m_resetZoomAction);
    // Other parts add their entries only for frames with a heap tree node; the root gets none.
    if (index > 0 && layout.frame(index).node) {
        menu.addSeparator();
        Q_EMIT contextMenuRequested(Massif::ModelItem(layout.frame(index).node, nullptr), &menu);
    }
    menu.exec(globalPos);
}

void FlameGraphTab::searchChanged(const QString &needle)
{
    const double share = m_view->search(needle);
    // The share is shown as a percentage with one decimal, e.g. 0.123 shows 12.3; an empty needle
    // clears the label.
    m_matchLabel->setText(needle.isEmpty() ? QString() : i18nc("@info:status", "%1% of the snapshot matched", QLocale().toString(share * 100.0, 'f', 1)));
}

void FlameGraphTab::setInverted(bool inverted)
{
    const Massif::SnapshotItem *snapshot = m_view->layout().snapshot();
    // With nothing shown yet the checked state is only read when a snapshot is next laid out.
    if (!snapshot) {
        return;
    }
    m_view->setSnapshot(snapshot, inverted);
    if (!m_searchField->text().isEmpty()) {
        searchChanged(m_searchField->text());
    }
    // The selection follows the node, since frame numbers differ between the normal and inverted
    // layouts.
    m_view->setSelectedFrame(m_selectedNode ? m_view->layout().frameOfNode(m_selectedNode) : -1);
    refreshHeader();
}

void FlameGraphTab::refreshHeader()
{
    const Massif::FlameGraphLayout &layout = m_view->layout();
    // Kept in step here because zoomChanged reaches this method.
    m_resetZoomAction->setEnabled(m_view->isZoomed());
    if (!layout.snapshot()) {
        m_header->clear();
        return;
    }
    QString text = layout.displayText(0);
    // Also the title of a saved or printed graph, which must say how to read it.
    if (layout.isInverted()) {
        text = i18nc("@label %1: snapshot and its cost", "%1, inverted", text);
    }
    // An xtree file has no peak: its first tree is no more than the others.
    const bool hasPeak = data && !data->isXtree();
    // Only one of the peak notes is added: the peak snapshot is named as such, a peak tree
    // standing in for it gets the notice why.
    if (hasPeak && layout.snapshot() == data->peak()) {
        text = i18nc("@label %1: snapshot and its cost", "%1 (peak)", text);
    } else if (hasPeak && layout.snapshot() == data->peakTree()) {
        text = i18nc("@label %1: snapshot and its cost, %2: why it stands for the peak", "%1. %2", text, Massif::peakTreeNotice(data));
    }
    if (m_view->isZoomed()) {
        // The zoom frame's own text is added, e.g. "…, zoomed into main".
        text = i18nc("@label %1: snapshot, %2: function zoomed into", "%1, zoomed into %2", text, layout.displayText(m_view->zoomFrame()));
    }
    m_header->setText(text);
}

void FlameGraphTab::saveCurrentGraph()
{
    const QString svgFilter = i18n("SVG Image (*.svg)");
    const QString pngFilter = i18n("PNG Image (*.png)");
    // SVG is the type chosen unless the user picks another.
    QString filter = svgFilter;
    QString fileName =
        QFileDialog::getSaveFileName(this, i18nc("@title:window", "Save Flame Graph"), QString(), svgFilter + QLatin1String(";;") + pngFilter, &filter);
    if (fileName.isEmpty()) {
        return;
    }
    // A name typed without a suffix gets the one of the chosen type.
    if (QFileInfo(fileName).suffix().isEmpty()) {
        // E.g. "graph" saved with the PNG filter becomes "graph.png".
        fileName += filter == pngFilter ? QLatin1String(".png") : QLatin1String(".svg");
    }
    saveImage(fileName);
}

void FlameGraphTab::showPrintPreview()
{
    // Screen resolution makes the printer's pixels match the view's, so row heights and fonts keep
    // their on-screen sizes before scaling.
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(i18nc("@title:window", "Flame Graph Print Preview"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &FlameGraphTab::print);
    preview.exec();
}

void FlameGraphTab::print(QPrinter *printer) const
{
    QPainter painter(printer);
    if (!painter.isActive()) {
        return;
    }
    // As saved: the title line, then the graph as zoomed, without the
    // selection; shrunk to fit the page, never enlarged.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    // A local copy of the view's painter, so clearing the selection here leaves the view as it is.
    Massif::FlameGraphPainter graph = m_view->graphPainter();
    graph.setSelectedFrame(-1);
    // At least one pixel each way, so the scale below never divides by zero.
    const QSizeF canvas(std::max(1, m_view->viewport()->width()), std::max(1, graph.graphHeight()));
    const QSizeF whole(canvas.width(), canvas.height() + Massif::FlameGraphPainter::TitleHeight);
    // E.g. a 1000 by 428 graph on an 800 by 1000 page is scaled by min(1, 0.8, 2.34) = 0.8.
    const double scale = std::min({1.0, page.width() / whole.width(), page.height() / whole.height()});
    painter.scale(scale, scale);
    painter.setFont(m_view->font());
    Massif::FlameGraphPainter::paintTitle(&painter, canvas.width(), m_header->text());
    painter.translate(0, Massif::FlameGraphPainter::TitleHeight);
    // The whole canvas counts as exposed, so every row is painted.
    graph.paint(&painter, canvas, QRectF(QPointF(0, 0), canvas));
}

bool FlameGraphTab::saveImage(const QString &fileName)
{
    bool saved = false;
    // A case-insensitive "svg" suffix selects the vector writer; any other name goes through the
    // view's rendered image.
    if (QFileInfo(fileName).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        Massif::FlameGraphSvgWriter writer(m_view->layout());
        // At least 800 pixels wide, so a narrow window still gives a readable file.
        writer.setWidth(std::max(800, m_view->viewport()->width()));
        writer.setRowHeight(m_view->graphPainter().rowHeight());
        writer.setZoomFrame(m_view->zoomFrame());
        writer.setColorByCost(m_colorByCostAction->isChecked());
        writer.setTitle(m_header->text());
        if (m_saveInColorSchemeAction->isChecked()) {
            // The colour scheme's base and text colours replace the default black on white.
            writer.setPageColors(m_view->palette().color(QPalette::Base), m_view->palette().color(QPalette::Text));
        }
        saved = writer.write(fileName);
    } else {
        saved = m_view->renderImage(m_header->text(), m_saveInColorSchemeAction->isChecked()).save(fileName);
    }
    if (!saved) {
        // Any failure, of either writer, is reported once here.
        KMessageBox::error(this, i18n("Failed to save the image to %1.", fileName), QString());
    }
    return saved;
}
