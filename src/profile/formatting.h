/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_FORMATTING_H
#define MASSIF_FORMATTING_H

#include "labelpieces.h"

#include <QByteArray>
#include <QString>

namespace Massif {

class FileData;
class SnapshotItem;
class TreeLeafItem;

/// A byte count as a localized size, with the precision of the "prettyCostPrecision" setting.
QString formatCost(quint64 cost);

/// A snapshot time as the user reads it: whole numbers in full with the locale's digit groups, never in exponent form.
QString formatTime(double time);

/// With the "shortenTemplates" setting on, empties every top-level template argument list.
QByteArray shortenTemplates(const QByteArray &identifier);

/// The (shortened) function and its location in parentheses, without the address.
QByteArray displayLabel(const QByteArray &label);

/// Whether the label is massif's summary of the allocations below its threshold.
bool isThresholdSummary(const QByteArray &label);

/// What makes nodes one allocation site: function and location, whatever the
/// code address, except for an unknown function ("???"), which only its address
/// tells apart; all below-threshold summaries share the empty key.
LabelPieces siteKey(const QByteArray &label);

/// The function of a site key as shown: with its address where the key keeps one.
QByteArray siteFunction(const LabelPieces &key);

/// Definition list rows (function, location, address) for a tooltip, HTML-escaped.
QString labelPiecesRows(const LabelPieces &pieces);

/// Wraps definition list rows into the HTML document of a tooltip.
QString wrapTooltip(const QString &rows);

/// The tooltip of a heap tree node: its cost, its share of the snapshot and its label pieces.
QString nodeTooltip(const TreeLeafItem *node, const SnapshotItem *snapshot, const QByteArray &label);

/**
 * When the peak has no heap tree, names the peak and the snapshot whose tree is shown for it,
 * sizes given by @p format; empty when the peak has its own tree.
 */
QString peakTreeNotice(const FileData *data, QString (*format)(quint64) = formatCost);

} // namespace Massif

#endif
