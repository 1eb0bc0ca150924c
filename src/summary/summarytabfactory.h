/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef SUMMARYTABFACTORY_H
#define SUMMARYTABFACTORY_H

#include "documenttabfactory.h"

/// Makes the "Summary" tab.
class SummaryTabFactory : public DocumentTabFactory
{
public:
    QString title() const override;
    QIcon icon() const override;
    DocumentTabInterface *create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const override;
};

#endif
