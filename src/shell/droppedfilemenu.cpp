/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "droppedfilemenu.h"

#include <KLocalizedString>

DroppedFileMenu::DroppedFileMenu(const QUrl &dropped, const QUrl &shown, QWidget *parent) : QMenu(parent)
{
    // Each menu serves one drop. Closing it, whether by an entry or by dismissing it, deletes it.
    setAttribute(Qt::WA_DeleteOnClose);
    QAction *open = addAction(QIcon::fromTheme(QStringLiteral("document-open")), i18nc("@action:inmenu dropped file", "Open"));
    // The lambdas copy the URLs, so they still hold them after the constructor's arguments are
    // gone.
    connect(open, &QAction::triggered, this, [this, dropped] {
        Q_EMIT openRequested(dropped);
    });
    QAction *compare = addAction(QIcon::fromTheme(QStringLiteral("document-compare")), i18nc("@action:inmenu dropped file", "Compare With This"));
    compare->setToolTip(i18nc("@info:tooltip", "Compare the dropped file with the shown one, as its baseline"));
    // The shown file is emitted first, as the baseline, and the dropped one as the current file.
    connect(compare, &QAction::triggered, this, [this, shown, dropped] {
        Q_EMIT compareRequested(shown, dropped);
    });
    addSeparator();
    // Cancel has no handler. Choosing it only closes the menu, which then deletes itself.
    addAction(QIcon::fromTheme(QStringLiteral("process-stop")), i18nc("@action:inmenu", "Cancel"));
}
