/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_CALLGRINDDOTGENERATOR_H
#define MASSIF_CALLGRINDDOTGENERATOR_H

#include <QByteArray>
#include <QList>
#include <QString>

namespace Massif {

struct CallgrindXtree;

/**
 * Writes the call graph of an xtree memory file in callgrind's form as
 * Graphviz dot text: a box per function with its inclusive and self cost of
 * one event, an edge per call with what the call cost, all below a box for
 * the event and its total. Such a graph is a function per box rather than a
 * stack per node, small enough to write on the caller's thread.
 */
class CallgrindDotGenerator
{
public:
    /// The graph of event @p event (a position in the xtree's events).
    CallgrindDotGenerator(const CallgrindXtree *xtree, int event);

    /// The event a graph shows when none is chosen: the bytes held now (curB), else the first.
    static int defaultEvent(const CallgrindXtree *xtree);

    /**
     * Graphs with more functions than this keep the most expensive ones that
     * hang together from the top and say how many they left out, as the heap
     * tree's graph does. Functions without cost of the event are never drawn.
     */
    void setMaximumNodes(int count);
    int maximumNodes() const;

    /// The dot text; mostExpensiveNodeId() and leftOutNodes() are valid afterwards.
    QByteArray generate();
    /// The node id of the costliest function drawn; empty when none is.
    QString mostExpensiveNodeId() const;
    /// How many functions with a cost of the event were left out.
    int leftOutNodes() const;
    /// The node id of the function at position @p function.
    static QString functionNodeId(int function);
    /// The node id of the event's box on top.
    static QString eventNodeId();

private:
    QString costLabel(quint64 cost) const;
    QString costColor(quint64 cost) const;
    QList<bool> keepMostExpensive() const;

    const CallgrindXtree *xtree;
    int event;
    int maxNodes;
    quint64 maxCost = 0;
    QString highestCostNodeId;
    int leftOut = 0;
};

} // namespace Massif

#endif
