/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "parser.h"
#include "callgrindreader.h"
#include "filedata.h"
#include "parallelparse.h"
#include "parserun.h"
#include "snapshotitem.h"
#include "xtreeform.h"

#include <KLocalizedString>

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

FileData *Parser::parseCallgrind(QIODevice *device, QAtomicInt *shouldStop)
{
    CallgrindReader reader(device, shouldStop);
    const CallgrindReader::Error error = reader.read();
    m_readFailed = error == CallgrindReader::ReadFailed;
    switch (error) {
    case CallgrindReader::NoError: {
        auto data = std::make_unique<FileData>();
        std::unique_ptr<CallgrindXtree> xtree = reader.takeResult();
        data->setCommand(xtree->command);
        data->setCallgrindXtree(std::move(xtree));
        return data.release();
    }
    case CallgrindReader::InvalidLine:
        m_errorLine = reader.lineNumber();
        m_errorLineText = reader.errorText();
        return nullptr;
    case CallgrindReader::NotXtree:
        m_formatError = reader.creator().isEmpty()
            ? i18nc("@info", "This is a callgrind profile, not a heap profile. Quillmap reads massif files and valgrind's xtree memory files.")
            : i18nc("@info %1 is the program that wrote the file, e.g. callgrind-3.19.0",
                    "This is a callgrind profile written by %1, not a heap profile. Quillmap reads massif files and valgrind's xtree memory files.",
                    QString::fromUtf8(reader.creator().left(200)));
        return nullptr;
    case CallgrindReader::ReadFailed:
    case CallgrindReader::Stopped:
        break;
    }
    return nullptr;
}

FileData *Parser::parse(QIODevice *device, const QStringList &allocators, QAtomicInt *shouldStop)
{
    m_errorLine = -1;
    m_errorLineText.clear();
    m_formatError.clear();
    m_readFailed = false;
    // valgrind's xtree memory file in callgrind's form, or another callgrind profile.
    if (CallgrindReader::isCallgrindFormat(device->peek(32))) {
        return parseCallgrind(device, shouldStop);
    }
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
