/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "parser.h"
#include "filedata.h"
#include "parallelparse.h"
#include "parserun.h"
#include "snapshotitem.h"
#include "xtreeform.h"

#include <QIODevice>
#include <QThread>

#include <memory>

using namespace Massif;

Parser::Parser(QObject *parent) : QObject(parent)
{
}

Parser::~Parser() = default;

// The largest snapshot among those accepted; among equal costs the one massif marked, otherwise the earliest.
template<typename Accept>
static SnapshotItem *largestSnapshot(const FileData *data, Accept accept)
{
    SnapshotItem *largest = nullptr;
    for (SnapshotItem *snapshot : data->snapshots()) {
        if (!accept(snapshot)) {
            continue;
        }
        if (!largest || snapshot->cost() > largest->cost() || (snapshot->cost() == largest->cost() && snapshot == data->markedPeak())) {
            largest = snapshot;
        }
    }
    return largest;
}

// Massif marks a peak only when memory is freed after it, so a program that only grows, or a
// file taken mid-run, has none: the peak is the highest snapshot of all, with a tree or not.
static void choosePeak(FileData *data)
{
    data->setPeak(largestSnapshot(data, [](const SnapshotItem *) {
        return true;
    }));
    data->setPeakTree(data->peak()->heapTree() ? data->peak() : largestSnapshot(data, [](const SnapshotItem *snapshot) {
        return snapshot->heapTree() != nullptr;
    }));
}

FileData *Parser::parse(QIODevice *device, const QStringList &allocators, QAtomicInt *shouldStop)
{
    auto data = std::make_unique<FileData>();
    ParseRun::Error error = ParseRun::NoError;
    int lineNumber = 0;
    QByteArray errorText;
    const int threads = m_threadCount > 0 ? m_threadCount : QThread::idealThreadCount();
    const qint64 knownSize = device->isSequential() ? 0 : device->size() - device->pos();
    const auto reportProgress = [this](int percent) {
        Q_EMIT progress(percent);
    };
    // Small files keep the simple way; the size of a decompressing device is not known ahead.
    if (device->isSequential() || knownSize >= m_pieceSize) {
        ParallelParse parse(device, data.get(), allocators, shouldStop, threads, m_pieceSize, reportProgress);
        parse.run();
        error = parse.error();
        lineNumber = parse.lineNumber();
        errorText = parse.errorText();
    } else {
        ParseRun run(device, data.get(), allocators, shouldStop, reportProgress);
        run.run();
        error = run.error();
        lineNumber = run.lineNumber();
        errorText = run.errorText();
    }
    m_readFailed = error == ParseRun::ReadFailed;

    if (error != ParseRun::NoError) {
        m_errorLine = error == ParseRun::InvalidLine ? lineNumber : -1;
        m_errorLineText = errorText;
        return nullptr;
    }

    m_errorLine = -1;
    m_errorLineText.clear();
    if (!data->snapshots().isEmpty()) {
        choosePeak(data.get());
        recogniseXtreeForm(data.get());
    }
    return data.release();
}
