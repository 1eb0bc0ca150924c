/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef ALLOCATORSTABFACTORY_H
#define ALLOCATORSTABFACTORY_H

#include "documenttabfactory.h"

/// Makes the "Allocators" tab.
class AllocatorsTabFactory : public DocumentTabFactory
{
public:
    // Caption of the tab, translated.
    QString title() const override;
    // Icon taken from the current icon theme.
    QIcon icon() const override;
    // Each call builds a new tab over data; documentName is not used.
    DocumentTabInterface *create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const override;
};

#endif
