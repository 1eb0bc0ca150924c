/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreeeventstabfactory.h"

#include "eventunit.h"
#include "filedata.h"
#include "xtreeeventstab.h"

#include <KLocalizedString>

QString XtreeEventsTabFactory::title() const
{
    // The title uses the tab-title translation context, which tells translators that it names an
    // xtree file's events.
    return i18nc("@title:tab the events of an xtree memory file", "Events");
}

QIcon XtreeEventsTabFactory::icon() const
{
    return QIcon::fromTheme(QStringLiteral("office-chart-bar"));
}

// The document's name plays no part in this.
DocumentTabInterface *XtreeEventsTabFactory::create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const
{
    Q_UNUSED(documentName)
    if (!Massif::isXtreeDocument(data)) {
        return nullptr;
    }
    return new XtreeEventsTab(data, guiParent, parent);
}
