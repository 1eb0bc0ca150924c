/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "flamegraphpainter.h"
#include "colorcontrast.h"

#include "flamegraphlayout.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace Massif {

namespace {

// Room for at least a few characters before a frame gets text at all.
constexpr double MinimumTextWidth = 24.0;
constexpr double TextPadding = 3.0;

} // namespace

// Keeps only a reference to the layout, so the layout must outlive the painter; every geometry and
// colour query reads it live.
FlameGraphPainter::FlameGraphPainter(const FlameGraphLayout &layout) : m_layout(layout)
{
}

// Frame indexes from the previous layout point at other frames now, so the colour cache is
// refilled with zeros (not worked out yet), the texts are dropped, the zoom goes back to the root
// and the selection is cleared.
void FlameGraphPainter::layoutChanged()
{
    m_colors.assign(size_t(m_layout.frameCount()), 0);
    m_texts.clear();
    m_zoomFrame = 0;
    m_selectedFrame = -1;
}

void FlameGraphPainter::setColorByCost(bool byCost)
{
    // Only an actual change of mode empties the colour cache, so toggling to the same value keeps
    // the colours already worked out.
    if (m_colorByCost != byCost) {
        m_colorByCost = byCost;
        m_colors.assign(size_t(m_layout.frameCount()), 0);
    }
}

void FlameGraphPainter::setColorFunction(ColorFunction function)
{
    // A function cannot be compared with the old one, so the colour cache is always emptied here.
    m_colorFunction = std::move(function);
    m_colors.assign(size_t(m_layout.frameCount()), 0);
}

int FlameGraphPainter::graphHeight() const
{
    // One row per depth from 0 to maxDepth, e.g. maxDepth 4 with 18-pixel rows gives 90; an empty
    // layout has no height at all.
    return m_layout.frameCount() ? (m_layout.maxDepth() + 1) * m_rowHeight : 0;
}

double FlameGraphPainter::frameLeft(int index, double width) const
{
    const FlameFrame &zoom = m_layout.frame(m_zoomFrame);
    // Maps a layout fraction into pixels relative to the zoom frame: with the zoom frame at x 0.25
    // and width 0.5 on an 800-pixel canvas, a frame at x 0.5 starts at (0.5 - 0.25) / 0.5 * 800 =
    // 400.
    return (m_layout.frame(index).x - zoom.x) / zoom.width * width;
}

double FlameGraphPainter::frameWidth(int index, double width) const
{
    // Scales by the zoom frame's width, so a frame 0.1 wide under a zoom frame 0.5 wide is 0.1 /
    // 0.5 * 800 = 160 pixels on an 800-pixel canvas.
    return m_layout.frame(index).width / m_layout.frame(m_zoomFrame).width * width;
}

double FlameGraphPainter::rowTop(int depth, double canvasHeight) const
{
    // Rows count up from the canvas bottom: on a 100-pixel canvas with 18-pixel rows, depth 0
    // starts at 82 and depth 2 at 46.
    return canvasHeight - double(depth + 1) * m_rowHeight;
}

QRectF FlameGraphPainter::frameRect(int index, const QSizeF &canvas) const
{
    // A stale zoom index past the frame count would make frameLeft and frameWidth read outside the
    // layout, so nothing is placed then.
    if (index < 0 || index >= m_layout.frameCount() || m_zoomFrame >= m_layout.frameCount()) {
        return QRectF();
    }
    const FlameFrame &frame = m_layout.frame(index);
    const double top = rowTop(frame.depth, canvas.height());
    // Strict ancestors of the zoom frame contain its whole subtree, so they are stretched across
    // the full width below it.
    if (m_layout.isAncestorOf(index, m_zoomFrame) && index != m_zoomFrame) {
        return QRectF(0, top, canvas.width(), m_rowHeight);
    }
    // Frames outside the zoom frame's subtree, such as its siblings and their children, are not
    // drawn at all.
    if (!m_layout.isAncestorOf(m_zoomFrame, index)) {
        return QRectF();
    }
    return QRectF(frameLeft(index, canvas.width()), top, frameWidth(index, canvas.width()), m_rowHeight);
}

int FlameGraphPainter::frameAt(const QPointF &point, const QSizeF &canvas) const
{
    // Points left or right of the canvas hit nothing; an empty layout has nothing to hit.
    if (m_layout.frameCount() == 0 || point.x() < 0 || point.x() >= canvas.width()) {
        return -1;
    }
    const double fromBottom = canvas.height() - point.y();
    // A negative distance means the point lies below the canvas bottom, where no row is.
    if (fromBottom < 0) {
        return -1;
    }
    // The row under the point, e.g. 40 pixels above the bottom with 18-pixel rows is depth 2.
    const int depth = int(fromBottom / m_rowHeight);
    const FlameFrame &zoom = m_layout.frame(m_zoomFrame);
    if (depth < zoom.depth) {
        // Rows below the zoom frame show only its ancestors at full width, so any x there hits the
        // ancestor at that depth, found by climbing parents from the zoom frame.
        int ancestor = m_zoomFrame;
        while (ancestor >= 0 && m_layout.frame(ancestor).depth > depth) {
            ancestor = m_layout.frame(ancestor).parent;
        }
        return ancestor;
    }
    // The inverse of frameLeft: with the zoom frame at x 0.25, width 0.5, pixel 400 of 800 maps
    // back to 0.5.
    const double x = zoom.x + point.x() / canvas.width() * zoom.width;
    return m_layout.frameAt(x, depth, m_zoomFrame);
}

QColor FlameGraphPainter::frameColor(int index) const
{
    // The cache is resized when its size no longer matches the frame count, e.g. before the first
    // colour has been asked for.
    if (m_colors.size() != size_t(m_layout.frameCount())) {
        m_colors.assign(size_t(m_layout.frameCount()), 0);
    }
    QRgb &cached = m_colors[size_t(index)];
    if (cached == 0) {
        const FlameFrame &frame = m_layout.frame(index);
        // An outside colour function wins; an invalid colour falls through to the fixed root
        // colour, the summary colour, then cost or function colouring.
        QColor color = m_colorFunction ? m_colorFunction(frame.node) : QColor();
        if (color.isValid()) {
            // Set from outside.
        } else if (index == 0) {
            color = QColor(232, 186, 120);
        } else if (frame.summary) {
            color = FlameGraphLayout::summaryColor();
        } else if (m_colorByCost) {
            // The frame's share of the total, e.g. 250 of 1000 gives 0.25; a zero total gives 0
            // instead of dividing by zero.
            color = FlameGraphLayout::costColor(m_layout.totalCost() ? double(frame.cost) / double(m_layout.totalCost()) : 0.0);
        } else {
            color = FlameGraphLayout::functionColor(m_layout.function(index));
        }
        // Opaque colours are never 0, which marks a colour not worked out yet.
        cached = color.rgb();
    }
    return QColor::fromRgb(cached);
}

QString FlameGraphPainter::frameText(int index) const
{
    // Texts are cached per frame index until layoutChanged or textsChanged clears them.
    auto it = m_texts.constFind(index);
    if (it == m_texts.constEnd()) {
        it = m_texts.insert(index, m_layout.displayText(index));
    }
    return *it;
}

int FlameGraphPainter::paint(QPainter *painter, const QSizeF &canvas, const QRectF &exposed) const
{
    // Nothing is drawn for an empty layout or a zoom index past the frames, and 0 boxes are
    // reported.
    if (m_layout.frameCount() == 0 || m_zoomFrame >= m_layout.frameCount()) {
        return 0;
    }
    const QFontMetricsF metrics(painter->font());
    const double width = canvas.width();
    int boxes = 0;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);

    // True when the row overlaps the exposed area vertically, so only rows the repaint needs are
    // drawn.
    auto rowVisible = [&](int depth) {
        const double top = rowTop(depth, canvas.height());
        return top < exposed.bottom() && top + m_rowHeight > exposed.top();
    };
    auto drawBox = [&](int index, const QRectF &rect) {
        const bool matched = m_layout.isMatched(index);
        const QColor fill = matched ? matchColor() : frameColor(index);
        // One pixel is taken off the right and bottom to leave a gap between neighbouring boxes;
        // boxes under 2 pixels keep their full width so they do not vanish.
        const QRectF box = rect.adjusted(0, 0, rect.width() >= 2 ? -1 : 0, -1);
        painter->fillRect(box, fill);
        ++boxes;
        if (box.width() >= MinimumTextWidth) {
            // The label is elided to the box width less padding on both sides; too little room
            // yields an empty string, which is then not drawn.
            const QString text = metrics.elidedText(frameText(index), Qt::ElideRight, box.width() - 2 * TextPadding);
            if (!text.isEmpty()) {
                painter->setPen(textColorOn(fill));
                painter->drawText(box.adjusted(TextPadding, 0, -TextPadding, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
            }
        }
    };

    // The zoom frame's ancestors, full width below it.
    for (int ancestor = m_layout.frame(m_zoomFrame).parent; ancestor >= 0; ancestor = m_layout.frame(ancestor).parent) {
        // frameRect gives these ancestors the full width, as the zoom frame's own box does.
        if (rowVisible(m_layout.frame(ancestor).depth)) {
            drawBox(ancestor, frameRect(ancestor, canvas));
        }
    }

    // Runs of frames under a pixel wide, merged per row.
    struct Run
    {
        // Depth -1 means no run is open.
        int depth = -1;
        // Pixel span the run covers so far.
        double left = 0.0;
        double right = 0.0;
        // The frame whose colour, lightened, fills the run.
        int parent = -1;
    } run;
    auto flush = [&]() {
        // A run is only drawn once it adds up to at least a pixel, so a few scattered tiny frames
        // leave no trace.
        if (run.depth >= 0 && run.right - run.left >= 1.0 && rowVisible(run.depth)) {
            const double top = rowTop(run.depth, canvas.height());
            // Height less one pixel matches the gap drawBox leaves under every box.
            painter->fillRect(QRectF(run.left, top, run.right - run.left, m_rowHeight - 1), frameColor(run.parent).lighter(115));
            ++boxes;
        }
        run.depth = -1;
    };

    const int end = m_layout.frame(m_zoomFrame).end;
    // Walks the zoom frame's subtree in depth-first order; the index moves either to the next
    // frame or past a whole subtree.
    for (int i = m_zoomFrame; i < end;) {
        const FlameFrame &frame = m_layout.frame(i);
        const double w = frameWidth(i, width);
        const double left = frameLeft(i, width);
        if (w < 1.0) {
            // A narrow frame joins the open run when it is on the same row and starts within half
            // a pixel of the run's end, e.g. a run ending at 100.6 takes a frame starting at
            // 100.8.
            if (run.depth == frame.depth && std::abs(left - run.right) < 0.5) {
                run.right = left + w;
            } else {
                flush();
                // The root has no parent, so a run of it takes the root's own colour.
                run = {frame.depth, left, left + w, frame.parent >= 0 ? frame.parent : 0};
            }
            // Jumping to end skips the narrow frame's whole subtree at once.
            i = frame.end;
            continue;
        }
        if (rowVisible(frame.depth)) {
            drawBox(i, QRectF(left, rowTop(frame.depth, canvas.height()), w, m_rowHeight));
        }
        ++i;
    }
    // The last open run would otherwise never be drawn.
    flush();

    // The selection and its ancestors outlined, on top of everything.
    if (m_selectedFrame >= 0 && m_selectedFrame < m_layout.frameCount()) {
        QPen pen(QColor(20, 20, 20));
        pen.setWidth(1);
        painter->setBrush(Qt::NoBrush);
        // Ancestors of the selection get a thin dark outline so the path down to it stands out;
        // those not drawn under the current zoom have an empty rect and are skipped.
        for (int ancestor = m_layout.frame(m_selectedFrame).parent; ancestor >= 0; ancestor = m_layout.frame(ancestor).parent) {
            const QRectF rect = frameRect(ancestor, canvas);
            if (!rect.isEmpty()) {
                painter->setPen(pen);
                painter->drawRect(rect.adjusted(0, 0, -1, -1));
            }
        }
        const QRectF rect = frameRect(m_selectedFrame, canvas);
        if (!rect.isEmpty()) {
            QPen strong(QColor(0, 90, 200));
            strong.setWidth(3);
            painter->setPen(strong);
            // Inset so the 3-pixel pen stays inside the box and is not cut by its neighbours.
            painter->drawRect(rect.adjusted(1, 1, -2, -2));
        }
    }
    painter->restore();
    // Merged runs count as one box each.
    return boxes;
}

void FlameGraphPainter::paintTitle(QPainter *painter, double width, const QString &title, const QColor &color)
{
    if (title.isEmpty()) {
        // An empty title leaves the title line blank.
        return;
    }
    painter->save();
    QFont font = painter->font();
    font.setPixelSize(TitleFontSize);
    painter->setFont(font);
    painter->setPen(color);
    // On the same baseline as the title of a saved SVG.
    const QFontMetricsF metrics(font);
    // Eliding in the middle keeps both ends of the title within the width less 4 pixels on each
    // side.
    const QString shown = metrics.elidedText(title, Qt::ElideMiddle, width - 8);
    // Centred horizontally; with a 28-pixel title line the baseline is at 18.
    painter->drawText(QPointF((width - metrics.horizontalAdvance(shown)) / 2.0, TitleHeight - 10), shown);
    painter->restore();
}

} // namespace Massif
