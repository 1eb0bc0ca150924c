/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// The parallel parse against the sequential one: with pieces forced small,
// both must give the same error and line, or the same file node by node.

#include "filedata.h"
#include "fuzzinput.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

namespace {

// Writes one line per node in preorder, with depth, cost, label and row, so any difference in
// structure, order or values between two trees shows up as a differing line.
void dumpTree(const Massif::TreeLeafItem *node, int depth, QByteArray *out)
{
    *out += QByteArray::number(depth) + ' ' + QByteArray::number(node->cost()) + ' ' + node->label() + " row " + QByteArray::number(node->row()) + '\n';
    const auto children = node->children();
    for (const Massif::TreeLeafItem *child : children) {
        dumpTree(child, depth + 1, out);
    }
}

QByteArray number(const Massif::FileData &data, const Massif::SnapshotItem *snapshot)
{
    // Snapshots are compared by their position in the list, since the two parses hold different
    // pointers; a null or unknown snapshot gives -1.
    return QByteArray::number(data.snapshots().indexOf(snapshot));
}

QByteArray dump(const FuzzParse &parse)
{
    // The error comes first; for a failed parse it is all the dump holds, so both parses must fail
    // on the same line with the same text.
    QByteArray out = "error " + QByteArray::number(parse.errorLine) + ' ' + parse.errorText + '\n' + parse.formatError.toUtf8() + '\n';
    const Massif::FileData *data = parse.data.get();
    if (!data) {
        return out;
    }
    out += data->description().toUtf8() + '\n' + data->command().toUtf8() + '\n' + data->timeUnit().toUtf8() + '\n' + data->warning().toUtf8() + '\n';
    out += "peak " + number(*data, data->peak()) + " tree " + number(*data, data->peakTree()) + " marked " + number(*data, data->markedPeak()) + '\n';
    const auto events = data->xtreeEvents();
    for (const Massif::XtreeEvent &event : events) {
        out += "event " + event.name.toUtf8() + ' ' + QByteArray::number(event.total) + '\n';
    }
    const auto snapshots = data->snapshots();
    for (const Massif::SnapshotItem *snapshot : snapshots) {
        out += "snapshot " + QByteArray::number(snapshot->number()) + ' ' + QByteArray::number(snapshot->time()) + ' ' +
            QByteArray::number(snapshot->memHeap()) + ' ' + QByteArray::number(snapshot->memHeapExtra()) + ' ' + QByteArray::number(snapshot->memStacks()) +
            '\n';
        // Snapshots without a tree add only their summary line.
        if (snapshot->heapTree()) {
            dumpTree(snapshot->heapTree(), 0, &out);
        }
    }
    return out;
}

QByteArray firstDifference(const QByteArray &a, const QByteArray &b)
{
    const QList<QByteArray> left = a.split('\n');
    const QList<QByteArray> right = b.split('\n');
    qsizetype line = 0;
    while (line < left.size() && line < right.size() && left.at(line) == right.at(line)) {
        ++line;
    }
    return "line " + QByteArray::number(line + 1) + " of the dump:\nsequential: " + left.value(line) + "\nparallel:   " + right.value(line);
}

} // namespace

int fuzzParseDiff(const uint8_t *bytes, size_t size)
{
    const QByteArray input = fuzzBytes(bytes, size);
    // No custom allocators, then wildcard ones, so the parallel path is compared with and without
    // folding allocator frames.
    static const QList<QStringList> allocatorSets = {{}, {QStringLiteral("m?lloc"), QStringLiteral("*new*")}};
    for (const QStringList &allocators : allocatorSets) {
        const QByteArray sequential = dump(fuzzParse(input, allocators));
        // A piece per snapshot record, and pieces of a few records.
        for (const qint64 pieceSize : {1, 256}) {
            // Three threads; each result must equal the sequential dump byte for byte.
            const QByteArray parallel = dump(fuzzParse(input, allocators, 3, pieceSize));
            if (parallel != sequential) {
                fuzzFailure("the parallel parse (pieces of " + QByteArray::number(pieceSize) + " bytes) differs from the sequential one, at " +
                            firstDifference(sequential, parallel));
            }
        }
    }
    return 0;
}
