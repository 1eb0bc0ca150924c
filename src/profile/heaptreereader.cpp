/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "heaptreereader.h"
#include "linereader.h"
#include "snapshotitem.h"
#include "treeleafitem.h"
#include "treestorage.h"

#include <limits>

using namespace Massif;

namespace {

// Plain decimal digits, nearly every number of a heap tree, are converted
// here; anything else as Qt converts it, which decides what is accepted.
template<typename Number>
Number decimal(QByteArrayView digits, bool *ok)
{
    // Numbers with at most digits10 digits (9 for quint32, 19 for quint64) are converted by hand:
    // "999999999" cannot overflow quint32, while a ten-digit "4294967295" goes to Qt below.
    if (!digits.isEmpty() && digits.size() <= std::numeric_limits<Number>::digits10) {
        Number value = 0;
        bool plain = true;
        for (const char digit : digits) {
            if (digit < '0' || digit > '9') {
                plain = false;
                break;
            }
            // The digits10 bound keeps this product and sum from overflowing.
            value = value * 10 + Number(digit - '0');
        }
        if (plain) {
            *ok = true;
            return value;
        }
    }
    // Empty, over-long or non-digit input ends up here, so Qt's parser sets ok, including on
    // overflow.
    if constexpr (sizeof(Number) == sizeof(quint32)) {
        return digits.toUInt(ok, 10);
    } else {
        return digits.toULongLong(ok, 10);
    }
}

} // namespace

HeapTreeReader::HeapTreeReader(LineReader *lines, TreeStorage *storage, const QStringList &allocators)
    : m_lines(lines), m_storage(storage), m_allocators(allocators)
{
}

bool HeapTreeReader::read(QByteArrayView rootLine, SnapshotItem *snapshot)
{
    // m_folded is kept across reads, while m_endedEarly and m_snapshot only concern this tree.
    m_snapshot = snapshot;
    m_endedEarly = false;
    const bool ok = parseNode(rootLine, 0);
    m_snapshot = nullptr;
    return ok;
}

bool HeapTreeReader::fail(QByteArrayView line)
{
    m_errorText = line.toByteArray();
    return false;
}

bool HeapTreeReader::parseNode(QByteArrayView line, int depth)
{
    // depth is the count of indenting characters before 'n', and at least one character must
    // follow the 'n'.
    if (line.size() <= depth + 1 || line.at(depth) != 'n' || depth > MaxTreeDepth) {
        return fail(line);
    }
    const qsizetype colon = line.indexOf(':', depth);
    if (colon == -1) {
        return fail(line);
    }
    bool ok = false;
    // For "  n2: 1024 f" at depth 2, the count is "2", between the 'n' at index 2 and the colon.
    const auto childCount = decimal<quint32>(line.sliced(depth + 1, colon - depth - 1), &ok);
    if (!ok) {
        return fail(line);
    }
    // The cost starts after ": " and ends at the next space; the label is the remainder.
    const qsizetype costStart = colon + 2;
    const qsizetype space = costStart < line.size() ? line.indexOf(' ', costStart) : -1;
    if (space == -1) {
        return fail(line);
    }
    const auto cost = decimal<quint64>(line.sliced(costStart, space - costStart), &ok);
    if (!ok) {
        return fail(line);
    }
    // A node of zero cost with no children is skipped; at depth 0 the snapshot keeps no tree.
    if (cost == 0 && childCount == 0) {
        return true;
    }

    const QByteArray *label = m_storage->pooledLabel(line.sliced(space + 1));
    TreeLeafItem *node = nullptr;
    // Children are collected per level and get an array of their exact number once all are read.
    qsizetype childLevel = depth + 1;
    // The root is never folded; a folded node creates nothing, and its children join level 1
    // beside the root's.
    if (depth > 0 && !m_allocators.isEmpty() && m_allocators.matchesLabel(*label)) {
        // The allocator itself is dropped; its callers hang below the root from now on.
        childLevel = 1;
        m_folded = true;
    } else {
        node = m_storage->createNode(label, cost);
        if (depth == 0) {
            m_snapshot->setHeapTree(node);
            // Nodes left at any level by an earlier failed read must not end up below this root.
            for (auto &level : m_pendingChildren) {
                level.clear();
            }
        } else {
            // m_parentLevel was set by the caller to the level collecting its children.
            m_pendingChildren[m_parentLevel].push_back(node);
        }
    }
    if (qsizetype(m_pendingChildren.size()) <= childLevel) {
        m_pendingChildren.resize(childLevel + 1);
    }

    // Restored after the children, so that this node's later siblings join the caller's level
    // again.
    const qsizetype previousLevel = m_parentLevel;
    m_parentLevel = childLevel;
    bool success = true;
    for (quint32 i = 0; i < childCount; ++i) {
        const QByteArrayView childLine = m_lines->readLine();
        // A cut input ends each enclosing loop too, through the m_endedEarly check below.
        if (m_lines->reachedEnd()) {
            m_endedEarly = true;
            break;
        }
        if (m_lines->lineTooLong()) {
            success = fail(childLine);
            break;
        }
        // An empty line ends the children early without an error.
        if (childLine.isEmpty()) {
            break;
        }
        if (!parseNode(childLine, depth + 1)) {
            success = false;
            break;
        }
        if (m_endedEarly) {
            break;
        }
    }
    m_parentLevel = previousLevel;
    if (node) {
        // Clearing the level lets the next node read at this depth start an empty list.
        std::vector<TreeLeafItem *> &children = m_pendingChildren[childLevel];
        m_storage->attachChildren(node, children.data(), quint32(children.size()));
        children.clear();
    }
    return success;
}
