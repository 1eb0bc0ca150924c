/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "summarytabfactory.h"

#include "summarytab.h"

#include <KLocalizedString>

QString SummaryTabFactory::title() const
{
    // The title uses the tab-title translation context, so translators see that it names a tab.
    return i18nc("@title:tab", "Summary");
}

QIcon SummaryTabFactory::icon() const
{
    return QIcon::fromTheme(QStringLiteral("documentinfo"));
}

// Every call builds a new tab for any document it is given. The document's name plays no part.
DocumentTabInterface *SummaryTabFactory::create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const
{
    Q_UNUSED(documentName)
    return new SummaryTab(data, guiParent, parent);
}
