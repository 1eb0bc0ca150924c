/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_ALLOCATORMATCHER_H
#define MASSIF_ALLOCATORMATCHER_H

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace Massif {

/**
 * Tells whether a function is one of the user's custom allocators. A name
 * without "*" matches every function that contains it. A name with "*" is a
 * wildcard pattern ("*" any text, "?" any character, "[...]" a character
 * class, "[^...]" its complement) searched anywhere in the function.
 */
class AllocatorMatcher
{
public:
    explicit AllocatorMatcher(const QStringList &allocators);

    bool isEmpty() const
    {
        return m_plainAllocators.isEmpty() && m_wildcardAllocators.isEmpty();
    }

    /// Whether @p function, the function part of a label, is a custom allocator.
    bool matches(QByteArrayView function) const;
    /// Whether the function that @p label names is a custom allocator.
    bool matchesLabel(const QByteArray &label) const;

private:
    QList<QByteArray> m_plainAllocators;
    QList<QRegularExpression> m_wildcardAllocators;
};

} // namespace Massif

#endif
