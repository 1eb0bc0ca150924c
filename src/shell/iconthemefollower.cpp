/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "iconthemefollower.h"

#include <KIconTheme>

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPalette>
#include <QStandardPaths>

namespace {

const QString breeze = QStringLiteral("breeze");
const QString breezeDark = QStringLiteral("breeze-dark");

} // namespace

IconThemeFollower::IconThemeFollower(QObject *parent) : QObject(parent)
{
    // KIconTheme::initTheme names its own icon engine as the theme, which
    // draws the configured theme; Breeze either way is ours to switch.
    const QString started = QIcon::themeName();
    if (started != breeze && KIconTheme::current() != breeze) {
        return;
    }
    m_lightTheme = started;
    // Breeze comes built in, Breeze Dark from the icon folders, which the
    // built-in search path leaves out.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList installed = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    for (const QString &path : installed) {
        if (!paths.contains(path)) {
            paths << path;
        }
    }
    QIcon::setThemeSearchPaths(paths);
    parent->installEventFilter(this);
}

void IconThemeFollower::follow()
{
    auto *follower = qApp->findChild<IconThemeFollower *>(QString(), Qt::FindDirectChildrenOnly);
    if (!follower) {
        follower = new IconThemeFollower(qApp);
    }
    follower->choose();
}

void IconThemeFollower::choose() const
{
    if (m_lightTheme.isEmpty()) {
        return;
    }
    const QPalette palette = QApplication::palette();
    const bool dark = palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
    const QString wanted = dark ? breezeDark : m_lightTheme;
    if (wanted != QIcon::themeName()) {
        // Icons made from the theme look their files up again when next
        // drawn; the palette change that brought us here repaints every widget.
        QIcon::setThemeName(wanted);
    }
}

bool IconThemeFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        choose();
    }
    return QObject::eventFilter(watched, event);
}
