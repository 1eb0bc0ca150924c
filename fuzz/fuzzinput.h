/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef QUILLMAP_FUZZINPUT_H
#define QUILLMAP_FUZZINPUT_H

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>

class QAbstractItemModel;

namespace Massif {
class FileData;
}

// The fuzz targets. Each takes one input and aborts, after printing what
// broke, when an invariant does not hold; the libFuzzer programs and the
// regression test call them alike.
int fuzzParser(const uint8_t *data, size_t size);
int fuzzParseDiff(const uint8_t *data, size_t size);
int fuzzPipeline(const uint8_t *data, size_t size);
int fuzzXtree(const uint8_t *data, size_t size);
int fuzzCallgrind(const uint8_t *data, size_t size);

/// The input as bytes, not copied.
QByteArray fuzzBytes(const uint8_t *data, size_t size);

struct FuzzParse
{
    std::unique_ptr<Massif::FileData> data;
    int errorLine = -1;
    QByteArray errorText;
    QString formatError;
};

/// Parses @p input; a piece size of 0 keeps the sequential parse.
FuzzParse fuzzParse(const QByteArray &input, const QStringList &allocators = {}, int threads = 1, qint64 pieceSize = 0);

/// Prints what broke and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fuzzFailure(const QByteArray &what);

/// Reads every index of @p model with the roles the views ask for.
void readWholeModel(const QAbstractItemModel &model);

#endif
