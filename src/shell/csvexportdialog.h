/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_CSVEXPORTDIALOG_H
#define MASSIF_CSVEXPORTDIALOG_H

#include "modelitem.h"

class QWidget;

namespace Massif {

class FileData;

/**
 * Asks where to write @p data as CSV, offering the allocation sites and the
 * heap tree of the snapshot of @p selected (of the peak when it has no tree),
 * and writes the chosen table. A failure is told in a message box over @p parent.
 */
void exportAsCsv(QWidget *parent, const FileData *data, const ModelItem &selected);

} // namespace Massif

#endif
