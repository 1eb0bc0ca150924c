/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_RECORDSETTINGS_H
#define MASSIF_RECORDSETTINGS_H

#include "recordoptions.h"

namespace Massif {

/// The options of the last recording, as the settings keep them.
RecordOptions loadRecordOptions();

/// Keeps @p options for the next recording, and its program among the recent ones.
void saveRecordOptions(const RecordOptions &options);

/// The programs recorded lately, the last first.
QStringList recentRecordedPrograms();

/// How many recent programs are kept.
constexpr int MaxRecentPrograms = 10;

} // namespace Massif

#endif
