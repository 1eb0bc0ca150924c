/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "callgrinddotgenerator.h"

#include "callgrindxtree.h"
#include "dotgraphgenerator.h"
#include "formatting.h"

#include <KLocalizedString>

#include <QColor>
#include <QDir>
#include <QTextStream>

#include <algorithm>
#include <queue>
#include <tuple>
#include <vector>

namespace Massif {

namespace {

// Goes through UTF-8 so the dot escaping of the heap tree's graph applies: quotes and backslashes
// get a backslash, control bytes become blanks and an ampersand becomes an entity.
QString escaped(const QString &text)
{
    return DotGraphGenerator::escapeLabel(text.toUtf8());
}

} // namespace

CallgrindDotGenerator::CallgrindDotGenerator(const CallgrindXtree *xtree, int event)
    : xtree(xtree), event(event), maxNodes(DotGraphGenerator::DefaultMaximumNodes)
{
}

int CallgrindDotGenerator::defaultEvent(const CallgrindXtree *xtree)
{
    // With no events there is nothing to show; generate() answers -1 with a graph holding no
    // boxes.
    if (!xtree || xtree->events.isEmpty()) {
        return -1;
    }
    // Any negative index, as when no event is named curB, becomes 0, the first event.
    return std::max(0, xtree->eventIndex(QStringLiteral("curB")));
}

void CallgrindDotGenerator::setMaximumNodes(int count)
{
    // A count of zero or below is raised to 1, so at least one function can be kept.
    maxNodes = std::max(1, count);
}

int CallgrindDotGenerator::maximumNodes() const
{
    return maxNodes;
}

QString CallgrindDotGenerator::mostExpensiveNodeId() const
{
    return highestCostNodeId;
}

int CallgrindDotGenerator::leftOutNodes() const
{
    return leftOut;
}

QString CallgrindDotGenerator::functionNodeId(int function)
{
    return QLatin1Char('f') + QString::number(function);
}

QString CallgrindDotGenerator::eventNodeId()
{
    return QStringLiteral("event");
}

QString CallgrindDotGenerator::costLabel(quint64 cost) const
{
    // Only called from generate() after its range check, so the index is valid here.
    const XtreeEvent &shown = xtree->events.at(event);
    const QString value = formatEventValue(cost, shown.unit);
    return escaped(shown.freed ? i18nc("@label in the call graph, %1 a size or a count of blocks", "%1 freed", value) : value);
}

QString CallgrindDotGenerator::costColor(quint64 cost) const
{
    // As the heap tree's graph colours its nodes: green for little, red for the most.
    const double ratio = maxCost == 0 ? 0.0 : std::clamp(static_cast<double>(cost) / static_cast<double>(maxCost), 0.0, 1.0);
    // Worked numbers: ratio 0 gives hue 120 and saturation 0, ratio 0.5 gives hue 60 and
    // saturation 191, ratio 1 gives hue 0 and saturation 255.
    const int hue = static_cast<int>(120 - 120 * ratio);
    const int saturation = static_cast<int>(255 - 255 * (ratio - 1) * (ratio - 1));
    return QColor::fromHsv(hue, saturation, 255, 255).name();
}

// Best first from the functions nobody calls: the most expensive function
// called by one already kept, until there are enough. Every kept function is
// reached through kept calls, so none floats unconnected.
QList<bool> CallgrindDotGenerator::keepMostExpensive() const
{
    const qsizetype count = xtree->functions.size();
    QList<QList<int>> callees(count);
    QList<bool> called(count, false);
    for (const CallgrindXtree::Call &call : xtree->calls) {
        // Calls with an index outside the functions, or with no cost of the event, give neither an
        // edge to follow nor a caller.
        if (call.caller < 0 || call.callee < 0 || call.caller >= count || call.callee >= count || call.inclusive.value(event) == 0) {
            continue;
        }
        callees[call.caller].append(call.callee);
        // A function calling only itself stays uncalled, so it can still start the search.
        if (call.caller != call.callee) {
            called[call.callee] = true;
        }
    }
    const auto cost = [this](int function) {
        return xtree->functions.at(function).inclusive.value(event);
    };
    // Highest cost first, then first in the file.
    using Candidate = std::pair<quint64, int>;
    // True when a ranks below b; the queue's top is the highest cost, and of equal costs the lower
    // index: for (5, 3) against (5, 1), (5, 1) comes out first.
    const auto later = [](const Candidate &a, const Candidate &b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    };
    std::priority_queue<Candidate, std::vector<Candidate>, decltype(later)> candidates(later);
    for (int i = 0; i < count; ++i) {
        // The starting points: functions with a cost that no other function calls with a cost.
        if (!called.at(i) && cost(i) > 0) {
            candidates.emplace(cost(i), i);
        }
    }
    QList<bool> kept(count, false);
    int keptCount = 0;
    while (!candidates.empty() && keptCount < maxNodes) {
        const int next = candidates.top().second;
        candidates.pop();
        // A callee is queued once per kept caller; later copies are skipped, so none is counted
        // twice against maxNodes.
        if (kept.at(next)) {
            continue;
        }
        kept[next] = true;
        ++keptCount;
        for (const int callee : std::as_const(callees.at(next))) {
            if (!kept.at(callee) && cost(callee) > 0) {
                candidates.emplace(cost(callee), callee);
            }
        }
    }
    return kept;
}

QByteArray CallgrindDotGenerator::generate()
{
    // Reset on each call, so the getters describe only the latest generate().
    highestCostNodeId.clear();
    leftOut = 0;
    maxCost = 0;
    QByteArray dot;
    QTextStream out(&dot);
    out << "digraph callgraph {\n"
           "rankdir = BT;\n";
    // An event outside the xtree's list gives an empty graph, with mostExpensiveNodeId() empty and
    // leftOutNodes() 0.
    if (!xtree || event < 0 || event >= xtree->events.size()) {
        out << "}\n";
        out.flush();
        return dot;
    }
    const XtreeEvent &shown = xtree->events.at(event);
    // The larger of the event's total and every function's inclusive cost, so the ratio in
    // costColor() never needs clamping above 1 in practice.
    maxCost = shown.total;
    for (const CallgrindXtree::Function &function : xtree->functions) {
        maxCost = std::max(maxCost, function.inclusive.value(event));
    }

    // The top box names the event and what the boxes below it mean.
    const QString name = escaped(shown.displayName());
    const QString total = escaped(formatEventValue(shown.total, shown.unit));
    const QString eventLabel = shown.freed ? i18nc("@label %1 xtree event, %2 its total", "%1: %2\\nfreed in the functions below", name, total)
                                           : i18nc("@label %1 xtree event, %2 its total", "%1: %2\\nallocated in the functions below", name, total);
    out << '"' << eventNodeId() << "\" [shape=box,label=\"" << eventLabel << "\",fillcolor=white];\n";

    const QList<bool> kept = keepMostExpensive();
    // Only calls between two kept functions count here: a function whose callers were all left out
    // is hung below the event box instead of floating.
    QList<bool> called(xtree->functions.size(), false);
    for (const CallgrindXtree::Call &call : xtree->calls) {
        if (call.caller >= 0 && call.callee >= 0 && call.caller < kept.size() && call.callee < kept.size() && call.caller != call.callee &&
            kept.at(call.caller) && kept.at(call.callee) && call.inclusive.value(event) > 0) {
            called[call.callee] = true;
        }
    }

    quint64 highestCost = 0;
    for (int i = 0; i < xtree->functions.size(); ++i) {
        const CallgrindXtree::Function &function = xtree->functions.at(i);
        const quint64 inclusive = function.inclusive.value(event);
        if (!kept.at(i)) {
            // Functions without a cost of the event are dropped silently; only those with one
            // count in the note.
            leftOut += inclusive > 0 ? 1 : 0;
            continue;
        }
        // Joined with dot's newline escape below, so each entry is a line of the box.
        QStringList lines {escaped(QString::fromUtf8(shortenTemplates(function.name)))};
        if (!function.file.isEmpty()) {
            lines.append(escaped(QDir::cleanPath(QString::fromUtf8(function.file))));
        }
        lines.append(i18nc("@label in the call graph, %1 a function's cost with its callees'", "inclusive: %1", costLabel(inclusive)));
        lines.append(i18nc("@label in the call graph, %1 what a function cost itself", "self: %1", costLabel(function.self.value(event))));
        const QString id = functionNodeId(i);
        out << '"' << id << "\" [shape=box,label=\"" << lines.join(QLatin1String("\\n")) << "\",fillcolor=\"" << costColor(inclusive) << "\"];\n";
        // Strict comparison: of equal costs the first function in the file is the one focused.
        if (inclusive > highestCost) {
            highestCost = inclusive;
            highestCostNodeId = id;
        }
        // A function nobody drawn calls hangs below the event.
        if (!called.at(i)) {
            // With rankdir BT the edge's tail is drawn lower, so the function sits beneath the
            // event box.
            out << '"' << id << "\" -> \"" << eventNodeId() << "\" [label = \"" << costLabel(inclusive) << "\"];\n";
        }
    }
    for (const CallgrindXtree::Call &call : xtree->calls) {
        const quint64 cost = call.inclusive.value(event);
        // A self call between kept functions passes this test and is drawn as a loop on its box.
        if (cost == 0 || call.caller < 0 || call.callee < 0 || call.caller >= kept.size() || call.callee >= kept.size() || !kept.at(call.caller) ||
            !kept.at(call.callee)) {
            continue;
        }
        // Callees below their callers, as in the heap tree's graph.
        out << '"' << functionNodeId(call.callee) << "\" -> \"" << functionNodeId(call.caller) << "\" [label = \"" << costLabel(cost) << "\"];\n";
    }
    if (leftOut > 0) {
        const QString note = i18ncp("@label in the call graph", "1 less expensive function left out", "%1 less expensive functions left out", leftOut);
        out << "\"left-out\" [shape=note,label=\"" << escaped(note) << "\",fillcolor=\"white\"];\n";
        // Same rank as the event box, so the note sits beside the top of the graph.
        out << "{ rank = same; \"" << eventNodeId() << "\"; \"left-out\"; }\n";
    }
    out << "}\n";
    out.flush();
    return dot;
}

} // namespace Massif
