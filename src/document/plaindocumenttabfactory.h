/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef PLAINDOCUMENTTABFACTORY_H
#define PLAINDOCUMENTTABFACTORY_H

#include "documenttabfactory.h"

#include <KLocalizedString>

/// Makes a tab that needs nothing but the parsed file: Tab(data, guiParent, parent).
template<typename Tab>
class PlainDocumentTabFactory : public DocumentTabFactory
{
public:
    /// Whether a file has this tab at all; every file when not given.
    using Accepts = bool (*)(const Massif::FileData *data);

    PlainDocumentTabFactory(const KLocalizedString &title, const QString &iconName, Accepts accepts = nullptr)
        : m_title(title), m_iconName(iconName), m_accepts(accepts)
    {
    }

    QString title() const override
    {
        // Translated when asked, in the language loaded by then.
        return m_title.toString();
    }

    QIcon icon() const override
    {
        return QIcon::fromTheme(m_iconName);
    }

    DocumentTabInterface *create(Massif::FileData *data, const QString &documentName, KXMLGUIClient *guiParent, QWidget *parent) const override
    {
        Q_UNUSED(documentName)
        if (m_accepts && !m_accepts(data)) {
            return nullptr;
        }
        return new Tab(data, guiParent, parent);
    }

private:
    KLocalizedString m_title;
    QString m_iconName;
    Accepts m_accepts;
};

#endif
