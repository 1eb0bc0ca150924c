/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "helpdialog.h"

#include <KLocalizedString>

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace Massif {

HelpDialog::HelpDialog(QWidget *parent) : QDialog(parent), m_browser(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("helpDialog"));
    setWindowTitle(i18nc("@title:window", "Quillmap Handbook"));
    m_browser->setObjectName(QStringLiteral("helpText"));
    // Links to the web open in the browser; the text has no pages of its own.
    m_browser->setOpenExternalLinks(true);
    m_browser->setSource(source());

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    layout->addWidget(buttons);

    // About 70 characters a line, and room for a good part of the text.
    const QFontMetrics metrics(m_browser->font());
    resize(metrics.averageCharWidth() * 80, metrics.height() * 36);
}

QUrl HelpDialog::source()
{
    return QUrl(QStringLiteral("qrc:/quillmap/help/index.html"));
}

} // namespace Massif
