/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef CHARTSTYLE_H
#define CHARTSTYLE_H

/**
 * How a memory chart places and writes its legend. A value: the chart reads
 * no settings itself, so a chart drawn for a report looks as its caller says.
 */
struct ChartStyle
{
    // In the order of the settings' choices.
    enum class LegendPosition { North, East, South, West, Floating };
    enum class LegendAlignment { Left, Center, Right, Top, Bottom };

    LegendPosition legendPosition = LegendPosition::Floating;
    LegendAlignment legendAlignment = LegendAlignment::Center;
    int legendFontSize = 12;

    /// The style the user chose in the settings.
    static ChartStyle fromSettings();

    bool operator==(const ChartStyle &other) const = default;
};

#endif
