/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "sourcefolderspage.h"

#include "sourcelocation.h"

#include <KEditListWidget>
#include <KLocalizedString>
#include <KUrlRequester>

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace Massif {

// The editor list ends with "Other command"; showPlaceholder and showChosenEditor take the last
// index to mean it, so any new choice must be inserted before it.
SourceFoldersPage::SourceFoldersPage(QWidget *parent) : QWidget(parent)
{
    auto *requester = new KUrlRequester(this);
    requester->setMode(KFile::Directory | KFile::ExistingOnly | KFile::LocalOnly);
    requester->setPlaceholderText(i18nc("@info:placeholder", "Folder with sources…"));
    // Folders are edited through the requester's line edit, which gives each entry a folder
    // picker.
    m_folders = new KEditListWidget(requester->customEditor(), this);
    m_folders->setObjectName(QStringLiteral("kcfg_SourceFolders"));

    m_editorChoice = new QComboBox(this);
    m_editorChoice->setObjectName(QStringLiteral("editorChoice"));
    // Its empty-string data is what an empty command maps back to, so an empty command shows as
    // the desktop default.
    m_editorChoice->addItem(i18nc("@item:inlistbox", "Desktop default application"), QString());
    const auto choices = SourceLocation::editorChoices();
    for (const SourceLocation::EditorChoice &choice : choices) {
        m_editorChoice->addItem(choice.name, choice.command);
    }
    // No data is set, so itemData() gives an invalid QVariant, which chooseEditor reads as "type
    // your own".
    m_editorChoice->addItem(i18nc("@item:inlistbox", "Other command"));

    m_editorCommand = new QLineEdit(this);
    m_editorCommand->setObjectName(QStringLiteral("kcfg_EditorCommand"));
    m_editorCommand->setClearButtonEnabled(true);

    auto *help = new QLabel(i18nc("@info", "In the command, %f stands for the file and %l for the line. It is run directly, without a shell."), this);
    help->setWordWrap(true);

    auto *layout = new QFormLayout(this);
    auto *foldersLabel = new QLabel(i18nc("@label", "Source folders:"), this);
    foldersLabel->setToolTip(i18nc("@info:tooltip", "Looked in, with their subfolders, after the folder of the profile"));
    layout->addRow(foldersLabel, m_folders);
    layout->addRow(i18nc("@label:listbox", "Editor:"), m_editorChoice);
    layout->addRow(i18nc("@label:textbox", "Command:"), m_editorCommand);
    layout->addRow(QString(), help);

    // activated fires only when the user picks an item; textChanged maps every command, typed or
    // loaded, back to an item, so the two stay in step.
    connect(m_editorChoice, &QComboBox::activated, this, &SourceFoldersPage::chooseEditor);
    connect(m_editorChoice, &QComboBox::currentIndexChanged, this, &SourceFoldersPage::showPlaceholder);
    connect(m_editorCommand, &QLineEdit::textChanged, this, &SourceFoldersPage::showChosenEditor);
    // Sets the placeholder for the initial index, before any signal has fired.
    showPlaceholder();
}

// An empty command stands for the desktop's default application, unless
// another command is about to be typed.
void SourceFoldersPage::showPlaceholder()
{
    // The last item is "Other command".
    const bool other = m_editorChoice->currentIndex() == m_editorChoice->count() - 1;
    m_editorCommand->setPlaceholderText(other ? i18nc("@info:placeholder", "Command, such as: gedit +%l %f")
                                              : i18nc("@info:placeholder", "Desktop default application"));
}

void SourceFoldersPage::chooseEditor(int index)
{
    // Picking a listed editor writes its command, which through textChanged selects that same item
    // again; picking "Other command" keeps the text and moves the focus to it.
    const QVariant command = m_editorChoice->itemData(index);
    if (command.isValid()) {
        m_editorCommand->setText(command.toString());
    } else {
        m_editorCommand->setFocus();
    }
}

void SourceFoldersPage::showChosenEditor()
{
    // A command matching no item's data, such as a hand-edited one, selects "Other command".
    const int index = m_editorChoice->findData(m_editorCommand->text());
    m_editorChoice->setCurrentIndex(index >= 0 ? index : m_editorChoice->count() - 1);
}

} // namespace Massif
