/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_CALLGRINDREADER_H
#define MASSIF_CALLGRINDREADER_H

#include "callgrindxtree.h"

#include <QAtomicInt>
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <memory>

class QIODevice;

namespace Massif {

/**
 * Reads a file in callgrind's format: the header lines, name compression
 * ("fn=(2) name", then "fn=(2)"), relative positions ("+3", "-1", "*"),
 * cost lines and "calls=" records, whose next cost line is the cost of the
 * call. Only valgrind's xtree memory files are taken (creator "xtree-…");
 * any other callgrind file is refused as such.
 */
class CallgrindReader
{
public:
    enum Error {
        NoError,
        InvalidLine,
        NotXtree,
        ReadFailed,
        Stopped,
    };

    /// Whether @p firstBytes, the start of a file, is callgrind's format line.
    static bool isCallgrindFormat(QByteArrayView firstBytes);

    CallgrindReader(QIODevice *device, QAtomicInt *shouldStop);
    ~CallgrindReader();

    /// Reads the whole device; the result is taken with takeResult().
    Error read();

    std::unique_ptr<CallgrindXtree> takeResult();

    /// The 1-based number and the text of the first malformed line.
    int lineNumber() const
    {
        return m_lineNumber;
    }
    QByteArray errorText() const
    {
        return m_errorText;
    }
    /// The "creator:" of a refused file, empty when it named none.
    QByteArray creator() const
    {
        return m_creator;
    }

private:
    bool handleLine(QByteArrayView line);
    bool handleHeader(QByteArrayView key, QByteArrayView value);
    bool readName(QHash<qint64, QByteArray> *names, QByteArrayView value, QByteArray *name) const;
    bool readCosts(QByteArrayView line, QList<quint64> *costs);
    bool readPositions(QByteArrayView *line, bool isCallTarget);
    bool startData();
    int functionIndex(const QByteArray &file, const QByteArray &name);
    void finish();

    QIODevice *m_device;
    QAtomicInt *m_shouldStop;
    std::unique_ptr<CallgrindXtree> m_result;
    int m_lineNumber = 0;
    QByteArray m_errorText;
    QByteArray m_creator;
    QList<QByteArray> m_eventNames;
    QHash<QByteArray, QByteArray> m_eventTitles;
    QList<quint64> m_totals;
    bool m_hasTotals = false;
    bool m_inData = false;
    int m_positionCount = 1;
    QList<qint64> m_positions;

    QHash<qint64, QByteArray> m_files;
    QHash<qint64, QByteArray> m_functionNames;
    QHash<qint64, QByteArray> m_objects;
    QByteArray m_file;
    QByteArray m_calleeFile;
    int m_function = -1;
    int m_callee = -1;
    bool m_callPending = false;
    quint64 m_callCount = 0;
    QHash<QByteArray, int> m_functionOf; // file '\0' name
    QHash<quint64, int> m_callOf; // caller << 32 | callee
};

} // namespace Massif

#endif
