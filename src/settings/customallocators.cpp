/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "customallocators.h"

#include <KConfigGroup>

#include <algorithm>

using namespace Massif;

namespace {

KConfigGroup allocatorsGroup(const KSharedConfigPtr &config)
{
    return config->group(QStringLiteral("Allocators"));
}

} // namespace

QStringList CustomAllocators::load(const KSharedConfigPtr &config)
{
    // Keys "0", "1", ... in numeric order, which is the order they were
    // written in: "10" comes after "9".
    const KConfigGroup group = allocatorsGroup(config);
    QStringList keys = group.keyList();
    std::sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
        return a.toULongLong() < b.toULongLong();
    });
    QStringList allocators;
    for (const QString &key : std::as_const(keys)) {
        allocators << group.readEntry(key, QString());
    }
    return allocators;
}

void CustomAllocators::save(const QStringList &allocators, const KSharedConfigPtr &config)
{
    KConfigGroup group = allocatorsGroup(config);
    // The whole group, so that no key of a longer list stays behind.
    group.deleteGroup();
    int n = 0;
    for (const QString &allocator : allocators) {
        if (!allocator.isEmpty()) {
            group.writeEntry(QString::number(n++), allocator);
        }
    }
    group.sync();
}
