/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_CUSTOMALLOCATORS_H
#define MASSIF_CUSTOMALLOCATORS_H

#include <KSharedConfig>

#include <QStringList>

namespace Massif {

/**
 * The user's custom allocators, as stored in the group "Allocators" of the
 * configuration: one entry per allocator, keyed by its position. Every reader
 * of the list goes through here, so that a document, a comparison and the
 * allocator dock parse with the same list.
 */
class CustomAllocators
{
public:
    /// The stored list, in the order it was written.
    static QStringList load(const KSharedConfigPtr &config = KSharedConfig::openConfig());
    /// Replaces the stored list with the non-empty entries of @p allocators, and writes it out.
    static void save(const QStringList &allocators, const KSharedConfigPtr &config = KSharedConfig::openConfig());
};

} // namespace Massif

#endif
