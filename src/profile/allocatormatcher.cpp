/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "allocatormatcher.h"
#include "labelpieces.h"

#include <QStringView>

using namespace Massif;

namespace {

// Patterns are searched anywhere in a function, so stars at either end add
// nothing to what matches; they only make the search quadratic in the length
// of the name ("*pool*" takes seconds on a label of some kilobytes).
QString withoutOuterStars(QString pattern)
{
    while (pattern.startsWith(QLatin1Char('*'))) {
        pattern.remove(0, 1);
    }
    while (pattern.endsWith(QLatin1Char('*')) && !pattern.endsWith(QLatin1String("\\*"))) {
        pattern.chop(1);
    }
    return pattern;
}

// A class that starts with "!" holds a "!" in the patterns users have saved,
// where the new syntax reads it as the complement: the "!" moves behind.
QString literalBangClass(const QString &content)
{
    QString rest = content.mid(1);
    while (rest.startsWith(QLatin1Char('!')) && !rest.startsWith(QLatin1String("!-"))) {
        rest.remove(0, 1);
    }
    if (rest.startsWith(QLatin1String("!-"))) {
        // A range from "!" holds "!" anyway; it starts one later.
        rest[0] = QLatin1Char('"');
    }
    if (rest.isEmpty()) {
        return QString();
    }
    if (rest == QLatin1String("-")) {
        return QStringLiteral("-!");
    }
    if (rest.startsWith(QLatin1Char('-'))) {
        return QLatin1Char('"') + rest + QLatin1Char('!');
    }
    if (rest.startsWith(QLatin1Char('^')) && rest.size() > 1 && !rest.endsWith(QLatin1Char('-'))) {
        return rest.mid(1) + QLatin1String("^!");
    }
    if (rest.endsWith(QLatin1Char('-'))) {
        return rest.chopped(1) + QLatin1String("!-");
    }
    return rest + QLatin1Char('!');
}

/*
 * Rewrites a pattern of the wildcard syntax the allocator list has always
 * been read with into the syntax of wildcardToRegularExpression(), so that
 * saved lists match as before. The two differ in a backslash (a literal
 * character there, which makes "*", "?" and "[" after it literal and doubles
 * itself before any other character), in a class opened with "[!" and in a
 * "]" outside a class, which made the pattern match nothing. Returns false
 * for a pattern that matches nothing.
 */
bool toWildcard(const QString &pattern, QString *wildcard)
{
    bool escaping = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\\')) {
            *wildcard += c;
            escaping = true;
            continue;
        }
        if (escaping) {
            escaping = false;
            if (c == QLatin1Char('*') || c == QLatin1Char('?') || c == QLatin1Char('[')) {
                *wildcard += QLatin1Char('[') + c + QLatin1Char(']');
            } else if (c == QLatin1Char(']')) {
                *wildcard += c;
            } else {
                *wildcard += QLatin1Char('\\') + c;
            }
            continue;
        }
        if (c == QLatin1Char(']')) {
            return false;
        }
        if (c != QLatin1Char('[')) {
            *wildcard += c;
            continue;
        }
        qsizetype start = i + 1;
        const bool complement = start < pattern.size() && pattern.at(start) == QLatin1Char('^');
        if (complement) {
            ++start;
        }
        // A "]" right after the opening one is a member.
        const qsizetype end = pattern.indexOf(QLatin1Char(']'), start + 1);
        if (end == -1) {
            return false;
        }
        QString content = pattern.mid(start, end - start);
        i = end;
        if (!complement && content.startsWith(QLatin1Char('!'))) {
            content = literalBangClass(content);
            if (content.isEmpty()) {
                *wildcard += QLatin1Char('!');
                continue;
            }
        }
        // "[:x:]" and the like would read as named classes; the last character repeats the first.
        if (content.size() >= 2 && QStringView(u":.=").contains(content.front()) && content.back() == content.front() &&
            content.at(content.size() - 2) != QLatin1Char('-')) {
            content.chop(1);
        }
        *wildcard += QLatin1Char('[') + (complement ? QStringLiteral("^") : QString()) + content + QLatin1Char(']');
    }
    return true;
}

} // namespace

AllocatorMatcher::AllocatorMatcher(const QStringList &allocators)
{
    for (const QString &allocator : allocators) {
        if (!allocator.contains(QLatin1Char('*'))) {
            m_plainAllocators.append(allocator.toLatin1());
            continue;
        }
        QString wildcard;
        if (!toWildcard(withoutOuterStars(allocator), &wildcard)) {
            continue;
        }
        QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(
            wildcard, QRegularExpression::UnanchoredWildcardConversion | QRegularExpression::NonPathWildcardConversion));
        // An invalid pattern (an unclosed class, a range upside down) matches nothing, as it did.
        if (pattern.isValid()) {
            pattern.optimize();
            m_wildcardAllocators.append(pattern);
        }
    }
}

bool AllocatorMatcher::matches(QByteArrayView function) const
{
    for (const QByteArray &allocator : m_plainAllocators) {
        if (function.contains(allocator)) {
            return true;
        }
    }
    if (m_wildcardAllocators.isEmpty()) {
        return false;
    }
    const QString text = QString::fromLatin1(function);
    for (const QRegularExpression &allocator : m_wildcardAllocators) {
        if (allocator.match(text).hasMatch()) {
            return true;
        }
    }
    return false;
}

bool AllocatorMatcher::matchesLabel(const QByteArray &label) const
{
    return matches(labelFunction(label));
}
