/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreeevent.h"

#include <KLocalizedString>

namespace Massif {

// Builds a new list on every call, so each isKnownName() call allocates one; the order here is the
// order the header promises.
QList<QString> XtreeEvent::knownNames()
{
    return {
        QStringLiteral("curB"), QStringLiteral("curBk"), QStringLiteral("totB"), QStringLiteral("totBk"), QStringLiteral("totFdB"), QStringLiteral("totFdBk")};
}

bool XtreeEvent::isKnownName(const QString &name)
{
    return knownNames().contains(name);
}

// Unit and freed come from the name's ending and beginning alone, so a name outside the six is
// still sorted by them: "totFdBk" ends in "Bk" and starts with "totFd", giving Blocks and freed,
// while "curB" gives Bytes and not freed.
XtreeEvent XtreeEvent::fromName(const QString &name, const QString &title, quint64 total)
{
    XtreeEvent event;
    event.name = name;
    event.title = title;
    event.total = total;
    event.unit = name.endsWith(QLatin1String("Bk")) ? Unit::Blocks : Unit::Bytes;
    event.freed = name.startsWith(QLatin1String("totFd"));
    return event;
}

// Matches the exact short name only, ignoring title; any other name, including an empty one, comes
// back unchanged.
QString XtreeEvent::displayName() const
{
    if (name == QLatin1String("curB")) {
        return i18nc("@item xtree event", "Currently allocated bytes");
    }
    if (name == QLatin1String("curBk")) {
        return i18nc("@item xtree event", "Currently allocated blocks");
    }
    if (name == QLatin1String("totB")) {
        return i18nc("@item xtree event", "Total allocated bytes");
    }
    if (name == QLatin1String("totBk")) {
        return i18nc("@item xtree event", "Total allocated blocks");
    }
    if (name == QLatin1String("totFdB")) {
        return i18nc("@item xtree event", "Total freed bytes");
    }
    if (name == QLatin1String("totFdBk")) {
        return i18nc("@item xtree event", "Total freed blocks");
    }
    return name;
}

} // namespace Massif
