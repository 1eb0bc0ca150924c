/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "sourcelocationopener.h"
#include "sourcelocationdebug.h"

#include "sourcelocation.h"
#include "sourcesettings.h"

#include <KIO/JobUiDelegateFactory>
#include <KIO/OpenUrlJob>
#include <KLocalizedString>
#include <KMessageBox>

#include <QDebug>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace Massif {

// Only the label is parsed; whether the file can be found is learnt only in open().
bool SourceLocationOpener::canOpen(const QByteArray &label)
{
    return SourceLocation::fromLabel(label).isValid();
}

void SourceLocationOpener::open(QWidget *parent, const QByteArray &label, const QUrl &document, const std::function<void()> &showSettings)
{
    const SourceLocation location = SourceLocation::fromLabel(label);
    if (!location.isValid()) {
        return;
    }
    // A remote document has no folder to search, so only the configured source folders are looked
    // in.
    const QString documentFolder = document.isLocalFile() ? QFileInfo(document.toLocalFile()).absolutePath() : QString();
    QStringList searched;
    // searched collects the places tried, which the not-found message lists.
    const QString path = location.resolve(documentFolder, SourceSettings::sourceFolders(), &searched);
    if (path.isEmpty()) {
        const auto answer = KMessageBox::warningTwoActions(parent,
                                                           location.notFoundMessage(searched),
                                                           i18nc("@title:window", "Source File Not Found"),
                                                           KGuiItem(i18nc("@action:button", "Configure Source Folders…"), QStringLiteral("configure")),
                                                           KStandardGuiItem::close());
        // showSettings may be empty; the primary action then only closes the message.
        if (answer == KMessageBox::PrimaryAction && showSettings) {
            showSettings();
        }
        return;
    }

    const QString command = SourceSettings::editorCommand().trimmed();
    // An empty or blank command opens the file with the desktop's default application for its
    // type, without the line.
    if (command.isEmpty()) {
        auto *job = new KIO::OpenUrlJob(QUrl::fromLocalFile(path));
        job->setUiDelegate(KIO::createDefaultJobUiDelegate(KJobUiDelegate::AutoHandlingEnabled, parent));
        job->start();
        return;
    }
    // The command is expanded with the path and line; an empty list means it could not be split
    // into arguments.
    const QStringList arguments = SourceLocation::editorArguments(command, path, location.line());
    qCDebug(QUILLMAP_SOURCELOCATION) << "opening source location:" << arguments;
    if (arguments.isEmpty()) {
        KMessageBox::error(parent, xi18nc("@info", "The editor command <command>%1</command> cannot be read.", command), QString());
        return;
    }
    // The first argument is the program, the rest its arguments; it is started without a shell and
    // not waited for.
    if (!QProcess::startDetached(arguments.first(), arguments.mid(1))) {
        KMessageBox::error(parent, xi18nc("@info", "The editor <command>%1</command> could not be started.", arguments.first()), QString());
    }
}

} // namespace Massif
