/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "csvexportdialog.h"
#include "csvexport.h"
#include "filedata.h"

#include <KLocalizedString>
#include <KMessageBox>

#include <QFileDialog>
#include <QSaveFile>

void Massif::exportAsCsv(QWidget *parent, const FileData *data, const ModelItem &selected)
{
    if (!data) {
        return;
    }
    // The snapshot selected, or the one of the selected node; the peak otherwise.
    const SnapshotItem *snapshot = selected.second ? selected.second : CsvExport::snapshotOf(data, selected.first);
    // A snapshot with no heap tree, or no snapshot at all, falls back to the peak, which may
    // itself be null or have no tree.
    if (!snapshot || !snapshot->heapTree()) {
        snapshot = data->peak();
    }

    const QString sitesFilter = i18nc("@item:inlistbox file type", "Allocation sites (*.csv)");
    QStringList filters {sitesFilter};
    QString treeFilter;
    // The tree filter is offered only for a snapshot with a tree; otherwise the dialog lists the
    // sites alone and treeFilter stays empty.
    if (snapshot && snapshot->heapTree()) {
        treeFilter = i18nc("@item:inlistbox file type", "Heap tree of snapshot #%1 (*.csv)", snapshot->number());
        filters << treeFilter;
    }
    QFileDialog dialog(parent, i18nc("@title:window", "Export as CSV"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString fileName = dialog.selectedFiles().constFirst();
    // The chosen filter is matched by its text; an empty treeFilter makes tree false, so the
    // allocation sites are written.
    const bool tree = !treeFilter.isEmpty() && dialog.selectedNameFilter() == treeFilter;

    // Written whole or not at all: an existing file stays as it was on failure.
    QSaveFile file(fileName);
    bool written = file.open(QIODevice::WriteOnly);
    if (written) {
        written = tree ? CsvExport::writeHeapTree(snapshot, &file) : CsvExport::writeAllocationSites(data, &file);
    }
    // commit() runs only after the open and the write succeeded; a failure before it leaves the
    // target file untouched.
    written = written && file.commit();
    if (!written) {
        // One message covers a failed open, write or commit, with the error string of the
        // QSaveFile.
        KMessageBox::error(parent, i18nc("@info", "Failed to write %1: %2", fileName, file.errorString()));
    }
}
