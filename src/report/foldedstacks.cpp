/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "foldedstacks.h"

#include "formatting.h"
#include "plaintext.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <QHash>
#include <QIODevice>

#include <algorithm>

namespace Massif {

namespace {

class FoldedWriter
{
public:
    explicit FoldedWriter(QIODevice *device) : m_device(device)
    {
    }

    void writeLine(const QByteArray &path, quint64 bytes)
    {
        if (bytes == 0) {
            return;
        }
        m_buffer += path;
        m_buffer += ' ';
        m_buffer += QByteArray::number(bytes);
        m_buffer += '\n';
        if (m_buffer.size() >= 1 << 16) {
            flush();
        }
    }

    // A path's bytes are those its last frame holds itself: the frame's cost
    // minus what its children hold. Massif's children never hold more than
    // their parent, nor its root more than the snapshot's heap; in a damaged
    // file a subtree is cut to what its parent has left, so that the lines
    // still sum to the snapshot. Writes exactly @p budget bytes.
    void writeNode(const TreeLeafItem *node, QList<QByteArray> &path, quint64 budget)
    {
        path.append(frame(node->label()));
        quint64 children = 0;
        const QList<TreeLeafItem *> nodes = node->children();
        for (const TreeLeafItem *child : nodes) {
            const quint64 share = std::min(child->cost(), budget - children);
            writeNode(child, path, share);
            children += share;
        }
        writeLine(callStack(path), budget - children);
        path.removeLast();
    }

    bool flush()
    {
        if (!m_buffer.isEmpty() && m_device->write(m_buffer) != m_buffer.size()) {
            m_failed = true;
        }
        m_buffer.clear();
        return !m_failed;
    }

private:
    // Massif's tree goes from the allocation function out to the callers; readers of
    // folded stacks want the outermost caller first.
    static QByteArray callStack(const QList<QByteArray> &path)
    {
        QByteArray stack;
        for (auto it = path.crbegin(); it != path.crend(); ++it) {
            if (!stack.isEmpty()) {
                stack += ';';
            }
            stack += *it;
        }
        return stack;
    }

    // Labels repeat a lot, and each one reads the template setting.
    QByteArray frame(const QByteArray &label)
    {
        auto it = m_frames.constFind(label);
        if (it == m_frames.constEnd()) {
            it = m_frames.insert(label, foldedFrame(label));
        }
        return it.value();
    }

    QIODevice *m_device;
    QHash<QByteArray, QByteArray> m_frames;
    QByteArray m_buffer;
    bool m_failed = false;
};

} // namespace

QByteArray foldedFrame(const QByteArray &label)
{
    QString frame = readableText(displayLabel(label));
    frame.replace(QLatin1Char(';'), QLatin1Char(','));
    return frame.toUtf8();
}

bool writeFoldedStacks(const SnapshotItem &snapshot, QIODevice *device)
{
    FoldedWriter writer(device);
    QList<QByteArray> path;
    if (const TreeLeafItem *root = snapshot.heapTree()) {
        writer.writeNode(root, path, snapshot.memHeap());
    } else {
        writer.writeLine("(heap allocation functions)", snapshot.memHeap());
    }
    writer.writeLine("(stacks)", snapshot.memStacks());
    return writer.flush();
}

} // namespace Massif
