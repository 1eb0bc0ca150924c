/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef AXISTICKS_H
#define AXISTICKS_H

#include <QString>

/**
 * Ticks of a chart's size axis: a round number (1, 2 or 5 times a power of
 * ten) of the binary unit that the peak labels write the maximum in.
 */
struct SizeScale
{
    int unitPower = 0; // the unit: 1024 to this power bytes
    double step = 0.0; // bytes; 0 leaves the ticks to the chart
    int decimals = 0;

    /// The scale for sizes from 0 to @p maximum bytes.
    static SizeScale forMaximum(quint64 maximum);
    /// The text of the tick at @p bytes, in this scale's unit.
    QString label(double bytes) const;
};

/// A time tick as the program writes numbers: localized, with group separators, never with an exponent.
QString timeTickLabel(double time);

/// KChart's tick text as a number; false when it is no number.
bool tickValue(const QString &label, double *value);

#endif
