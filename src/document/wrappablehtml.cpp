/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "wrappablehtml.h"

#include <KMessageWidget>

#include <QGuiApplication>
#include <QTextDocument>

namespace {

// A label wraps only between words, so an unbroken run is given places to break.
constexpr int BreakAfterChars = 40;
// Takes no width but marks a place where a line may break; dropBreakPoints() looks for this same
// character in copied text.
constexpr QChar BreakPoint(0x200B);

} // namespace

// Copies html one piece at a time. A tag is copied whole and resets the counters. An entity or a
// surrogate pair counts as one character. run counts characters since the last space, and shown
// counts characters since the last tag. A run of 85 letters with no space gets a break point
// before the 41st and the 81st letter.
QString wrappableHtml(const QString &html, int maxTextChars)
{
    QString result;
    result.reserve(html.size());
    int run = 0;
    int shown = 0;
    bool cut = false;
    for (qsizetype i = 0; i < html.size();) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            // A '<' with no '>' after it takes the rest of the string as its tag.
            const qsizetype end = html.indexOf(QLatin1Char('>'), i);
            const qsizetype next = end < 0 ? html.size() : end + 1;
            result += QStringView(html).sliced(i, next - i);
            i = next;
            run = 0;
            shown = 0;
            cut = false;
            continue;
        }
        qsizetype next = i + 1;
        if (c == QLatin1Char('&')) {
            const qsizetype end = html.indexOf(QLatin1Char(';'), i);
            // Only a ';' at most ten characters on makes an entity; otherwise the '&' counts
            // alone.
            if (end > i && end - i <= 10) {
                next = end + 1;
            }
        } else if (c.isHighSurrogate() && next < html.size() && html.at(next).isLowSurrogate()) {
            ++next;
        }
        if (cut) {
            i = next;
            continue;
        }
        // The test comes before the character is added, so a text of exactly maxTextChars
        // characters gets no ellipsis. With a limit of 1000, the 1001st character becomes '…' and
        // the rest up to the next tag is dropped.
        if (shown == maxTextChars) {
            result += QChar(0x2026);
            cut = true;
            i = next;
            continue;
        }
        if (c.isSpace()) {
            run = 0;
        } else if (run == BreakAfterChars) {
            result += BreakPoint;
            run = 0;
        }
        result += QStringView(html).sliced(i, next - i);
        ++run;
        ++shown;
        i = next;
    }
    return result;
}

// Acts only on copies that hold a break point, and only when their text, with whitespace
// simplified, occurs in this message's plain text, so text copied from elsewhere is left alone. A
// copy that is empty once simplified never counts as a match.
void dropBreakPoints(const KMessageWidget *message, QClipboard::Mode mode)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString copied = clipboard->text(mode);
    if (!copied.contains(BreakPoint)) {
        return;
    }
    QTextDocument page;
    page.setHtml(message->text());
    const QString plain = copied.simplified().remove(BreakPoint);
    if (!plain.isEmpty() && page.toPlainText().simplified().remove(BreakPoint).contains(plain)) {
        clipboard->setText(QString(copied).remove(BreakPoint), mode);
    }
}
