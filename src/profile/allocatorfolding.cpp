/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "allocatorfolding.h"
#include "treeleafitem.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

using namespace Massif;

void AllocatorFolding::regroupRoot(TreeLeafItem *root)
{
    // A copy of the children. It is edited below and handed back whole through setChildren.
    QList<TreeLeafItem *> children = root->children();
    // Also the singular form massif writes for one place.
    const QRegularExpression summaryPattern(QStringLiteral("in ([0-9]+) places?, (?:all )?below massif's threshold"));

    TreeLeafItem *target = nullptr;
    quint32 placesSum = 0;
    qsizetype numberPosition = -1;
    qsizetype numberLength = 0;
    qsizetype matchPosition = -1;
    qsizetype matchLength = 0;
    bool singular = false;
    // i advances only when a child stays, since removeAt shifts the next child into slot i.
    for (qsizetype i = 0; i < children.size();) {
        TreeLeafItem *child = children.at(i);
        const QRegularExpressionMatch match = summaryPattern.match(QString::fromLatin1(child->label()));
        if (!match.hasMatch()) {
            ++i;
            continue;
        }
        bool ok = false;
        const uint places = match.captured(1).toUInt(&ok);
        // A count that does not parse adds nothing to the sum.
        placesSum += ok ? places : 0;
        // The first summary entry is kept as the one all others fold into. Its match positions are
        // noted for rewriting its label. They index a Latin-1 conversion (one character per byte),
        // so they also hold in the byte label.
        if (!target) {
            target = child;
            numberPosition = match.capturedStart(1);
            numberLength = match.capturedLength(1);
            matchPosition = match.capturedStart(0);
            matchLength = match.capturedLength(0);
            singular = !match.captured(0).contains(QLatin1String("places"));
            ++i;
            continue;
        }
        // Every later summary entry gives its cost to the first and is destroyed.
        target->setCost(target->cost() + child->cost());
        TreeLeafItem::destroy(child);
        children.removeAt(i);
    }
    if (target) {
        QByteArray label = target->label();
        // A singular label whose sum is no longer 1 is rewritten whole. For example, "in 1 place,
        // below…" plus "in 3 places…" gives "in 4 places, all below massif's threshold". Otherwise
        // only the number is swapped.
        if (singular && placesSum != 1) {
            label.replace(matchPosition, matchLength, QByteArray("in " + QByteArray::number(placesSum) + " places, all below massif's threshold"));
        } else {
            label.replace(numberPosition, numberLength, QByteArray::number(placesSum));
        }
        target->setLabel(label);
    }
    // Sorted by cost, highest first. std::sort is not stable, so entries of equal cost may change
    // their order.
    std::sort(children.begin(), children.end(), [](const TreeLeafItem *a, const TreeLeafItem *b) {
        return a->cost() > b->cost();
    });
    root->setChildren(children);
}
