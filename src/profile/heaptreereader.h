/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_HEAPTREEREADER_H
#define MASSIF_HEAPTREEREADER_H

#include "allocatormatcher.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <vector>

namespace Massif {

class LineReader;
class SnapshotItem;
class TreeLeafItem;
class TreeStorage;

/**
 * Reads the heap tree of a snapshot record, one node line after the other,
 * into nodes of a TreeStorage with pooled labels. A node whose function is
 * a custom allocator is left out, and the nodes below it hang below the root.
 */
class HeapTreeReader
{
public:
    /// Reads further lines from @p lines and keeps the nodes in @p storage.
    HeapTreeReader(LineReader *lines, TreeStorage *storage, const QStringList &allocators);

    HeapTreeReader(const HeapTreeReader &) = delete;
    HeapTreeReader &operator=(const HeapTreeReader &) = delete;

    /**
     * Reads the tree whose root line is @p rootLine into @p snapshot, with
     * the lines of its descendants. A root of no cost and no children leaves
     * the snapshot without a tree. Returns false at a malformed line.
     */
    bool read(QByteArrayView rootLine, SnapshotItem *snapshot);

    /// Whether the input ended inside the last tree read.
    bool endedEarly() const
    {
        return m_endedEarly;
    }
    /// Whether any custom allocator was folded in the trees read so far.
    bool folded() const
    {
        return m_folded;
    }
    /// The malformed line of a failed read().
    QByteArray errorText() const
    {
        return m_errorText;
    }

    /// Deeper heap trees are refused: each level costs a stack frame here and in every reader of the tree.
    static constexpr int MaxTreeDepth = 4096;

private:
    bool parseNode(QByteArrayView line, int depth);
    bool fail(QByteArrayView line);

    LineReader *const m_lines;
    TreeStorage *const m_storage;
    const AllocatorMatcher m_allocators;
    SnapshotItem *m_snapshot = nullptr;
    // Per level, the nodes read so far for the node open there; level d + 1
    // collects the children of a node at depth d, level 1 the root's.
    std::vector<std::vector<TreeLeafItem *>> m_pendingChildren;
    // The level that the node being read joins.
    qsizetype m_parentLevel = 0;
    bool m_folded = false;
    bool m_endedEarly = false;
    QByteArray m_errorText;
};

} // namespace Massif

#endif
