/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef PEAKLABEL_H
#define PEAKLABEL_H

#include <KChartDataValueAttributes>

#include <QColor>
#include <QString>

/// A label on a peak of the chart: the size, framed in its series' colour.
struct PeakLabel
{
    QString text;
    QColor outline; // the series' hue, brought to show on the background
    QColor ink;
    QColor background;
    bool visible = true;
    bool opensLeft = false; // in the right half of the chart, it opens towards the middle
    bool raised = false; // a line higher than its point
};

/// @p attributes made to draw @p label at its point with a diamond marker.
KChart::DataValueAttributes peakLabelAttributes(KChart::DataValueAttributes attributes, const PeakLabel &label);

#endif
