/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_ALLOCATORFOLDING_H
#define MASSIF_ALLOCATORFOLDING_H

namespace Massif {

class TreeLeafItem;

/**
 * What becomes of a heap tree's root once custom allocators were folded:
 * the callers of an allocator hang below the root, next to its own children.
 */
class AllocatorFolding
{
public:
    /// Merges the below-threshold entries of @p root into one and sorts its children by cost, highest first.
    static void regroupRoot(TreeLeafItem *root);
};

} // namespace Massif

#endif
