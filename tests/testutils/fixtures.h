/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef QUILLMAP_TESTUTILS_FIXTURES_H
#define QUILLMAP_TESTUTILS_FIXTURES_H

// The test files of tests/fixtures, read as the program reads them.

#include "filedata.h"
#include "parser.h"

#include <QBuffer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

/// The path of a file below tests/fixtures.
inline QString fixturePath(const QString &name)
{
    return QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name;
}

/// Parses an opened device with the given custom allocators; null when it does not parse.
inline std::unique_ptr<Massif::FileData> parseDevice(QIODevice *device, const QStringList &allocators = {})
{
    Massif::Parser parser;
    return std::unique_ptr<Massif::FileData>(parser.parse(device, allocators));
}

/// Parses a plain fixture; null (with a warning) when it cannot be read or does not parse.
inline std::unique_ptr<Massif::FileData> loadFixture(const QString &name, const QStringList &allocators = {})
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("cannot open fixture %s", qPrintable(name));
        return nullptr;
    }
    return parseDevice(&file, allocators);
}

/// Parses massif text given in the test itself.
inline std::unique_ptr<Massif::FileData> parseBytes(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return parseDevice(&buffer);
}

#endif
