/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_FORMATTING_H
#define MASSIF_FORMATTING_H

#include "labelpieces.h"
#include "xtreeevent.h"

#include <QByteArray>
#include <QString>

namespace Massif {

class FileData;
class SnapshotItem;
class TreeLeafItem;

/// How costs and function names are shown where a caller does not say.
struct FormattingOptions
{
    /// Decimals of a cost in units above bytes.
    int precision = 1;
    /// Whether template argument lists are emptied.
    bool shortenTemplates = false;
};

/// Sets the options the formatting functions use from now on, on every thread.
/// The application sets them from its settings; until then they are the defaults.
void setFormattingOptions(const FormattingOptions &options);

/// The options set last.
FormattingOptions formattingOptions();

/// A byte count as a localized size, with the precision of the formatting options.
QString formatCost(quint64 cost);

/// A byte count as a localized size with @p precision decimals.
QString formatCost(quint64 cost, int precision);

/// A count of heap blocks as the user reads it, e.g. "4,000 blocks", digits grouped by the locale.
QString formatBlockCount(quint64 count);

/// A value of an xtree event in its unit: a size for bytes, a count for blocks.
QString formatEventValue(quint64 value, XtreeEvent::Unit unit);

/// Same, a size with @p precision decimals.
QString formatEventValue(quint64 value, XtreeEvent::Unit unit, int precision);

/// A snapshot time as the user reads it: whole numbers in full with the locale's digit groups, never in exponent form.
QString formatTime(double time);

/// With template shortening on in the formatting options, empties every top-level template argument list.
QByteArray shortenTemplates(const QByteArray &identifier);

/// With @p shorten, empties every top-level template argument list; otherwise the identifier unchanged.
QByteArray shortenTemplates(const QByteArray &identifier, bool shorten);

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
