/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef OPENFILEDIALOG_H
#define OPENFILEDIALOG_H

#include <QList>
#include <QStringList>
#include <QUrl>

class QWidget;

/// The name filters of the Open dialog, the default first.
QStringList openFileFilters();

/// Asks for massif files to open, local or remote; none when cancelled.
QList<QUrl> askForMassifFiles(QWidget *parent);

#endif
