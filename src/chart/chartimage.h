/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef CHARTIMAGE_H
#define CHARTIMAGE_H

#include <QSize>
#include <QString>

class MemoryChart;

/// The colours of a saved chart.
enum class ChartImageColours {
    Paper, ///< black on white, whatever the colour scheme
    ColorScheme, ///< as the chart is shown
};

/**
 * Writes @p chart with its header to @p fileName, in the format its suffix
 * names: png, jpg, tiff or svg; a name without a suffix gets PNG. An empty
 * @p size takes the chart's own, sharp on a high-resolution screen. Works on
 * a chart that was never shown.
 * @return whether the file was written
 */
bool saveChartImage(MemoryChart *chart, const QString &fileName, const QSize &size = QSize(), ChartImageColours colours = ChartImageColours::Paper);

#endif
