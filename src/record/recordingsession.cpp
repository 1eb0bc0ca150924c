/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "recordingsession.h"

#include "filedata.h"
#include "formatting.h"
#include "snapshotitem.h"

#include <KLocalizedString>
#include <KMessageBox>
#include <KMessageWidget>

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace Massif {

namespace {

/// Lines of output kept in the panel; the oldest go first.
constexpr int MaxOutputLines = 5000;

} // namespace

RecordingSession::RecordingSession(const RecordOptions &options,
                                   const QStringList &customAllocators,
                                   const DocumentWidget::TabFactories &tabFactories,
                                   KXMLGUIClient *guiParent,
                                   QWidget *parent)
    : m_options(options)
    , m_document(new DocumentWidget(i18nc("@title:tab %1 program name", "Recording: %1", QFileInfo(options.program).fileName()),
                                    customAllocators,
                                    tabFactories,
                                    guiParent,
                                    parent))
    , m_recorder(new Recorder(this))
{
    // Owned by the document, so that closing it ends the program.
    setParent(m_document);
    setObjectName(QStringLiteral("recordingSession"));

    auto *panel = new QWidget(m_document);
    panel->setObjectName(QStringLiteral("recordingPanel"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    m_message = new KMessageWidget(panel);
    m_message->setObjectName(QStringLiteral("recordingMessage"));
    m_message->setWordWrap(true);
    m_message->setCloseButtonVisible(true);
    m_message->hide();
    layout->addWidget(m_message);
    auto *statusRow = new QHBoxLayout;
    m_status = new QLabel(panel);
    m_status->setObjectName(QStringLiteral("recordingStatus"));
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusRow->addWidget(m_status, 1);
    m_stop = new QPushButton(QIcon::fromTheme(QStringLiteral("process-stop")), i18nc("@action:button", "Stop"), panel);
    m_stop->setObjectName(QStringLiteral("stopRecording"));
    m_stop->setToolTip(i18nc("@info:tooltip", "End the program; the file massif then writes opens here"));
    statusRow->addWidget(m_stop);
    layout->addLayout(statusRow);
    m_output = new QPlainTextEdit(panel);
    m_output->setObjectName(QStringLiteral("recordingOutput"));
    m_output->setReadOnly(true);
    m_output->setMaximumBlockCount(MaxOutputLines);
    m_output->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_output->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_output->setPlaceholderText(i18nc("@info:placeholder", "The program's output, and valgrind's messages in grey"));
    layout->addWidget(m_output, 1);
    m_document->addPanel(panel);

    connect(m_stop, &QPushButton::clicked, this, &RecordingSession::stop);
    connect(m_recorder, &Recorder::outputLine, this, &RecordingSession::appendOutput);
    connect(m_recorder, &Recorder::liveDataAvailable, this, [this](const QString &path) {
        m_document->replaceData(QUrl::fromLocalFile(path));
    });
    connect(m_recorder, &Recorder::liveUpdatesUnavailable, this, [this](RecordError, const QString &message) {
        showMessage(message, KMessageWidget::Warning);
    });
    connect(m_recorder, &Recorder::finished, this, &RecordingSession::onFinished);
    connect(m_recorder, &Recorder::failed, this, &RecordingSession::onFailed);
    connect(m_document, &DocumentWidget::dataReplaced, this, &RecordingSession::updateStatus);
    connect(m_document, &DocumentWidget::loadingFinished, this, &RecordingSession::updateStatus);
    m_statusTimer.setInterval(1000);
    connect(&m_statusTimer, &QTimer::timeout, this, &RecordingSession::updateStatus);
}

RecordingSession *RecordingSession::of(const QWidget *document)
{
    return document ? document->findChild<RecordingSession *>(QStringLiteral("recordingSession"), Qt::FindDirectChildrenOnly) : nullptr;
}

bool RecordingSession::start()
{
    // The command line is echoed first, in the Valgrind channel's colour, so it appears in the
    // panel even when starting fails.
    appendOutput(m_options.commandLine(), Recorder::Channel::Valgrind);
    if (!m_recorder->start(m_options)) {
        // A failed start takes the same onFailed path as a later failure, so it sets m_ending and,
        // when the document has no data yet, shows its failure page.
        onFailed(m_recorder->error(), m_recorder->errorString());
        return false;
    }
    m_document->setProgramRunning(true);
    m_statusTimer.start();
    updateStatus();
    return true;
}

void RecordingSession::stop()
{
    // The button is disabled at once so it is not pressed again while the program winds down;
    // until finished arrives, updateStatus shows "Stopping…" once the recorder no longer reports
    // running.
    m_recorder->stop();
    m_stop->setEnabled(false);
    updateStatus();
}

bool RecordingSession::isRunning() const
{
    return m_recorder->isRunning();
}

QString RecordingSession::status() const
{
    return m_status->text();
}

void RecordingSession::updateStatus()
{
    // After onFinished or onFailed, m_ending freezes the status line, so later dataReplaced or
    // loadingFinished signals cannot overwrite the outcome with a live count.
    if (!m_ending.isEmpty()) {
        m_status->setText(m_ending);
        return;
    }
    // Integer division truncates, so 12999 ms shows as "12 s".
    const QString seconds = QString::number(m_recorder->elapsedMilliseconds() / 1000);
    const FileData *data = m_document->data();
    const QString text = m_recorder->isRunning() ? i18nc("@info:status", "Recording…") : i18nc("@info:status", "Stopping…");
    // Before the first dump loads there is no data, or no snapshot yet, so only the state and
    // seconds are shown, e.g. "Recording… 3 s".
    if (!data || data->snapshots().isEmpty()) {
        m_status->setText(i18nc("@info:status %1 recording or stopping, %2 seconds", "%1 %2 s", text, seconds));
        return;
    }
    const SnapshotItem *last = data->snapshots().constLast();
    // i18ncp takes the count as %1 to choose the plural form; with 37 snapshots and a last heap of
    // 1.2 MiB it reads "Recording… 12 s, 37 snapshots, heap 1.2 MiB". The heap shown is the last
    // snapshot's, not the peak.
    m_status->setText(i18ncp("@info:status %2 recording or stopping, %3 seconds, %4 a size",
                             "%2 %3 s, %1 snapshot, heap %4",
                             "%2 %3 s, %1 snapshots, heap %4",
                             data->snapshots().size(),
                             text,
                             seconds,
                             formatCost(last->memHeap())));
}

void RecordingSession::appendOutput(const QString &line, Recorder::Channel channel)
{
    // A default format leaves program output in the editor's normal text colour; valgrind lines
    // take the palette's placeholder colour, and program errors a fixed colour that does not
    // follow the palette.
    QTextCharFormat format;
    switch (channel) {
    case Recorder::Channel::Valgrind:
        format.setForeground(m_output->palette().color(QPalette::PlaceholderText));
        break;
    case Recorder::Channel::ProgramError:
        format.setForeground(QColor(0xda, 0x44, 0x53));
        break;
    case Recorder::Channel::ProgramOutput:
        break;
    }
    // The cursor works on the document directly, apart from the editor's own cursor; a new block
    // is opened only between lines, so the first line does not follow an empty one, and each line
    // is one block for MaxOutputLines.
    QTextCursor cursor(m_output->document());
    cursor.movePosition(QTextCursor::End);
    if (!m_output->document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(line, format);
    m_output->ensureCursorVisible();
}

void RecordingSession::showMessage(const QString &text, int type)
{
    m_message->setMessageType(KMessageWidget::MessageType(type));
    // The text is HTML-escaped so that markup in a message shows literally, and line breaks become
    // <br> so they survive rich-text display.
    m_message->setText(text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
    m_message->animatedShow();
}

void RecordingSession::onFinished(const RecordResult &result)
{
    m_document->setProgramRunning(false);
    m_statusTimer.stop();
    m_stop->setEnabled(false);
    // m_ending is set before updateStatus so the status line shows result.describe() rather than
    // the live count.
    m_ending = result.describe();
    updateStatus();
    // How the program ended, where that is worth a word.
    if (result.ending == RecordResult::Ending::Failed || result.ending == RecordResult::Ending::Signalled || result.endedAtOnce()) {
        showMessage(result.describe(), KMessageWidget::Warning);
    }
    const QUrl file = QUrl::fromLocalFile(result.file);
    // The Final replacement loads massif's own file over the last live dump, and finalFile then
    // passes the same URL on.
    m_document->replaceData(file, DocumentWidget::Replacement::Final);
    Q_EMIT finalFile(file);
}

void RecordingSession::onFailed(RecordError error, const QString &message)
{
    Q_UNUSED(error)
    m_document->setProgramRunning(false);
    m_statusTimer.stop();
    m_stop->setEnabled(false);
    m_ending = i18nc("@info:status", "The recording failed.");
    updateStatus();
    showMessage(message, KMessageWidget::Error);
    // A failure page replaces the document only when no dump was loaded; otherwise the data
    // recorded so far stays visible under the error bar.
    if (!m_document->data()) {
        m_document->showFailure(i18nc("@title", "Recording Failed"), message.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
    }
}

bool RecordingSession::confirmStop(const QList<RecordingSession *> &sessions, QWidget *parent)
{
    // Only running sessions are asked about; null entries and finished sessions are skipped, and
    // with none left the answer is true with no dialog.
    QList<RecordingSession *> running;
    QStringList programs;
    for (RecordingSession *session : sessions) {
        if (session && session->isRunning()) {
            running << session;
            programs << session->m_options.program;
        }
    }
    if (running.isEmpty()) {
        return true;
    }
    const auto answer = KMessageBox::questionTwoActionsList(
        parent,
        i18ncp("@info", "This program is still being recorded. Stop it?", "These programs are still being recorded. Stop them?", running.size()),
        programs,
        i18nc("@title:window", "Stop Recording"),
        KGuiItem(i18nc("@action:button", "Stop"), QStringLiteral("process-stop")),
        KStandardGuiItem::cancel(),
        QString(),
        KMessageBox::Dangerous);
    // Any answer but Stop, including closing the dialog, returns false and stops nothing.
    if (answer != KMessageBox::PrimaryAction) {
        return false;
    }
    // Each agreed session is stopped through stop(), which also disables its button and refreshes
    // its status.
    for (RecordingSession *session : std::as_const(running)) {
        session->stop();
    }
    return true;
}

} // namespace Massif
