/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "flamegraphview.h"

#include "eventunit.h"
#include "snapshotitem.h"

#include <KLocalizedString>

#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

// m_painter is given m_layout, which the class declares first and so is constructed before it.
// Rows are at least 16 pixels tall, otherwise the font height plus 4: a 13-pixel font gives
// 17-pixel rows.
FlameGraphView::FlameGraphView(QWidget *parent) : QAbstractScrollArea(parent), m_painter(m_layout)
{
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setMouseTracking(true);
    m_painter.setRowHeight(std::max(16, fontMetrics().height() + 4));
}

void FlameGraphView::setSnapshot(const Massif::SnapshotItem *snapshot, bool inverted)
{
    // The painter hears of the new layout before updateScrollBar() reads its graphHeight(). The
    // history is dropped because its indices belong to the old layout. The bar then goes to its
    // maximum, so a new snapshot opens at the bottom, on the root row.
    m_layout.setEvent(Massif::eventOfSnapshot(m_data, snapshot));
    m_layout.setSnapshot(snapshot, inverted);
    m_painter.layoutChanged();
    m_zoomHistory.clear();
    updateScrollBar();
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    viewport()->update();
    Q_EMIT zoomChanged();
}

void FlameGraphView::setSelectedFrame(int index)
{
    // An index past the last frame counts as no selection.
    if (index >= m_layout.frameCount()) {
        index = -1;
    }
    // A frame outside the zoomed subtree, neither above nor below the zoom frame, resets the zoom
    // to the root. For example, when zoomed into one branch, selecting a frame in a sibling branch
    // shows the whole graph again.
    if (index >= 0 && !m_layout.isAncestorOf(zoomFrame(), index) && !m_layout.isAncestorOf(index, zoomFrame())) {
        resetZoom();
    }
    m_painter.setSelectedFrame(index);
    if (index >= 0) {
        ensureVisible(index);
    }
    viewport()->update();
}

void FlameGraphView::zoomTo(int index)
{
    // Bad indices and the frame already zoomed into are ignored, so repeated double clicks push no
    // duplicate history entries.
    if (index < 0 || index >= m_layout.frameCount() || index == zoomFrame()) {
        return;
    }
    // The previous zoom frame is pushed so zoomOut() can step back to it.
    m_zoomHistory << zoomFrame();
    m_painter.setZoomFrame(index);
    viewport()->update();
    Q_EMIT zoomChanged();
}

void FlameGraphView::zoomOut()
{
    if (!isZoomed()) {
        return;
    }
    // With an empty history, for instance after a zoom set without steps, one step out goes
    // straight to the root, frame 0.
    m_painter.setZoomFrame(m_zoomHistory.isEmpty() ? 0 : m_zoomHistory.takeLast());
    viewport()->update();
    Q_EMIT zoomChanged();
}

void FlameGraphView::resetZoom()
{
    // The history is cleared even when not zoomed; zoomChanged is emitted only when the zoom
    // really moves.
    m_zoomHistory.clear();
    if (isZoomed()) {
        m_painter.setZoomFrame(0);
        viewport()->update();
        Q_EMIT zoomChanged();
    }
}

void FlameGraphView::setColorByCost(bool byCost)
{
    m_painter.setColorByCost(byCost);
    viewport()->update();
}

void FlameGraphView::setColorFunction(Massif::FlameGraphPainter::ColorFunction function)
{
    m_painter.setColorFunction(std::move(function));
    viewport()->update();
}

void FlameGraphView::setToolTipRows(std::function<QString(const Massif::TreeLeafItem *node)> rows)
{
    m_toolTipRows = std::move(rows);
}

QString FlameGraphView::frameToolTip(int index) const
{
    QString text = m_layout.toolTip(index);
    const QString rows = m_toolTipRows ? m_toolTipRows(m_layout.frame(index).node) : QString();
    if (!rows.isEmpty()) {
        // The root's tooltip is a line of its own, without a list.
        const qsizetype listEnd = text.lastIndexOf(QLatin1String("</dl>"));
        if (listEnd < 0) {
            text += QLatin1String("<dl>") + rows + QLatin1String("</dl>");
        } else {
            // The rows go in just before the closing tag, so they become part of the layout's own
            // list.
            text.insert(listEnd, rows);
        }
    }
    return text;
}

double FlameGraphView::search(const QString &needle)
{
    // The highlighting lives in the layout, so only a repaint is needed here.
    const double share = m_layout.search(needle);
    viewport()->update();
    return share;
}

void FlameGraphView::settingsChanged()
{
    m_painter.textsChanged();
    viewport()->update();
}

QSizeF FlameGraphView::canvasSize() const
{
    // Never shorter than the viewport, so a graph with few rows is still laid out over the full
    // viewport height.
    return QSizeF(viewport()->width(), std::max(viewport()->height(), m_painter.graphHeight()));
}

double FlameGraphView::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void FlameGraphView::updateScrollBar()
{
    // Kept at the same distance from the bottom, where the root is.
    QScrollBar *bar = verticalScrollBar();
    // Example: maximum 200 and value 150 give 50; if the maximum becomes 300, the value becomes
    // 250, keeping the same rows in view.
    const int fromBottom = bar->maximum() - bar->value();
    bar->setRange(0, std::max(0, m_painter.graphHeight() - viewport()->height()));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(m_painter.rowHeight());
    bar->setValue(bar->maximum() - fromBottom);
}

int FlameGraphView::frameAt(const QPoint &pos) const
{
    // Viewport points become canvas points by adding the scroll offset.
    return m_painter.frameAt(QPointF(pos) + QPointF(0, scrollOffset()), canvasSize());
}

QRect FlameGraphView::frameRect(int index) const
{
    const QRectF rect = m_painter.frameRect(index, canvasSize());
    // Back from canvas to viewport coordinates; an empty rect stays empty so callers can tell the
    // frame is not drawn.
    return rect.isEmpty() ? QRect() : rect.translated(0, -scrollOffset()).toAlignedRect();
}

QImage FlameGraphView::renderImage(const QString &title, bool inColorScheme) const
{
    // The image is at least 1×1 pixel, and taller by the title band when a title is given.
    const int top = title.isEmpty() ? 0 : Massif::FlameGraphPainter::TitleHeight;
    const QSize graph(std::max(1, viewport()->width()), std::max(1, m_painter.graphHeight()));
    QImage image(graph + QSize(0, top), QImage::Format_ARGB32_Premultiplied);
    image.fill(inColorScheme ? palette().color(QPalette::Base) : QColor(Qt::white));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    Massif::FlameGraphPainter::paintTitle(&painter, graph.width(), title, inColorScheme ? palette().color(QPalette::Text) : QColor(Qt::black));
    painter.translate(0, top);
    // A copy of the painter drops the selection so the view's own highlight is untouched.
    Massif::FlameGraphPainter unselected = m_painter;
    unselected.setSelectedFrame(-1);
    // The exposed rect covers the whole graph, so every row is painted, not just the visible ones.
    unselected.paint(&painter, graph, QRectF(QPointF(0, 0), graph));
    painter.end();
    return image;
}

void FlameGraphView::ensureVisible(int index)
{
    const QRect rect = frameRect(index);
    if (rect.isEmpty()) {
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    // Scrolls only by as much as the frame sticks out: a frame with its top at -30 moves the bar
    // up by 30; a frame already in view leaves it alone.
    if (rect.top() < 0) {
        bar->setValue(bar->value() + rect.top());
    } else if (rect.bottom() > viewport()->height()) {
        bar->setValue(bar->value() + rect.bottom() - viewport()->height());
    }
}

void FlameGraphView::activate(int index)
{
    // A negative index, such as a missing child, parent or sibling from the keyboard, does
    // nothing.
    if (index < 0) {
        return;
    }
    setSelectedFrame(index);
    Q_EMIT frameActivated(index);
}

bool FlameGraphView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int index = frameAt(help->pos());
        if (index >= 0) {
            // Passing the frame rect makes the tooltip go away once the pointer leaves that frame.
            QToolTip::showText(help->globalPos(), frameToolTip(index), viewport(), frameRect(index));
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        // The event counts as handled either way, so the base class shows no tooltip of its own.
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void FlameGraphView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const double offset = scrollOffset();
    painter.save();
    // The painter works in canvas coordinates, so the exposed rect is shifted down by the offset
    // while the drawing is shifted up by it.
    painter.translate(0, -offset);
    m_painter.paint(&painter, canvasSize(), QRectF(event->rect()).translated(0, offset));
    painter.restore();
    const Massif::SnapshotItem *snapshot = m_layout.snapshot();
    // The notice is drawn after restore(), in viewport coordinates, so it stays centred whatever
    // the scroll position.
    if (snapshot && !snapshot->heapTree()) {
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(viewport()->rect().adjusted(20, 20, -20, -20),
                         Qt::AlignCenter | Qt::TextWordWrap,
                         i18nc("@info", "Snapshot #%1 has no heap tree: massif records one only for detailed and peak snapshots.", snapshot->number()));
    }
}

void FlameGraphView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Run after the base class so the viewport already has its new height.
    updateScrollBar();
}

void FlameGraphView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        activate(frameAt(event->position().toPoint()));
    }
    // The base handler still runs after activation.
    QAbstractScrollArea::mousePressEvent(event);
}

void FlameGraphView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // A left double click is consumed here; its first click has already selected the frame.
        zoomTo(frameAt(event->position().toPoint()));
        return;
    }
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void FlameGraphView::wheelEvent(QWheelEvent *event)
{
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // With Ctrl, the wheel zooms one level at a time towards the frame under it.
    if (event->angleDelta().y() > 0) {
        int index = frameAt(event->position().toPoint());
        // Climbs from the frame under the pointer to its ancestor that is a direct child of the
        // zoom frame. Example: zoomed at 0, pointer on frame 9 whose parent is 4, and 4's parent
        // is 0: it zooms into 4. A frame outside the zoomed subtree ends at 0 or -1, and nothing
        // happens.
        while (index > 0 && m_layout.frame(index).parent != zoomFrame()) {
            index = m_layout.frame(index).parent;
        }
        if (index > 0 && m_layout.frame(index).parent == zoomFrame()) {
            zoomTo(index);
        }
    } else if (event->angleDelta().y() < 0) {
        zoomOut();
    }
    event->accept();
}

void FlameGraphView::keyPressEvent(QKeyEvent *event)
{
    // With no selection, each arrow key starts at the root. The root row is at the bottom, so Up
    // goes to the first child and Down goes to the parent.
    const int selected = selectedFrame();
    const auto siblingOf = [this](int index, int step) {
        const int parent = m_layout.frame(index).parent;
        // The root has parent -1 and no siblings.
        if (parent < 0) {
            return -1;
        }
        const QList<int> siblings = m_layout.children(parent);
        const qsizetype at = siblings.indexOf(index) + step;
        return at >= 0 && at < siblings.size() ? siblings.at(at) : -1;
    };
    switch (event->key()) {
    case Qt::Key_Up:
        activate(selected < 0 ? 0 : (m_layout.children(selected).isEmpty() ? -1 : m_layout.children(selected).first()));
        break;
    case Qt::Key_Down:
        activate(selected < 0 ? 0 : m_layout.frame(selected).parent);
        break;
    case Qt::Key_Left:
        activate(selected < 0 ? 0 : siblingOf(selected, -1));
        break;
    case Qt::Key_Right:
        activate(selected < 0 ? 0 : siblingOf(selected, 1));
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // zoomTo() ignores -1, so Return without a selection does nothing.
        zoomTo(selected);
        break;
    case Qt::Key_Backspace:
        zoomOut();
        break;
    case Qt::Key_Home:
        resetZoom();
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void FlameGraphView::contextMenuEvent(QContextMenuEvent *event)
{
    // Outside any frame, no signal is emitted and no menu appears.
    const int index = frameAt(event->pos());
    if (index >= 0) {
        Q_EMIT contextMenuRequested(index, event->globalPos());
    }
}
