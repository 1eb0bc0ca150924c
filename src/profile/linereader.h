/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_LINEREADER_H
#define MASSIF_LINEREADER_H

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>

#include <array>
#include <cstring>

namespace Massif {

/**
 * Reads massif output line by line, from a device or from a piece of text
 * in memory, and counts the lines. A line comes without its line feed and a
 * carriage return before it, as a view that stays valid until the next read.
 */
class LineReader
{
public:
    /// Reads @p device, which may be null when only text is read (see setText()).
    explicit LineReader(QIODevice *device);

    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    /**
     * Reads @p text instead of the device. Only whole lines that fit the line
     * buffer are read from it; the first other line ends the text as
     * irregular, to be read again from the device.
     */
    void setText(QByteArrayView text);
    /// Whether a piece of text is read instead of the device.
    bool readsText() const
    {
        return m_text != nullptr;
    }

    /// The next line; empty at the end of the input, and after a failure of the device.
    QByteArrayView readLine();

    bool atEnd() const
    {
        return m_text ? m_text == m_textEnd : m_device->atEnd();
    }

    /// The number of lines read, so the 1-based number of the last one.
    int lineNumber() const
    {
        return m_lineNumber;
    }
    /// Counts on from @p lines lines read before.
    void setLineNumber(int lines)
    {
        m_lineNumber = lines;
    }
    /// The number of the last line that had any bytes.
    int lastLineNumber() const
    {
        return m_lastLineNumber;
    }
    /// Whether the last line read ended in a line feed.
    bool lastLineTerminated() const
    {
        return m_lastLineTerminated;
    }
    /// Whether a line longer than MaxLineLength was met; it was cut there.
    bool lineTooLong() const
    {
        return m_lineTooLong;
    }
    /// Whether the device failed before its end (a broken compressed stream).
    bool readFailed() const
    {
        return m_readFailed;
    }
    /// Whether a read found nothing more.
    bool reachedEnd() const
    {
        return m_reachedEnd;
    }
    /// Whether the text ended in a line that it cannot give (cut, or too long for the buffer).
    bool irregular() const
    {
        return m_irregular;
    }

    /// The longest line kept in the line buffer; longer lines are assembled in a copy.
    static constexpr qint64 LineBufferSize = 65536;
    /// Longer lines are refused: far above any real label, and memory stays bounded on endless input.
    static constexpr qint64 MaxLineLength = 16 * 1024 * 1024;

private:
    QByteArrayView readTextLine();
    QByteArrayView readLongLine(qint64 bufferedLength);

    QIODevice *m_device;
    const char *m_text = nullptr;
    const char *m_textEnd = nullptr;
    int m_lineNumber = 0;
    int m_lastLineNumber = 0;
    bool m_lastLineTerminated = true;
    bool m_lineTooLong = false;
    bool m_readFailed = false;
    bool m_reachedEnd = false;
    bool m_irregular = false;
    QByteArray m_longLine;
    std::array<char, LineBufferSize> m_lineBuffer;
};

// Inline: every line of a heap tree passes here.
inline QByteArrayView LineReader::readTextLine()
{
    const auto *newline = static_cast<const char *>(std::memchr(m_text, '\n', m_textEnd - m_text));
    if (!newline || newline - m_text + 1 > LineBufferSize - 1) {
        // The end of the piece, or a line the device reads otherwise.
        m_irregular = m_irregular || m_text != m_textEnd;
        m_reachedEnd = true;
        return {};
    }
    m_lastLineNumber = m_lineNumber;
    m_lastLineTerminated = true;
    qsizetype length = newline - m_text;
    if (length > 0 && m_text[length - 1] == '\r') {
        --length;
    }
    const QByteArrayView line(m_text, length);
    m_text = newline + 1;
    return line;
}

inline QByteArrayView LineReader::readLine()
{
    ++m_lineNumber;
    if (m_text) {
        return readTextLine();
    }
    qint64 length = m_device->readLine(m_lineBuffer.data(), LineBufferSize);
    // Sequential devices report the end as nothing read rather than -1.
    if (length <= 0) {
        // Nothing read, yet not at the end: the device failed (a broken compressed stream).
        m_readFailed = m_readFailed || !m_device->atEnd();
        m_reachedEnd = !m_readFailed;
        return {};
    }
    m_lastLineNumber = m_lineNumber;
    const char *data = m_lineBuffer.data();
    if (length == LineBufferSize - 1 && m_lineBuffer[length - 1] != '\n') {
        const QByteArrayView whole = readLongLine(length);
        data = whole.data();
        length = whole.size();
    }
    m_lastLineTerminated = length > 0 && data[length - 1] == '\n';
    if (m_lastLineTerminated) {
        --length;
        if (length > 0 && data[length - 1] == '\r') {
            --length;
        }
    }
    return QByteArrayView(data, length);
}

} // namespace Massif

#endif
