/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef CHARTTABFACTORY_H
#define CHARTTABFACTORY_H

#include "documenttabfactory.h"

/// Makes the "Memory Chart" tab.
class ChartTabFactory : public DocumentTabFactory
{
public:
    QString title() const override;
    QIcon icon() const override;
    DocumentTabInterface *create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const override;
};

#endif
