/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "chartstyle.h"
#include "chartdebug.h"

#include "settings.h"

// Starts from the struct's defaults and copies each stored choice only if it falls in its enum's
// range, so the casts rely on the enumerators keeping the settings' order: a stored position of 7
// logs and keeps Floating. The font size is taken unchecked.
ChartStyle ChartStyle::fromSettings()
{
    ChartStyle style;
    // A value from a hand-edited file outside the choices keeps the default.
    const int position = Massif::Settings::legendPosition();
    if (position >= int(LegendPosition::North) && position <= int(LegendPosition::Floating)) {
        style.legendPosition = LegendPosition(position);
    } else {
        qCDebug(QUILLMAP_CHART) << "invalid legend position";
    }
    const int alignment = Massif::Settings::legendAlignment();
    if (alignment >= int(LegendAlignment::Left) && alignment <= int(LegendAlignment::Bottom)) {
        style.legendAlignment = LegendAlignment(alignment);
    } else {
        qCDebug(QUILLMAP_CHART) << "invalid legend alignment";
    }
    style.legendFontSize = Massif::Settings::legendFontSize();
    return style;
}
