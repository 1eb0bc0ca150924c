/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "callgraphtabfactory.h"

#include "callgraphtab.h"
#include "filedata.h"
#include "graphviewerplugin.h"

#include <KLocalizedString>
#include <KParts/ReadOnlyPart>

QString CallGraphTabFactory::title() const
{
    return i18nc("@title:tab", "Callgraph");
}

QIcon CallGraphTabFactory::icon() const
{
    // The viewer's own icon comes with its application, which our own viewer
    // plug-in does not bring along; a graph from the theme stands in.
    return QIcon::fromTheme(QStringLiteral("kgraphviewer"), QIcon::fromTheme(QStringLiteral("distribute-graph-directed")));
}

DocumentTabInterface *CallGraphTabFactory::create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const
{
    Q_UNUSED(documentName)
    // Only the program's own viewer; its plug-in is loaded once per process.
    KParts::ReadOnlyPart *part = Massif::createGraphViewerPart(Massif::graphViewerFactory(), parent, parent);
    if (!part) {
        return nullptr;
    }
    return new CallGraphTab(data, part, guiParent, parent);
}
