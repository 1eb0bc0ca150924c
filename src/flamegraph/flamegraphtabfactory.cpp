/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "flamegraphtabfactory.h"

#include "flamegraphtab.h"

#include <KLocalizedString>

// A fixed, translated tab title; the tab shows no per-document name.
QString FlameGraphTabFactory::title() const
{
    return i18nc("@title:tab", "Flame Graph");
}

QIcon FlameGraphTabFactory::icon() const
{
    // The icon is looked up in the current icon theme by name.
    return QIcon::fromTheme(QStringLiteral("office-chart-bar-stacked"));
}

// The document name goes unused: the tab is built only from the file data, the GUI client for its
// actions and the parent.
DocumentTabInterface *FlameGraphTabFactory::create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const
{
    Q_UNUSED(documentName)
    return new FlameGraphTab(data, guiParent, parent);
}
