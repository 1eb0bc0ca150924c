/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "charttabfactory.h"

#include "charttab.h"
#include "filedata.h"

#include <KLocalizedString>

QString ChartTabFactory::title() const
{
    return i18nc("@title:tab", "Memory Chart");
}

QIcon ChartTabFactory::icon() const
{
    return QIcon::fromTheme(QStringLiteral("office-chart-area-stacked"));
}

DocumentTabInterface *ChartTabFactory::create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const
{
    // An xtree file has no time to draw; its Events tab stands in the chart's place.
    if (data->isXtree() || data->callgrindXtree()) {
        return nullptr;
    }
    auto *tab = new ChartTab(data, guiParent, parent);
    tab->setDocumentName(documentName);
    return tab;
}
