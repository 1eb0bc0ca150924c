/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_PARSERUN_H
#define MASSIF_PARSERUN_H

#include "heaptreereader.h"
#include "linereader.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

#include <functional>
#include <memory>

class QIODevice;

namespace Massif {

class FileData;
class SnapshotItem;
class TreeStorage;

/**
 * The record state machine of one Parser::parse() call: the header lines,
 * then one snapshot record after the other, each with its heap tree.
 */
class ParseRun
{
public:
    enum State {
        ExpectDescription,
        ExpectCommand,
        ExpectTimeUnit,
        ExpectSnapshot,
        ExpectTime,
        ExpectMemHeap,
        ExpectMemHeapExtra,
        ExpectMemStacks,
        ExpectHeapTree,
        ExpectHeapTreeRoot,
    };

    enum Error {
        NoError,
        InvalidLine,
        Stopped,
        ReadFailed,
    };

    /// Receives the progress of a run in percent.
    using Progress = std::function<void(int percent)>;

    /// A run over @p device, which may be null when text is read instead (see setText()); @p progress may be empty.
    ParseRun(QIODevice *device, FileData *data, const QStringList &allocators, QAtomicInt *shouldStop, Progress progress = {});
    ~ParseRun();

    ParseRun(const ParseRun &) = delete;
    ParseRun &operator=(const ParseRun &) = delete;

    /**
     * Reads @p text instead of the device: a piece of a file cut before a
     * snapshot record. Only whole lines that fit the line buffer are read
     * from it; any other line ends the run as irregular, to be read again
     * from the device.
     */
    void setText(QByteArrayView text);
    /// Starts at a snapshot record after @p linesBefore lines, with the fold state of the lines before.
    void resumeAtSnapshot(int linesBefore, bool allocatorFolded, int expectedSnapshots);

    /// Reads the device to its end, to the first malformed line or to a stop request.
    void run();

    /// Whether the input ended after a complete snapshot record (or the header), with nothing odd met.
    bool endedCleanly() const;
    /// Whether a custom allocator was folded in the lines read (or before, see resumeAtSnapshot()).
    bool allocatorFolded() const
    {
        return m_allocatorFolded;
    }
    /// Where the run keeps its nodes and labels; the file owns it.
    TreeStorage *storage() const
    {
        return m_storage;
    }
    /// How many of the snapshots added were complete before the first fold, so not regrouped.
    qsizetype snapshotsBeforeFold() const
    {
        return m_snapshotsBeforeFold;
    }

    /// The snapshot count a description announces, the divisor of progress by snapshot number.
    static int expectedSnapshots(const QString &description);
    /// Progress in percent at snapshot @p number, where its size is unknown.
    static int snapshotProgress(quint32 number, int expectedSnapshots);

    Error error() const
    {
        return m_error;
    }
    int lineNumber() const
    {
        return m_lines.lineNumber();
    }
    QByteArray errorText() const
    {
        return m_errorText;
    }
    /// Whether the input ended inside a snapshot record or a heap tree; that snapshot was left out.
    bool endedEarly() const
    {
        return m_endedEarly;
    }

private:
    bool handleLine(QByteArrayView line);
    bool parseDescription(QByteArrayView line);
    bool parseCommand(QByteArrayView line);
    bool parseTimeUnit(QByteArrayView line);
    bool parseSnapshot(QByteArrayView line);
    bool parseTime(QByteArrayView line);
    bool parseMemHeap(QByteArrayView line);
    bool parseMemHeapExtra(QByteArrayView line);
    bool parseMemStacks(QByteArrayView line);
    bool parseHeapTree(QByteArrayView line);
    bool parseHeapTreeRoot(QByteArrayView line);

    bool fail(QByteArrayView line);
    bool isCutLastLine() const;
    void commitSnapshot();
    void endEarly();

    QIODevice *m_device;
    FileData *m_data;
    QAtomicInt *m_shouldStop;
    Progress m_progress;
    State m_state = ExpectDescription;
    QByteArray m_errorText;
    Error m_error = NoError;
    SnapshotItem *m_currentSnapshot = nullptr;
    // The record being read; it joins the file only once complete.
    std::unique_ptr<SnapshotItem> m_pendingSnapshot;
    bool m_pendingIsPeak = false;
    TreeStorage *m_storage = nullptr;
    bool m_allocatorFolded = false;
    qsizetype m_snapshotsBeforeFold = -1;
    qint32 m_expectedSnapshots = 100;
    bool m_endedEarly = false;
    // Declared before the tree reader, which reads from it.
    LineReader m_lines;
    HeapTreeReader m_trees;
};

} // namespace Massif

#endif
