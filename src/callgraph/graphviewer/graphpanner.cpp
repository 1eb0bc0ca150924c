/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "graphpanner.h"

#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

namespace GraphViewer {

// The panner keeps the view pointer it is given and uses it in every paint, resize and click, so
// that view must stay valid for the panner's whole life.
GraphPanner::GraphPanner(QGraphicsView *view, QWidget *parent) : QWidget(parent), view(view)
{
    setObjectName(QStringLiteral("graphPanner"));
    setCursor(Qt::PointingHandCursor);
    // paintEvent covers every pixel with the picture, which is filled to the widget's full size,
    // so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(sizeHint());
}

QSize GraphPanner::sizeHint() const
{
    return QSize(200, 150);
}

// Where the scene appears inside the widget, keeping its proportions.
QRectF GraphPanner::pictureRect() const
{
    const QRectF scene = view->sceneRect();
    // The 2-pixel inset keeps the scene clear of the 1-pixel border that paintEvent draws.
    const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
    // With no scene or no room, the whole inset area is returned; moveViewTo checks for this and
    // does nothing.
    if (scene.isEmpty() || area.isEmpty()) {
        return area;
    }
    QSizeF size = scene.size();
    // For example, a 400×100 scene in the 196×146 area of a 200×150 widget scales by 0.49 to
    // 196×49, and centring puts its top left at (2, 50.5).
    size.scale(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

// Renders the scene once into a pixmap that paintEvent only copies, so the picture goes stale
// until this runs again on resize, a new graph or a palette change.
void GraphPanner::updatePicture()
{
    const qreal ratio = devicePixelRatioF();
    // The pixmap is sized in device pixels and tagged with the ratio, so it stays sharp on
    // high-DPI screens and still covers exactly the widget's logical size.
    picture = QPixmap(size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(palette().color(QPalette::Base));
    if (view->scene() && !view->sceneRect().isEmpty()) {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF scene = view->sceneRect();
        const QRectF target = pictureRect();
        // These three steps map scene coordinates onto pictureRect(); because that rectangle keeps
        // the scene's aspect ratio, both scales are equal, which paintEvent and moveViewTo rely on
        // when they use only the width.
        painter.translate(target.topLeft());
        painter.scale(target.width() / scene.width(), target.height() / scene.height());
        painter.translate(-scene.topLeft());
        // The items are handed the view's viewport as the view hands it to
        // them, where the scene's render() hands them none, as for print:
        // the edges then take the colour scheme's text colour, not black.
        QStyleOptionGraphicsItem option;
        option.initFrom(view->viewport());
        // Ascending stacking order paints the bottom items first, so items higher in the stack
        // cover them as they do in the view.
        const QList<QGraphicsItem *> items = view->scene()->items(scene, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder);
        for (QGraphicsItem *item : items) {
            if (item->isVisible()) {
                painter.save();
                // The item's own placement is combined with the scene-to-picture transform; save
                // and restore undo it before the next item.
                painter.setTransform(item->sceneTransform(), true);
                item->paint(&painter, &option, view->viewport());
                painter.restore();
            }
        }
    }
    // Only schedules a repaint; the new pixmap appears at the next paintEvent.
    update();
}

void GraphPanner::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.drawPixmap(0, 0, picture);
    painter.setPen(palette().color(QPalette::Mid));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    // Only the frame is computed on each paint, so scrolling and zooming need just update(), not a
    // new picture.
    const QRectF scene = view->sceneRect();
    if (scene.isEmpty()) {
        return;
    }
    // The part of the scene the view shows, mapped into the picture.
    const QRectF visible = view->mapToScene(view->viewport()->rect()).boundingRect().intersected(scene);
    const QRectF target = pictureRect();
    // Example: a 400-wide scene drawn 196 wide gives a scale of 0.49, so a visible area starting
    // 100 units right of the scene's left edge puts the frame's left edge at 2 + 49 = 51.
    const qreal scale = target.width() / scene.width();
    const QRectF frame((visible.left() - scene.left()) * scale + target.left(),
                       (visible.top() - scene.top()) * scale + target.top(),
                       visible.width() * scale,
                       visible.height() * scale);
    QColor fill = palette().color(QPalette::Highlight);
    // An alpha of 50 out of 255 tints the frame lightly so the graph still shows through it.
    fill.setAlpha(50);
    painter.setBrush(fill);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
    painter.drawRect(frame);
}

void GraphPanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The picture's size depends on the widget's, so every resize redraws it.
    updatePicture();
}

void GraphPanner::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A press jumps the view so that the clicked point becomes its centre.
        moveViewTo(event->position());
    }
}

void GraphPanner::mouseMoveEvent(QMouseEvent *event)
{
    // In a move event button() is NoButton, so buttons(), the buttons held, tells whether the left
    // button is still down and the view should follow the drag.
    if (event->buttons() & Qt::LeftButton) {
        moveViewTo(event->position());
    }
}

void GraphPanner::moveViewTo(const QPointF &position)
{
    const QRectF scene = view->sceneRect();
    const QRectF target = pictureRect();
    // Both widths are divisors below, so an empty scene or picture must stop here.
    if (scene.isEmpty() || target.isEmpty()) {
        return;
    }
    // This inverts paintEvent's mapping from picture pixels back to scene units: with target left
    // 2, scene left 0 and scale 400/196, a click at x = 100 centres on scene x ≈ 200, the middle
    // of the graph.
    const qreal scale = scene.width() / target.width();
    view->centerOn(scene.left() + (position.x() - target.left()) * scale, scene.top() + (position.y() - target.top()) * scale);
}

} // namespace GraphViewer
