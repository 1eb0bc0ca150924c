/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "openfiledialog.h"

#include <KLocalizedString>

#include <QFileDialog>

QStringList openFileFilters()
{
    // Massif names its files massif.out.PID; people rename them to *.ms and
    // compress them, and the reader takes any name.
    const QStringList compressed {QStringLiteral("gz"), QStringLiteral("bz2"), QStringLiteral("xz"), QStringLiteral("zst")};
    QStringList massifNames {QStringLiteral("massif.out.*"), QStringLiteral("*.ms")};
    QStringList compressedNames;
    for (const QString &suffix : compressed) {
        compressedNames << QStringLiteral("massif.out.*.") + suffix;
    }
    for (const QString &suffix : compressed) {
        massifNames << QStringLiteral("*.ms.") + suffix;
        compressedNames << QStringLiteral("*.ms.") + suffix;
    }
    const QLatin1Char space(' ');
    return {
        i18nc("@item:inlistbox file type, %1: file name patterns", "Massif data files (%1)", massifNames.join(space)),
        i18nc("@item:inlistbox file type, %1: file name patterns", "Compressed massif data files (%1)", compressedNames.join(space)),
        i18nc("@item:inlistbox file type", "All files (*)"),
    };
}

QList<QUrl> askForMassifFiles(QWidget *parent)
{
    QFileDialog dialog(parent, i18nc("@title:window", "Open Massif Output File"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Any scheme: remote files are fetched by the parse.
    dialog.setSupportedSchemes({});
    dialog.setNameFilters(openFileFilters());
    dialog.selectNameFilter(dialog.nameFilters().constFirst());
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedUrls();
}
