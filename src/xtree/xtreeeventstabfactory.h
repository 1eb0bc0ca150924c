/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef XTREEEVENTSTABFACTORY_H
#define XTREEEVENTSTABFACTORY_H

#include "documenttabfactory.h"

/// Makes the "Events" tab of an xtree memory file; nothing for a massif run.
class XtreeEventsTabFactory : public DocumentTabFactory
{
public:
    QString title() const override;
    QIcon icon() const override;
    DocumentTabInterface *create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const override;
};

#endif
