/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "linereader.h"

using namespace Massif;

LineReader::LineReader(QIODevice *device) : m_device(device)
{
}

void LineReader::setText(QByteArrayView text)
{
    m_text = text.data();
    m_textEnd = text.data() + text.size();
}

QByteArrayView LineReader::readLongLine(qint64 bufferedLength)
{
    m_longLine = QByteArray(m_lineBuffer.data(), bufferedLength);
    // In pieces, so that input without line feeds cannot take all memory.
    while (!m_longLine.endsWith('\n')) {
        if (m_longLine.size() >= MaxLineLength) {
            m_lineTooLong = true;
            m_longLine.truncate(MaxLineLength);
            break;
        }
        const QByteArray piece = m_device->readLine(MaxLineLength - m_longLine.size() + 1);
        if (piece.isEmpty()) {
            break;
        }
        m_longLine += piece;
    }
    return m_longLine;
}
