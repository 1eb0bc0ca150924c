/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "flamegraphlayout.h"

#include "eventunit.h"
#include "formatting.h"
#include "labelpieces.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KLocalizedString>

#include <QHash>
#include <QLocale>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cmath>

namespace Massif {

namespace {

// Ties keep the order of the file, so that equal costs lay out the same way
// every time. Not std::stable_sort: that allocates a buffer on every call.
template<typename T, typename Cost>
void sortByCostDescending(std::vector<T> &items, Cost cost)
{
    // Sorts (cost, original index) keys instead of the items, then gathers the items in key order
    // and swaps the buffers. Costs [5, 9, 5] give keys (9,1), (5,0), (5,2), so the 9 comes first
    // and the two 5s keep their order.
    if (items.size() < 2) {
        return;
    }
    // Kept per thread and per item type, so their storage is reused between calls; after the swap,
    // sorted holds the old items until the next call overwrites them.
    thread_local std::vector<std::pair<quint64, quint32>> keys;
    thread_local std::vector<T> sorted;
    keys.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        keys[i] = {cost(items[i]), quint32(i)};
    }
    std::sort(keys.begin(), keys.end(), [](const auto &a, const auto &b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    sorted.resize(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        sorted[i] = items[keys[i].second];
    }
    items.swap(sorted);
}

// Percent of whole with two decimals, 0.00 when whole is zero. 2 of 3 gives 66.666…, which is cut
// to 66.66 rather than rounded to 66.67.
QString percent(quint64 part, quint64 whole)
{
    const double share = whole ? 100.0 * double(part) / double(whole) : 0.0;
    // Truncated like the data tree's shares, so the two never disagree.
    return QLocale().toString(std::trunc(share * 100.0) / 100.0, 'f', 2);
}

} // namespace

void FlameGraphLayout::setSnapshot(const SnapshotItem *snapshot, bool inverted)
{
    // Every call drops the previous layout and search results; with no snapshot the frame list
    // stays empty.
    m_snapshot = snapshot;
    m_inverted = inverted;
    m_frames.clear();
    m_matched.clear();
    m_matchedCost = 0;
    m_maxDepth = 0;
    if (!snapshot) {
        return;
    }
    const TreeLeafItem *root = snapshot->heapTree();
    FlameFrame rootFrame;
    rootFrame.node = root;
    // Frame 0 stands for the whole snapshot with width 1.0, and it exists even when there is no
    // heap tree. Taking the larger of the snapshot's and the tree's cost keeps every child's share
    // within it.
    rootFrame.cost = std::max(snapshot->cost(), root ? root->cost() : 0);
    rootFrame.width = 1.0;
    m_frames.push_back(rootFrame);
    if (root && rootFrame.cost > 0) {
        if (inverted) {
            layoutInverted(root);
        } else {
            layoutNormal(root);
        }
    }
    // Runs after either layout, because the frame ends and the maximum depth depend on the
    // finished frame order.
    finish();
}

// Massif's children never hold more than their parent; in a damaged file
// a node gets what its parent has left, so that no frame outgrows its parent.
quint64 FlameGraphLayout::share(const TreeLeafItem *node, quint64 *left)
{
    // The left budget is handed out in the caller's order: with 100 bytes left and children of 60
    // and 50, they get 60 and 40, and left ends at 0.
    const quint64 bytes = std::min(node->cost(), *left);
    *left -= bytes;
    return bytes;
}

void FlameGraphLayout::layoutNormal(const TreeLeafItem *root)
{
    // Frames are made in preorder from an explicit stack, so each subtree takes the consecutive
    // indices right after its frame; finish() and every sibling walk depend on that. x and width
    // are fractions of the root cost.
    const double total = double(m_frames.front().cost);
    struct Pending
    {
        const TreeLeafItem *node;
        quint64 bytes;
        int parent;
        int depth;
        double x;
    };
    std::vector<Pending> stack;
    std::vector<const TreeLeafItem *> children;
    std::vector<Pending> placed;
    // Pushed in reverse, so that the largest child is laid out first.
    auto pushChildren = [&](const TreeLeafItem *node, quint64 bytes, int parent, int depth, double x) {
        const QList<TreeLeafItem *> list = node->children();
        children.clear();
        for (const TreeLeafItem *child : list) {
            // Children with no cost, and children that get no bytes from share(), never become
            // frames.
            if (child->cost() > 0) {
                children.push_back(child);
            }
        }
        sortByCostDescending(children, [](const TreeLeafItem *node) {
            return node->cost();
        });
        placed.clear();
        for (const TreeLeafItem *child : children) {
            const quint64 childBytes = share(child, &bytes);
            if (childBytes > 0) {
                placed.push_back({child, childBytes, parent, depth, x});
                // Siblings sit side by side from the parent's left edge, each starting where the
                // previous one's width ends.
                x += double(childBytes) / total;
            }
        }
        stack.insert(stack.end(), placed.rbegin(), placed.rend());
    };
    pushChildren(root, m_frames.front().cost, 0, 1, 0.0);
    while (!stack.empty()) {
        const Pending pending = stack.back();
        stack.pop_back();
        // The index this frame gets becomes the parent of the children pushed below.
        const int index = int(m_frames.size());
        FlameFrame frame;
        frame.node = pending.node;
        frame.label = pending.node->label();
        frame.cost = pending.bytes;
        frame.x = pending.x;
        frame.width = double(frame.cost) / total;
        frame.depth = pending.depth;
        frame.parent = pending.parent;
        frame.summary = isThresholdSummary(frame.label);
        m_frames.push_back(std::move(frame));
        pushChildren(pending.node, pending.bytes, index, pending.depth + 1, pending.x);
    }
}

// Works in two passes. The first walks the heap tree and merges every node's own bytes into the
// trie along its reversed path. The second lays the trie out as frames the same way layoutNormal()
// does.
void FlameGraphLayout::layoutInverted(const TreeLeafItem *root)
{
    // A trie of reversed call paths: each node's own bytes (its cost less its
    // children's) are added along the path from it down to the allocation site.
    struct Merged
    {
        const TreeLeafItem *node = nullptr;
        quint64 cost = 0;
        quint32 location = 0;
        bool oneLocation = true;
        std::vector<int> children;
    };
    // Entry 0 is the trie's root; it gets no cost and no frame, since frame 0 already stands for
    // the snapshot.
    std::vector<Merged> trie(1);
    // Keyed by the parent's trie index in the upper 32 bits and the function id in the lower, so
    // steps with the same function under the same parent merge even at different locations.
    QHash<quint64, int> childOf;

    // Labels repeat across the tree: each is split once, and its function
    // and location compared as numbers from then on.
    struct LabelIds
    {
        quint32 function;
        quint32 location;
    };
    QHash<QByteArray, LabelIds> labelIds;
    QHash<QByteArray, quint32> functionIds;
    QHash<QByteArray, quint32> locationIds;
    // Ids are handed out in order of first appearance: 0, 1, 2 and so on.
    auto intern = [](QHash<QByteArray, quint32> &ids, const QByteArray &key) {
        auto it = ids.constFind(key);
        if (it == ids.constEnd()) {
            it = ids.insert(key, quint32(ids.size()));
        }
        return *it;
    };

    struct Step
    {
        const TreeLeafItem *node;
        quint32 function;
        quint32 location;
    };
    std::vector<Step> path;
    struct Pending
    {
        const TreeLeafItem *node;
        quint64 bytes;
        int depth;
    };
    std::vector<Pending> stack;
    std::vector<Pending> placed;
    // Returns the bytes the node holds itself.
    auto pushNodes = [&](const QList<TreeLeafItem *> &children, quint64 bytes, int depth) {
        placed.clear();
        for (const TreeLeafItem *child : children) {
            if (const quint64 childBytes = share(child, &bytes); childBytes > 0) {
                placed.push_back({child, childBytes, depth});
            }
        }
        stack.insert(stack.end(), placed.rbegin(), placed.rend());
        return bytes;
    };
    // Top-level children start at depth 0, which is also their index in path.
    pushNodes(root->children(), m_frames.front().cost, 0);
    while (!stack.empty()) {
        const Pending pending = stack.back();
        stack.pop_back();
        const TreeLeafItem *node = pending.node;
        const QByteArray label = node->label();
        auto ids = labelIds.constFind(label);
        if (ids == labelIds.constEnd()) {
            const LabelPieces pieces = splitLabelPieces(label);
            ids = labelIds.insert(label, {intern(functionIds, pieces.function), intern(locationIds, pieces.location)});
        }
        // Preorder pops keep path[0..depth-1] equal to this node's ancestors; cutting it there
        // drops the steps of the branch finished before.
        path.resize(size_t(pending.depth));
        path.push_back({node, ids->function, ids->location});

        // What the children do not take is the node's own: a node of 100 bytes with children of 60
        // and 30 holds 10 itself.
        const quint64 own = pushNodes(node->children(), pending.bytes, pending.depth + 1);
        if (own > 0) {
            int at = 0;
            // Walks from this node up to its top-level ancestor. With path f, g, h and 8 own bytes
            // at h, the entries h, h→g and h→g→f each gain 8. A later path f, k, h with 4 bytes
            // raises h to 12 and starts a new k branch under it.
            for (auto step = path.rbegin(); step != path.rend(); ++step) {
                const quint64 key = (quint64(quint32(at)) << 32) | step->function;
                auto found = childOf.constFind(key);
                int next = 0;
                if (found == childOf.constEnd()) {
                    next = int(trie.size());
                    childOf.insert(key, next);
                    Merged merged;
                    merged.node = step->node;
                    merged.location = step->location;
                    trie.push_back(std::move(merged));
                    trie[size_t(at)].children.push_back(next);
                } else {
                    next = *found;
                    Merged &merged = trie[size_t(next)];
                    // Stays true only while every merged step has the same location id; otherwise
                    // the frame's label shows the function alone.
                    merged.oneLocation = merged.oneLocation && merged.location == step->location;
                    // The costliest merged node represents the entry, for its label and for
                    // frameOfNode().
                    if (step->node->cost() > merged.node->cost()) {
                        merged.node = step->node;
                    }
                }
                // An entry's cost is the sum of the own bytes of all paths through it, so it is
                // never less than its children's total. The top-level entries never add up to more
                // than the root cost.
                trie[size_t(next)].cost += own;
                at = next;
            }
        }
    }

    const double total = double(m_frames.front().cost);
    struct Placed
    {
        int trieIndex;
        int parent;
        int depth;
        double x;
    };
    std::vector<Placed> placing;
    // Sorts an entry's children largest first and writes them into placing in reverse, so the
    // largest is popped next and takes the leftmost x.
    auto pushChildren = [&](int trieIndex, int parent, int depth, double x) {
        std::vector<int> &children = trie[size_t(trieIndex)].children;
        sortByCostDescending(children, [&trie](int index) {
            return trie[size_t(index)].cost;
        });
        const size_t base = placing.size();
        placing.resize(base + children.size());
        for (size_t i = 0; i < children.size(); ++i) {
            placing[base + children.size() - 1 - i] = {children[i], parent, depth, x};
            x += double(trie[size_t(children[i])].cost) / total;
        }
    };
    pushChildren(0, 0, 1, 0.0);
    while (!placing.empty()) {
        const Placed placed = placing.back();
        placing.pop_back();
        const Merged &merged = trie[size_t(placed.trieIndex)];
        const int index = int(m_frames.size());
        FlameFrame frame;
        frame.node = merged.node;
        // Shaped like a label, so that the label pieces read it back.
        const LabelPieces pieces = splitLabelPieces(merged.node->label());
        frame.label = pieces.function;
        if (merged.oneLocation && !pieces.location.isEmpty()) {
            frame.label += " (" + pieces.location + ')';
        }
        frame.cost = merged.cost;
        frame.x = placed.x;
        frame.width = double(merged.cost) / total;
        frame.depth = placed.depth;
        frame.parent = placed.parent;
        frame.summary = isThresholdSummary(frame.label);
        m_frames.push_back(std::move(frame));
        pushChildren(placed.trieIndex, index, placed.depth + 1, placed.x);
    }
}

// Sets each frame's end to one past the last frame of its subtree: depths 0, 1, 2, 1 give ends 4,
// 3, 3, 4.
void FlameGraphLayout::finish()
{
    // Depth-first order: a subtree ends at the next frame that is not deeper.
    std::vector<int> open;
    for (int i = 0; i < int(m_frames.size()); ++i) {
        const int depth = m_frames[size_t(i)].depth;
        while (!open.empty() && m_frames[size_t(open.back())].depth >= depth) {
            m_frames[size_t(open.back())].end = i;
            open.pop_back();
        }
        open.push_back(i);
        m_maxDepth = std::max(m_maxDepth, depth);
    }
    // Frames still open at the end reach to the end of the list.
    for (int index : open) {
        m_frames[size_t(index)].end = int(m_frames.size());
    }
}

int FlameGraphLayout::frameOfNode(const TreeLeafItem *node) const
{
    // A null node returns -1 at once, so it never matches a root frame that has no heap tree.
    // Otherwise the first frame holding the node wins; in the inverted layout one node can
    // represent several frames.
    if (!node) {
        return -1;
    }
    for (size_t i = 0; i < m_frames.size(); ++i) {
        if (m_frames[i].node == node) {
            return int(i);
        }
    }
    return -1;
}

// Descends from frame from to the frame at depth whose span holds x, testing at each level only
// the children of the frame found so far. Spans are half-open, so an x on the border between two
// siblings belongs to the right one.
int FlameGraphLayout::frameAt(double x, int depth, int from) const
{
    if (from < 0 || from >= frameCount()) {
        return -1;
    }
    auto holds = [this, x](int index) {
        const FlameFrame &frame = m_frames[size_t(index)];
        return x >= frame.x && x < frame.x + frame.width;
    };
    int at = from;
    if (m_frames[size_t(at)].depth > depth) {
        return -1;
    }
    while (m_frames[size_t(at)].depth < depth) {
        int found = -1;
        // Stepping to a child's end skips its whole subtree and lands on its next sibling.
        for (int child = at + 1; child < m_frames[size_t(at)].end; child = m_frames[size_t(child)].end) {
            if (holds(child)) {
                found = child;
                break;
            }
        }
        if (found < 0) {
            return -1;
        }
        at = found;
    }
    // Frames reached by descending already hold x; only from itself, when it is already at depth,
    // still needs the test.
    return at == from && !holds(at) ? -1 : at;
}

QList<int> FlameGraphLayout::children(int index) const
{
    QList<int> result;
    if (index < 0 || index >= frameCount()) {
        return result;
    }
    for (int child = index + 1; child < m_frames[size_t(index)].end; child = m_frames[size_t(child)].end) {
        result << child;
    }
    return result;
}

// index must name an existing frame.
QByteArray FlameGraphLayout::function(int index) const
{
    return labelFunction(m_frames[size_t(index)].label);
}

QString FlameGraphLayout::displayText(int index) const
{
    // Frame 0 describes the whole: an xtree event's total when an event is set, otherwise the
    // snapshot's number and cost.
    if (index == 0) {
        if (m_event) {
            const QString value = formatEventValue(totalCost(), m_event->unit);
            return m_event->freed ? i18nc("@label %1: xtree event, %2: its total", "%1: %2, freed at the stacks shown", m_event->displayName(), value)
                                  : i18nc("@label %1: xtree event, %2: its total", "%1: %2", m_event->displayName(), value);
        }
        return i18nc("@label %1: snapshot number, %2: cost", "Snapshot #%1: %2", m_snapshot->number(), formatCost(totalCost()));
    }
    return QString::fromUtf8(displayLabel(m_frames[size_t(index)].label));
}

QString FlameGraphLayout::toolTip(int index) const
{
    const FlameFrame &frame = m_frames[size_t(index)];
    if (index == 0) {
        if (m_event) {
            return m_event->freed ? i18nc("@info:tooltip %1 xtree event, %2 its total",
                                          "%1: %2, freed at the stacks shown",
                                          m_event->displayName(),
                                          formatEventValue(frame.cost, m_event->unit))
                                  : i18nc("@info:tooltip %1 xtree event, %2 its total",
                                          "%1: %2, allocated at the stacks shown",
                                          m_event->displayName(),
                                          formatEventValue(frame.cost, m_event->unit));
        }
        return i18n("Snapshot #%1: heap cost of %2", m_snapshot->number(), formatCost(frame.cost));
    }
    QString html;
    if (m_event) {
        html = wrapTooltip(eventCostRow(*m_event, frame.cost) + labelPiecesRows(splitLabelPieces(frame.label)));
    } else if (!m_inverted) {
        html = nodeTooltip(frame.node, m_snapshot, frame.label);
    } else {
        // A merged frame costs the sum of its paths, not what any one node costs.
        QString rows =
            i18n("<dt>cost:</dt><dd>%1, i.e. %2% of snapshot #%3</dd>", formatCost(frame.cost), percent(frame.cost, totalCost()), m_snapshot->number());
        rows += labelPiecesRows(splitLabelPieces(frame.label));
        html = wrapTooltip(rows);
    }
    // Both shares go into the tooltip's definition list before its last </dl>, or at the end when
    // there is none.
    const QString shares = i18nc("@info:tooltip", "<dt>share of snapshot:</dt><dd>%1%</dd>\n", percent(frame.cost, totalCost())) +
        i18nc("@info:tooltip", "<dt>share of parent:</dt><dd>%1%</dd>\n", percent(frame.cost, m_frames[size_t(frame.parent)].cost));
    const qsizetype listEnd = html.lastIndexOf(QLatin1String("</dl>"));
    html.insert(listEnd < 0 ? html.size() : listEnd, shares);
    return html;
}

QString FlameGraphLayout::plainToolTip(int index) const
{
    // The same tooltip as plain text, with no-break spaces turned into ordinary ones.
    QString text = QTextDocumentFragment::fromHtml(toolTip(index)).toPlainText();
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    return text;
}

double FlameGraphLayout::search(const QString &needle)
{
    // An empty needle leaves m_matched empty. Frame 0 is never tested and stays unmatched.
    m_matched.assign(needle.isEmpty() ? 0 : m_frames.size(), false);
    m_matchedCost = 0;
    if (needle.isEmpty()) {
        return 0.0;
    }
    for (size_t i = 1; i < m_frames.size(); ++i) {
        m_matched[i] = QString::fromUtf8(m_frames[i].label).contains(needle, Qt::CaseInsensitive);
    }
    // A matched frame's subtree is covered by it; nested matches add nothing.
    for (size_t i = 0; i < m_frames.size();) {
        if (m_matched[i]) {
            m_matchedCost += m_frames[i].cost;
            i = size_t(m_frames[i].end);
        } else {
            ++i;
        }
    }
    // The matched share of the total, or 0 when the total is zero.
    return totalCost() ? double(m_matchedCost) / double(totalCost()) : 0.0;
}

// Three bytes of the hash set red from 205 to 255, green from 0 to 230 and blue from 0 to 55, so
// every function gets a warm colour and the same name always gets the same one.
QColor FlameGraphLayout::functionColor(const QByteArray &function)
{
    // FNV-1a: the same on every platform and in every run, unlike qHash.
    quint32 hash = 2166136261u;
    for (const char c : function) {
        hash = (hash ^ quint8(c)) * 16777619u;
    }
    const auto part = [hash](int shift) {
        return double((hash >> shift) & 0xffu) / 255.0;
    };
    return QColor(205 + int(50 * part(0)), int(230 * part(8)), int(55 * part(16)));
}

// Share 0 gives (255, 240, 170) and share 1 gives (190, 20, 0); share 0.25 gives t = 0.5 and (222,
// 130, 85).
QColor FlameGraphLayout::costColor(double share)
{
    // The square root spreads the many small shares over more of the scale.
    const double t = std::sqrt(std::clamp(share, 0.0, 1.0));
    const auto mix = [t](int from, int to) {
        return int(from + (to - from) * t);
    };
    return QColor(mix(255, 190), mix(240, 20), mix(170, 0));
}

QColor FlameGraphLayout::summaryColor()
{
    return QColor(190, 190, 190);
}

} // namespace Massif
