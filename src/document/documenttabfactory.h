/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef DOCUMENTTABFACTORY_H
#define DOCUMENTTABFACTORY_H

#include <QIcon>
#include <QString>

class DocumentTabInterface;
class KXMLGUIClient;
class QWidget;

namespace Massif {
class FileData;
}

/**
 * Makes one kind of page of a document. The document widget knows its tabs
 * only through these: whoever builds the program names the factories, in
 * the order their tabs appear.
 */
class DocumentTabFactory
{
public:
    virtual ~DocumentTabFactory();

    /// The tab's title, as the tab bar shows it.
    virtual QString title() const = 0;
    virtual QIcon icon() const = 0;

    /**
     * A new tab on @p data, a parsed file named @p documentName, merging its
     * GUI into @p guiParent; null when this kind of tab cannot exist here
     * (the call graph without its viewer).
     */
    virtual DocumentTabInterface *create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const = 0;
};

#endif
