/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "graphview.h"

#include "graphelementitem.h"
#include "graphpanner.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsScene>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace GraphViewer {

namespace {
// zoomIn multiplies the zoom by this and zoomOut divides by it, so in then out returns to the same
// factor unless a limit was hit.
constexpr double ZoomStep = 1.25;
// The two limits are applied by both scaleBy and setZoomFactor.
constexpr double MinimumZoom = 0.01;
constexpr double MaximumZoom = 20.0;
// The gap in pixels between the viewport's edge and both the panner and the status label.
constexpr int PannerMargin = 6;
// Graphviz's text is 14 points high; below this zoom it gets hard to read.
constexpr double ReadableZoom = 0.8;
} // namespace

// The scene, the panner and the label are all children of this view; the panner is given this view
// as the one it renders and steers.
GraphView::GraphView(QWidget *parent)
    : QGraphicsView(parent), m_scene(new QGraphicsScene(this)), m_panner(new GraphPanner(this, this)), m_status(new QLabel(this))
{
    setScene(m_scene);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // A left drag pans the view; mouseReleaseEvent therefore tells a click from a drag by the
    // distance moved.
    setDragMode(QGraphicsView::ScrollHandDrag);
    // scale() then keeps the scene point under the pointer fixed, which makes the wheel zoom
    // around the pointer.
    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setBackgroundBrush(palette().color(QPalette::Base));
    // The graph takes no drops: files dropped on it go to the window, which opens them.
    setAcceptDrops(false);
    viewport()->setAcceptDrops(false);
    // The panner stays hidden until placePanner finds a graph with nodes and enough room.
    m_panner->hide();
    m_status->setObjectName(QStringLiteral("graphStatus"));
    m_status->setAutoFillBackground(true);
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->setMargin(6);
    m_status->hide();
}

void GraphView::changeEvent(QEvent *event)
{
    QGraphicsView::changeEvent(event);
    // The colour scheme changed: the graph's background and its overview follow it.
    if (event->type() == QEvent::PaletteChange) {
        setBackgroundBrush(palette().color(QPalette::Base));
        // Once every widget has the new palette: a new colour scheme reaches
        // the panner and the viewport, whose colours it draws with, after us.
        QMetaObject::invokeMethod(m_panner, &GraphPanner::updatePicture, Qt::QueuedConnection);
    }
}

void GraphView::setStatus(const QString &text)
{
    m_status->setText(text);
    // Empty text hides the label, after which placeStatus does nothing.
    m_status->setVisible(!text.isEmpty());
    placeStatus();
}

// Centred at the top, over whatever graph is still shown.
void GraphView::placeStatus()
{
    // A hidden label needs no geometry; setStatus and resizeEvent place it again once it is shown.
    if (m_status->isHidden()) {
        return;
    }
    const QRect area = viewport()->geometry();
    m_status->adjustSize();
    // The label is kept no larger than the viewport, so a long text is cut off rather than
    // spilling over it.
    const QSize size = m_status->size().boundedTo(area.size());
    // Example: a viewport starting at x = 1 and 500 wide with a 200-wide label puts the label at x
    // = 1 + 150 = 151 and y = top + 6.
    m_status->setGeometry(area.left() + (area.width() - size.width()) / 2, area.top() + PannerMargin, size.width(), size.height());
    m_status->raise();
}

void GraphView::mousePressEvent(QMouseEvent *event)
{
    // Stored before the base handler runs, for mouseReleaseEvent to measure how far the pointer
    // moved.
    m_pressPosition = event->position().toPoint();
    QGraphicsView::mousePressEvent(event);
}

// Dragging pans; only a click that stays in place selects a node.
void GraphView::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler runs first so that the drag mode ends its pan in every case.
    QGraphicsView::mouseReleaseEvent(event);
    // A movement shorter than the platform's drag distance counts as a click: with a distance of
    // 10, moving 3 right and 4 down (7) still selects.
    if (event->button() != Qt::LeftButton || (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        return;
    }
    // items() lists the topmost item first, so the node drawn on top wins; edges are skipped.
    const QList<QGraphicsItem *> hits = items(event->position().toPoint());
    for (QGraphicsItem *hit : hits) {
        // The type check comes before the cast, so only items of GraphElementItem's type are cast.
        if (hit->type() == GraphElementItem::Type && static_cast<GraphElementItem *>(hit)->kind() == GraphElementItem::Node) {
            auto *node = static_cast<GraphElementItem *>(hit);
            if (m_highlighted) {
                m_highlighted->setHighlighted(false);
            }
            m_highlighted = node;
            node->setHighlighted(true);
            Q_EMIT nodeClicked(node->id());
            return;
        }
    }
}

void GraphView::contextMenuEvent(QContextMenuEvent *event)
{
    const QList<QGraphicsItem *> hits = items(event->pos());
    for (const QGraphicsItem *hit : hits) {
        if (hit->type() == GraphElementItem::Type && static_cast<const GraphElementItem *>(hit)->kind() == GraphElementItem::Node) {
            Q_EMIT nodeContextMenuRequested(static_cast<const GraphElementItem *>(hit)->id(), event->globalPos());
            return;
        }
    }
    QGraphicsView::contextMenuEvent(event);
}

void GraphView::setGraph(const GraphLayout &layout)
{
    // The overview is drawn once, for the new graph only.
    m_highlighted = nullptr;
    // The highlight and node table are emptied before scene->clear() deletes the items they point
    // to, so neither keeps a dangling pointer.
    m_nodes.clear();
    m_scene->clear();
    // Edges are added before nodes: at equal Z, items added later stack above, so nodes cover the
    // ends of edges.
    for (const GraphElement &edge : layout.edges) {
        m_scene->addItem(new GraphElementItem(GraphElementItem::Edge, edge));
    }
    for (const GraphElement &node : layout.nodes) {
        auto *item = new GraphElementItem(GraphElementItem::Node, node);
        m_scene->addItem(item);
        // A repeated id replaces the earlier entry, so centerOnNode finds the last node with that
        // id.
        m_nodes.insert(node.id, item);
    }
    // The 10-unit margin keeps outer nodes off the edge of the view and of the panner's picture.
    setSceneRect(layout.bounds.adjusted(-10, -10, 10, 10));
    // The picture is redrawn for the new scene before placing, and placePanner uses m_nodes to
    // decide whether to show the panner.
    m_panner->updatePicture();
    placePanner();
}

void GraphView::clearGraph()
{
    m_highlighted = nullptr;
    m_nodes.clear();
    m_scene->clear();
    // With an empty scene rect the panner's picture is blank, and placePanner hides it because
    // m_nodes is empty.
    setSceneRect(QRectF());
    m_panner->updatePicture();
    placePanner();
}

void GraphView::zoomIn()
{
    scaleBy(ZoomStep);
}

void GraphView::zoomOut()
{
    scaleBy(1 / ZoomStep);
}

void GraphView::setZoomFactor(double factor)
{
    const double zoom = std::clamp(factor, MinimumZoom, MaximumZoom);
    // The centre is recorded before the transform is replaced and restored after, so the new zoom
    // is about the viewport's centre rather than the pointer.
    const QPointF center = mapToScene(viewport()->rect().center());
    setTransform(QTransform::fromScale(zoom, zoom));
    centerOn(center);
    m_panner->update();
}

double GraphView::zoomFactor() const
{
    // The transforms set in this class are only uniform scales, so the horizontal scale is the
    // zoom.
    return transform().m11();
}

void GraphView::scaleBy(double factor)
{
    // scale() multiplies the current transform, so it gets the ratio of new to old zoom: at 20,
    // zoomIn asks for 25, clamps to 20 and scales by 1, changing nothing.
    const double zoom = std::clamp(zoomFactor() * factor, MinimumZoom, MaximumZoom);
    scale(zoom / zoomFactor(), zoom / zoomFactor());
    m_panner->update();
}

void GraphView::setPannerPosition(KGraphViewer::KGraphViewerInterface::PannerPosition position)
{
    m_pannerPosition = position;
    placePanner();
}

void GraphView::setPannerEnabled(bool enabled)
{
    m_pannerEnabled = enabled;
    placePanner();
}

bool GraphView::centerOnNode(const QString &nodeId)
{
    // An unknown id yields null from value(), so the method reports false without moving the view.
    const GraphElementItem *item = m_nodes.value(nodeId);
    if (!item) {
        return false;
    }
    centerOn(item);
    m_panner->update();
    return true;
}

void GraphView::showReadable(const QString &nodeId)
{
    const QRectF graph = sceneRect();
    const QSizeF area = viewport()->size();
    if (graph.isEmpty() || area.isEmpty()) {
        return;
    }
    // The largest zoom at which the whole scene fits: an 800×600 viewport and a 1000×500 scene
    // give min(0.8, 1.2) = 0.8, just readable; a 2000×500 scene gives 0.4, so the node is shown at
    // full size instead.
    const double fit = std::min(area.width() / graph.width(), area.height() / graph.height());
    if (fit >= ReadableZoom) {
        setTransform(QTransform::fromScale(std::min(fit, 1.0), std::min(fit, 1.0)));
        centerOn(graph.center());
    } else {
        // The identity transform is full size, one graph point per pixel.
        setTransform(QTransform());
        if (!centerOnNode(nodeId)) {
            // When the node is missing, the graph's centre is shown at full size instead.
            centerOn(graph.center());
        }
    }
    m_panner->update();
}

// A mouse wheel zooms around the pointer; a touchpad's smooth scrolling
// scrolls, unless Ctrl is held.
void GraphView::wheelEvent(QWheelEvent *event)
{
    // Mouse wheels report neither a scroll phase nor a pixel delta; touchpads report one or both.
    const bool touchpad = event->phase() != Qt::NoScrollPhase || !event->pixelDelta().isNull();
    if (touchpad && !(event->modifiers() & Qt::ControlModifier)) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    // One wheel notch is 120 eighths of a degree, so one notch zooms by 1.25 and -240 by 1.25⁻² =
    // 0.64.
    const int steps = event->angleDelta().y();
    // A purely horizontal turn has no vertical delta and neither zooms nor scrolls.
    if (steps == 0) {
        return;
    }
    scaleBy(std::pow(ZoomStep, steps / 120.0));
    event->accept();
}

void GraphView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    // The panner's size is bounded by the viewport's, so it is placed again on each resize.
    placePanner();
    placeStatus();
}

void GraphView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // Scrolling covers drag pans, scroll bars and centerOn, so the panner's frame follows every
    // movement of the view.
    m_panner->update();
}

void GraphView::placePanner()
{
    const bool show = m_pannerEnabled && !m_nodes.isEmpty();
    const QRect area = viewport()->geometry();
    QSize size = m_panner->sizeHint();
    // At most a third of the viewport each way: a 300×240 viewport shrinks the 200×150 hint to
    // 100×80, and anything below 40×30 hides the panner.
    size = size.boundedTo(QSize(area.width() / 3, area.height() / 3));
    if (!show || size.width() < 40 || size.height() < 30) {
        m_panner->hide();
        return;
    }
    // A resize makes the panner re-render its whole picture, so it is resized only when the size
    // really changes.
    if (m_panner->size() != size) {
        m_panner->resize(size);
    }
    using Position = KGraphViewer::KGraphViewerInterface::PannerPosition;
    // Auto matches neither left nor top, so it is placed bottom right, like BottomRight.
    const bool left = m_pannerPosition == Position::TopLeft || m_pannerPosition == Position::BottomLeft;
    const bool top = m_pannerPosition == Position::TopLeft || m_pannerPosition == Position::TopRight;
    // QRect::right() is left + width - 1, hence the + 1: an area 600 wide from x = 0 gives x = 599
    // - 200 - 6 + 1 = 394, leaving exactly 6 pixels to the right edge.
    const int x = left ? area.left() + PannerMargin : area.right() - size.width() - PannerMargin + 1;
    const int y = top ? area.top() + PannerMargin : area.bottom() - size.height() - PannerMargin + 1;
    m_panner->move(x, y);
    m_panner->show();
    m_panner->raise();
}

} // namespace GraphViewer
