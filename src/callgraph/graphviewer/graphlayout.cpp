/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "graphlayout.h"
#include "graphviewerdebug.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

#include <graphviz/cgraph.h>
#include <graphviz/xdot.h>

namespace GraphViewer {

namespace {

// Graphviz keeps global state in its parser, its error handling and its
// context: one layout at a time in the whole process.
QMutex &graphvizMutex()
{
    // Created on first use and shared by readLayout() and countNodes(), so a parse in one thread
    // waits for a parse in any other.
    static QMutex mutex;
    return mutex;
}

// Only touched with graphvizMutex() held.
QString &graphvizErrors()
{
    // Messages pile up over one parse; readLayout() clears them before reading so that an error
    // text holds only the current graph's complaints.
    static QString errors;
    return errors;
}

// Installed through agseterrf() for the length of one locked parse; each message Graphviz reports
// is appended as UTF-8 text.
int collectGraphvizError(char *message)
{
    graphvizErrors() += QString::fromUtf8(message);
    return 0;
}

// The cgraph calls declare attribute names as non-const char pointers, so string literals pass
// through this cast.
char *cString(const char *text)
{
    return const_cast<char *>(text);
}

// An attribute the graph never declared comes back as a null pointer and turns into a null
// QString, which the callers treat like an empty value.
QString attribute(void *object, const char *name)
{
    const char *value = agget(object, cString(name));
    return value ? QString::fromUtf8(value) : QString();
}

// Graphviz writes colours as names, "#rrggbb" or "#rrggbbaa".
QColor parseColor(const char *text)
{
    // Eight hex digits carry alpha: "#ff000080" reads "#ff0000" as red and "80" as alpha 128.
    // Seven-character colours and names go through QColor::fromString() below.
    const QByteArray name(text);
    if (name.startsWith('#') && name.size() == 9) {
        QColor color = QColor::fromString(QLatin1StringView(name.left(7)));
        color.setAlpha(name.mid(7).toInt(nullptr, 16));
        return color;
    }
    // These names draw nothing, but the shape still counts toward the element's bounds.
    if (name == "transparent" || name == "none" || name == "invis") {
        return Qt::transparent;
    }
    // Unknown names, and a null text which gives an empty array, fall back to black.
    const QColor color = QColor::fromString(QLatin1StringView(name));
    return color.isValid() ? color : QColor(Qt::black);
}

/// The drawing state that xdot operations change for the operations after them.
struct DrawState
{
    // Start values are Graphviz's defaults, so operations before any colour, font or style change
    // draw as dot would.
    QPen pen {QColor(Qt::black), 1.0};
    QColor fill {Qt::black};
    QString fontName {QStringLiteral("Times-Roman")};
    qreal fontSize = 14;
    // Once a style sets this, it stays set for every later operation this builder handles.
    bool invisible = false;
};

// One builder per element: its DrawState carries over between addDrawing() calls, so the label
// drawing starts with the pen and font the body drawing left behind.
class ElementBuilder
{
public:
    ElementBuilder(GraphElement *element, qreal flipY) : element(element), flipY(flipY)
    {
    }

    void addDrawing(const QString &xdotText)
    {
        if (xdotText.isEmpty()) {
            return;
        }
        QByteArray bytes = xdotText.toUtf8();
        // The xdot parser takes a mutable buffer, hence the UTF-8 copy kept alive in bytes; the
        // parsed operations are freed once all are added.
        xdot *ops = parseXDot(bytes.data());
        if (!ops) {
            qCWarning(QUILLMAP_GRAPHVIEWER) << "graph viewer: unreadable drawing operations for" << element->id;
            return;
        }
        for (int i = 0; i < ops->cnt; ++i) {
            addOperation(ops->ops[i]);
        }
        freeXDot(ops);
    }

private:
    // Graphviz's y axis points up and Qt's points down; subtracting from flipY mirrors every point
    // inside the graph's box.
    QPointF point(const xdot_point &p) const
    {
        return QPointF(p.x, flipY - p.y);
    }

    QPolygonF polygon(const xdot_polyline &line) const
    {
        QPolygonF result;
        result.reserve(line.cnt);
        for (int i = 0; i < line.cnt; ++i) {
            result << point(line.pts[i]);
        }
        return result;
    }

    // Bounds grow by the pen width on each side so thick outlines are not clipped by the item's
    // bounding rectangle.
    void addShape(const QPainterPath &path, bool filled)
    {
        if (state.invisible) {
            return;
        }
        element->shapes.append(GraphShape {path, state.pen, filled ? QBrush(state.fill) : QBrush(Qt::NoBrush)});
        element->bounds |= path.boundingRect().adjusted(-state.pen.widthF(), -state.pen.widthF(), state.pen.widthF(), state.pen.widthF());
    }

    void addBezier(const xdot_polyline &line, bool filled)
    {
        if (line.cnt < 1) {
            return;
        }
        QPainterPath path(point(line.pts[0]));
        // After the start point the points come in threes (two control points and an end point):
        // with 7 points, i takes 1 and 4, and any leftover points that cannot form a full segment
        // are dropped.
        for (int i = 1; i + 2 < line.cnt; i += 3) {
            path.cubicTo(point(line.pts[i]), point(line.pts[i + 1]), point(line.pts[i + 2]));
        }
        addShape(path, filled);
    }

    void addText(const xdot_text &text)
    {
        if (state.invisible) {
            return;
        }
        GraphText item;
        item.position = QPointF(text.x, flipY - text.y);
        // Left is -1, right is 1 and centred is 0, the encoding paintText() reads back.
        item.alignment = text.align == xd_left ? -1 : (text.align == xd_right ? 1 : 0);
        item.width = text.width;
        item.text = QString::fromUtf8(text.text);
        item.fontName = state.fontName;
        item.fontSize = state.fontSize;
        item.color = state.pen.color();
        // The text box's left edge from its anchor: centred text at x 100 and width 40 starts at
        // 80.
        const qreal left = item.alignment < 0 ? text.x : (item.alignment > 0 ? text.x - text.width : text.x - text.width / 2);
        // A rough box reaching one font size above the baseline and 0.3 of it below, enough to
        // keep the text inside the item's bounds.
        element->bounds |= QRectF(left, item.position.y() - item.fontSize, text.width, item.fontSize * 1.3);
        element->texts.append(item);
    }

    void setStyle(const QByteArray &style)
    {
        // Matches "setlinewidth(2.5)"; styles not handled here, such as "filled", leave the state
        // unchanged.
        static const QRegularExpression lineWidth(QStringLiteral("^setlinewidth\\(([0-9.]+)\\)$"));
        const QRegularExpressionMatch match = lineWidth.match(QString::fromLatin1(style));
        if (match.hasMatch()) {
            state.pen.setWidthF(match.captured(1).toDouble());
        } else if (style == "dashed") {
            state.pen.setStyle(Qt::DashLine);
        } else if (style == "dotted") {
            state.pen.setStyle(Qt::DotLine);
        } else if (style == "solid") {
            state.pen.setStyle(Qt::SolidLine);
        } else if (style == "bold") {
            state.pen.setWidthF(2);
        } else if (style == "invis" || style == "invisible") {
            state.invisible = true;
        }
    }

    void addOperation(const xdot_op &op)
    {
        switch (op.kind) {
        case xd_filled_ellipse:
        case xd_unfilled_ellipse: {
            const xdot_rect &r = op.u.ellipse;
            QPainterPath path;
            path.addEllipse(QPointF(r.x, flipY - r.y), r.w, r.h);
            addShape(path, op.kind == xd_filled_ellipse);
            break;
        }
        case xd_filled_polygon:
        case xd_unfilled_polygon: {
            QPainterPath path;
            path.addPolygon(polygon(op.u.polygon));
            path.closeSubpath();
            addShape(path, op.kind == xd_filled_polygon);
            break;
        }
        case xd_polyline: {
            QPainterPath path;
            path.addPolygon(polygon(op.u.polyline));
            addShape(path, false);
            break;
        }
        case xd_filled_bezier:
        case xd_unfilled_bezier:
            addBezier(op.u.bezier, op.kind == xd_filled_bezier);
            break;
        case xd_text:
            addText(op.u.text);
            break;
        case xd_fill_color:
            state.fill = parseColor(op.u.color);
            break;
        case xd_pen_color:
            state.pen.setColor(parseColor(op.u.color));
            break;
        case xd_font:
            state.fontName = QString::fromUtf8(op.u.font.name);
            state.fontSize = op.u.font.size;
            break;
        case xd_style:
            setStyle(QByteArray(op.u.style));
            break;
        default:
            // Images, gradients and font flags do not occur in call graphs.
            break;
        }
    }

    GraphElement *element;
    qreal flipY;
    DrawState state;
};

bool collectElements(Agraph_t *graph, GraphLayout *layout, qreal flipY, const std::function<bool()> &canceled)
{
    // Edge body, label, head arrow, tail arrow, head label and tail label, the xdot attributes an
    // edge can carry.
    static const char *const edgeDrawings[] = {"_draw_", "_ldraw_", "_hdraw_", "_tdraw_", "_hldraw_", "_tldraw_"};
    for (Agnode_t *node = agfstnode(graph); node; node = agnxtnode(graph, node)) {
        // Checked once per node; an empty std::function means the read cannot be cancelled. A
        // cancelled read returns false and readLayout() then drops the partial layout.
        if (canceled && canceled()) {
            return false;
        }
        GraphElement element;
        element.id = QString::fromUtf8(agnameof(node));
        ElementBuilder builder(&element, flipY);
        builder.addDrawing(attribute(node, "_draw_"));
        builder.addDrawing(attribute(node, "_ldraw_"));
        layout->nodes.append(element);
        // Walking out-edges of each node lists every edge once, under its tail; two edges between
        // the same pair of nodes share one id.
        for (Agedge_t *edge = agfstout(graph, node); edge; edge = agnxtout(graph, edge)) {
            GraphElement edgeElement;
            edgeElement.id = element.id + QLatin1String("->") + QString::fromUtf8(agnameof(aghead(edge)));
            ElementBuilder edgeBuilder(&edgeElement, flipY);
            for (const char *name : edgeDrawings) {
                edgeBuilder.addDrawing(attribute(edge, name));
            }
            layout->edges.append(edgeElement);
        }
    }
    return true;
}

bool readGraph(Agraph_t *graph, GraphLayout *layout, QString *error, const std::function<bool()> &canceled)
{
    // "bb" is "left,bottom,right,top"; a missing attribute splits into a single empty part and
    // fails here.
    const QStringList box = attribute(graph, "bb").split(QLatin1Char(','));
    if (box.size() != 4) {
        *error = QStringLiteral("the graph has not been laid out");
        return false;
    }
    const qreal left = box.at(0).toDouble();
    const qreal bottom = box.at(1).toDouble();
    const qreal right = box.at(2).toDouble();
    const qreal top = box.at(3).toDouble();
    layout->bounds = QRectF(left, bottom, right - left, top - bottom);
    // With bb "0,0,200,100" the rectangle spans y 0 to 100, so flipY is 100 and a point at
    // Graphviz y 80 lands at 20.
    return collectElements(graph, layout, layout->bounds.top() + layout->bounds.bottom(), canceled);
}

} // namespace

bool readLayout(const QByteArray &xdot, GraphLayout *layout, QString *error, const std::function<bool()> &canceled)
{
    // The lock covers swapping in the error handler, the parse and restoring the previous handler;
    // no path returns early, so the restore always runs.
    QMutexLocker locker(&graphvizMutex());
    graphvizErrors().clear();
    const agusererrf previous = agseterrf(collectGraphvizError);

    *layout = GraphLayout();
    error->clear();
    bool ok = false;
    Agraph_t *graph = agmemread(xdot.constData());
    if (!graph) {
        *error = graphvizErrors().isEmpty() ? QStringLiteral("no graph found") : graphvizErrors();
    } else {
        ok = readGraph(graph, layout, error, canceled);
        agclose(graph);
    }
    // A failed or cancelled read leaves an empty layout, never one half filled.
    if (!ok) {
        *layout = GraphLayout();
    }
    agseterrf(previous);
    return ok;
}

// Parses the dot text only to count its nodes; -1 means it could not be read, and any error
// messages are thrown away.
int countNodes(const QByteArray &dot)
{
    QMutexLocker locker(&graphvizMutex());
    const agusererrf previous = agseterrf(collectGraphvizError);
    int count = -1;
    if (Agraph_t *graph = agmemread(dot.constData())) {
        count = agnnodes(graph);
        agclose(graph);
    }
    graphvizErrors().clear();
    agseterrf(previous);
    return count;
}

// Searches PATH first, then the build-time path, used only when it is absolute and executable; an
// empty string means no dot was found.
QString dotExecutable()
{
    const QString found = QStandardPaths::findExecutable(QStringLiteral("dot"));
    if (!found.isEmpty()) {
        return found;
    }
    const QFileInfo built(QStringLiteral(QUILLMAP_DOT_EXECUTABLE));
    return built.isAbsolute() && built.isExecutable() ? built.filePath() : QString();
}

// "-Txdot" makes dot write the _draw_ style attributes that readLayout() turns into shapes and
// texts.
QStringList dotArguments(const QString &fileName)
{
    // A fill colour shows only with the style "filled"; nodes without a
    // colour of their own are filled with the background's white.
    // An absolute path: a name starting with "-" is not taken for an option.
    return {QStringLiteral("-Txdot"), QStringLiteral("-Nstyle=filled"), QStringLiteral("-Nfillcolor=white"), QFileInfo(fileName).absoluteFilePath()};
}

} // namespace GraphViewer
