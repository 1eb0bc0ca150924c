/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "functionranking.h"

#include "filedata.h"
#include "formatting.h"
#include "labelbuffercache.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <algorithm>

using namespace Massif;

namespace {

// Follows a branch down while one child carries all of its parent's cost,
// so that a plain call chain is represented by the frame where it splits.
const TreeLeafItem *representativeNode(const TreeLeafItem *top)
{
    // For example, A(100) → B(100) → C(60), D(40) gives B, where the cost first splits.
    const TreeLeafItem *node = top;
    while (true) {
        const QList<TreeLeafItem *> children = node->children();
        if (children.size() != 1 || children.first()->cost() != node->cost()) {
            break;
        }
        node = children.first();
    }
    // A chain that reaches a leaf without splitting is represented by its top node instead of the
    // leaf.
    return node->children().isEmpty() ? top : node;
}

} // namespace

FunctionRanking FunctionRanking::of(const FileData *data)
{
    FunctionRanking ranking;
    // Null data gives an empty ranking.
    if (!data) {
        return ranking;
    }
    struct Entry
    {
        QByteArray label;
        quint64 cost = 0;
        // A single counter shared by all entries, so ties can be ordered by who reached their
        // final cost first.
        quint64 sequence = 0; // when the entry's cost was reached
        ModelItem peak;
    };
    QList<Entry> entries;
    QHash<QByteArray, qsizetype> byText;
    LabelBufferCache<qsizetype> entryOf;
    quint64 sequence = 0;
    const QList<SnapshotItem *> snapshots = data->snapshots();
    for (const SnapshotItem *snapshot : snapshots) {
        ranking.snapshots.append(snapshot);
        const TreeLeafItem *root = snapshot->heapTree();
        if (!root) {
            // A snapshot without a tree records the last detailed position so far, or -1 before
            // the first detailed snapshot.
            ranking.detailedUpTo.append(int(ranking.detailed.size()) - 1);
            continue;
        }
        NodeList nodes;
        const QList<TreeLeafItem *> children = root->children();
        for (const TreeLeafItem *child : children) {
            // Threshold summaries are never ranked or listed.
            if (isThresholdSummary(child->label())) {
                continue;
            }
            const TreeLeafItem *node = representativeNode(child);
            // The lambda maps a label to its entry: byText finds an existing entry of equal text;
            // otherwise a new entry is appended, starting from this node's cost and the next
            // sequence.
            const qsizetype index = entryOf.value(node->label(), [&](const QByteArray &label) {
                qsizetype made = byText.value(label, -1);
                if (made < 0) {
                    made = entries.size();
                    entries.append(Entry {label, node->cost(), sequence++, ModelItem(node, snapshot)});
                    byText.insert(label, made);
                }
                return made;
            });
            Entry &entry = entries[index];
            // Only a strictly higher cost replaces the peak, so on equal costs the earlier node
            // and its sequence stay.
            if (node->cost() > entry.cost) {
                entry.cost = node->cost();
                entry.sequence = sequence++;
                entry.peak = ModelItem(node, snapshot);
            }
            nodes.append(node);
        }
        // This is the position the snapshot is about to take in detailed.
        ranking.detailedUpTo.append(int(ranking.detailed.size()));
        ranking.detailed.append(snapshot);
        ranking.nodes.insert(snapshot, nodes);
    }

    // Highest cost first; for example, A reaching 500 at sequence 3 ranks above B reaching 500 at
    // sequence 7.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.cost != b.cost ? a.cost > b.cost : a.sequence < b.sequence;
    });
    ranking.labels.reserve(entries.size());
    ranking.rankOf.reserve(entries.size());
    ranking.peaks.reserve(entries.size());
    // Each rankOf value is the label's position in labels.
    for (const Entry &entry : std::as_const(entries)) {
        ranking.rankOf.insert(entry.label, int(ranking.labels.size()));
        ranking.labels.append(entry.label);
        ranking.peaks.insert(entry.label, entry.peak);
    }
    return ranking;
}
