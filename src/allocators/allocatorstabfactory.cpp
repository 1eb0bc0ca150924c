/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "allocatorstabfactory.h"

#include "allocatorstab.h"

#include <KLocalizedString>

QString AllocatorsTabFactory::title() const
{
    // The tab caption, translated with the tab-title context.
    return i18nc("@title:tab", "Allocators");
}

QIcon AllocatorsTabFactory::icon() const
{
    return QIcon::fromTheme(QStringLiteral("view-list-text"));
}

// The document name is ignored; the tab needs only the data and the GUI client.
DocumentTabInterface *AllocatorsTabFactory::create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const
{
    Q_UNUSED(documentName)
    return new AllocatorsTab(data, guiParent, parent);
}
