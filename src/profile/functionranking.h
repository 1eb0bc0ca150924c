/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_FUNCTIONRANKING_H
#define MASSIF_FUNCTIONRANKING_H

#include "modelitem.h"

#include <QByteArray>
#include <QHash>
#include <QList>

namespace Massif {

class FileData;
class SnapshotItem;
class TreeLeafItem;

/**
 * The functions at the top of the heap trees of a file, ranked by the most
 * each held in one detailed snapshot, highest first; on equal costs the one
 * that reached it first. A plain call chain counts as the frame where it
 * splits. Pure data: it can be worked out on the thread that parsed the file.
 */
struct FunctionRanking
{
    using NodeList = QList<const TreeLeafItem *>;

    /// Works the ranking out from the heap trees of @p data.
    static FunctionRanking of(const FileData *data);

    QList<QByteArray> labels; // ranked, highest first
    QHash<QByteArray, int> rankOf; // each label's place in labels
    QHash<QByteArray, ModelItem> peaks; // each label's highest node and its snapshot
    QList<const SnapshotItem *> detailed; // the snapshots with a heap tree
    QList<const SnapshotItem *> snapshots; // every snapshot, in file order
    QList<int> detailedUpTo; // per snapshot, the position in detailed of the last detailed one up to it, or -1
    QHash<const SnapshotItem *, NodeList> nodes; // per detailed snapshot, its ranked nodes as the tree lists them
};

} // namespace Massif

#endif
