/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "handbook.h"
#include "helpdialog.h"

#include <KActionCollection>
#include <KHelpMenu>
#include <KStandardAction>
#include <KXmlGuiWindow>

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace Massif {

namespace {

const QLatin1String handbookFolder("doc/HTML/en/quillmap/");

// The folder in the system's data folders, as the help centre looks it up.
QString systemHandbookFile(const QString &name)
{
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, handbookFolder + name);
}

QString installedPage()
{
    const QString page = systemHandbookFile(QStringLiteral("index.html"));
    if (!page.isEmpty()) {
        return page;
    }
    // Installed with a prefix that is not among the data folders (/opt/quillmap).
    const QFileInfo besideProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/") + handbookFolder + QStringLiteral("index.html"));
    return besideProgram.isFile() ? besideProgram.canonicalFilePath() : QString();
}

void showBuiltInHelp(QWidget *window)
{
    if (auto *shown = window->findChild<HelpDialog *>()) {
        shown->raise();
        shown->activateWindow();
        return;
    }
    auto *dialog = new HelpDialog(window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

} // namespace

Handbook::Target Handbook::locate()
{
    // The help centre reads the DocBook cache; it finds only what lies in the data folders.
    const bool helpCentre = !QStandardPaths::findExecutable(QStringLiteral("khelpcenter")).isEmpty();
    if (helpCentre && !systemHandbookFile(QStringLiteral("index.cache.bz2")).isEmpty()) {
        return {Viewer::HelpCentre, QUrl(QStringLiteral("help:/quillmap/index.html"))};
    }
    const QString page = installedPage();
    if (!page.isEmpty()) {
        return {Viewer::Browser, QUrl::fromLocalFile(page)};
    }
    return {Viewer::BuiltIn, HelpDialog::source()};
}

void Handbook::connectAction(KXmlGuiWindow *window)
{
    QAction *handbook = window->actionCollection()->action(KStandardAction::name(KStandardAction::HelpContents));
    if (!handbook) {
        return;
    }
    // The help menu's own handler asks the desktop for help:/ whether or not
    // anything handles it.
    if (auto *helpMenu = window->findChild<KHelpMenu *>()) {
        QObject::disconnect(handbook, nullptr, helpMenu, nullptr);
    }
    QObject::connect(handbook, &QAction::triggered, window, [window] {
        open(window);
    });
}

void Handbook::open(QWidget *window)
{
    const Target target = locate();
    if (target.viewer != Viewer::BuiltIn && QDesktopServices::openUrl(target.url)) {
        return;
    }
    showBuiltInHelp(window);
}

} // namespace Massif
