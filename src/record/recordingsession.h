/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_RECORDINGSESSION_H
#define MASSIF_RECORDINGSESSION_H

#include "documentwidget.h"
#include "recorder.h"

#include <QObject>
#include <QTimer>

class KMessageWidget;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace Massif {

/**
 * A recording shown as a document: the document, titled "Recording: PROGRAM",
 * takes each live dump in place of its data, and its panel shows the status,
 * the program's output and a Stop button. When the program ends, massif's
 * file takes the place of the live data. The session belongs to its
 * document: closing the document ends the program.
 */
class RecordingSession : public QObject
{
    Q_OBJECT
public:
    RecordingSession(const RecordOptions &options,
                     const QStringList &customAllocators,
                     const DocumentWidget::TabFactories &tabFactories,
                     KXMLGUIClient *guiParent,
                     QWidget *parent);

    /// The session of @p document, when it shows a recording.
    static RecordingSession *of(const QWidget *document);

    DocumentWidget *document() const
    {
        return m_document;
    }
    Recorder *recorder() const
    {
        return m_recorder;
    }

    /// Starts the program; on false the document says why.
    bool start();
    /// Ends the program; its file then opens.
    void stop();
    bool isRunning() const;
    /// The status line, e.g. "Recording… 12 s, 37 snapshots, heap 1.2 MiB".
    QString status() const;

    /// Asks whether to stop the running program of @p sessions; true when
    /// none runs or the user agrees, and the programs are then stopped.
    static bool confirmStop(const QList<RecordingSession *> &sessions, QWidget *parent);

Q_SIGNALS:
    /// The program ended and massif's file, @p file, is being opened.
    void finalFile(const QUrl &file);

private:
    void updateStatus();
    void appendOutput(const QString &line, Recorder::Channel channel);
    void showMessage(const QString &text, int type);
    void onFinished(const RecordResult &result);
    void onFailed(RecordError error, const QString &message);

    RecordOptions m_options;
    DocumentWidget *m_document;
    Recorder *m_recorder;
    QLabel *m_status;
    QPushButton *m_stop;
    QPlainTextEdit *m_output;
    KMessageWidget *m_message;
    QTimer m_statusTimer;
    QString m_ending;
};

} // namespace Massif

#endif
