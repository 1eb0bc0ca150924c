/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_RECORDER_H
#define MASSIF_RECORDER_H

#include "dumppacer.h"
#include "recordoptions.h"
#include "recordresult.h"

#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <memory>

class QTemporaryDir;

namespace Massif {

/**
 * Runs a program under massif, never through a shell, and takes the
 * snapshots massif holds so far through vgdb while it runs.
 *
 * A live dump goes to a private temporary file; each complete one is announced
 * with liveDataAvailable and stays readable until two more have come. The
 * DumpPacer chooses the pauses between dumps, so that live updates slow a
 * large run by no more than about a tenth.
 */
class Recorder : public QObject
{
    Q_OBJECT
public:
    /// Where a line of output came from.
    enum class Channel {
        ProgramOutput,
        ProgramError,
        /// Valgrind's own messages: ==PID== lines and its complaints.
        Valgrind,
    };
    Q_ENUM(Channel)

    explicit Recorder(QObject *parent = nullptr);
    /// Ends a run still going, and waits for it.
    ~Recorder() override;

    /// The valgrind and vgdb to run: a name looked up on PATH, or a path.
    void setValgrindProgram(const QString &program);
    void setVgdbProgram(const QString &program);
    /// The shortest pause between live dumps, once one has succeeded.
    void setMinimumInterval(int milliseconds);

    /// Starts the run. On false, error() and errorString() say why, and
    /// nothing runs. Later failures come through failed().
    bool start(const RecordOptions &options);

    /// Ends the program: SIGTERM, then SIGKILL after StopGraceMilliseconds.
    void stop();

    bool isRunning() const;
    qint64 processId() const;
    qint64 elapsedMilliseconds() const;
    /// The file massif writes at the end, known once the run has started.
    QString outputFile() const;
    /// The pause before the next live dump.
    int interval() const;
    /// Complete live dumps so far.
    int liveDumpCount() const;
    /// How long the last live dump took, complete or not.
    qint64 lastDumpMilliseconds() const;

    RecordError error() const;
    QString errorString() const;

    /// The message for @p error; @p detail is the tool's own text, where there is one.
    static QString message(RecordError error, const QString &detail = {});

    static constexpr int StopGraceMilliseconds = 3000;
    static constexpr int DefaultInterval = 1000;
    /// A dump still running after this long is given up.
    static constexpr int DumpTimeoutMilliseconds = 60000;

Q_SIGNALS:
    void started(qint64 pid);
    void outputLine(const QString &line, Massif::Recorder::Channel channel);
    /// A complete massif file of the snapshots so far.
    void liveDataAvailable(const QString &path);
    /// A dump failed or was cut short; the last one stays the latest.
    void liveDumpSkipped(const QString &reason);
    /// The run goes on without live updates.
    void liveUpdatesUnavailable(Massif::RecordError error, const QString &message);
    /// The run could not start or ended without a file.
    void failed(Massif::RecordError error, const QString &message);
    /// The run ended and massif wrote its file.
    void finished(const Massif::RecordResult &result);

private:
    void setError(RecordError error, const QString &detail = {});
    void onStarted();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onProcessError(QProcess::ProcessError error);
    void readOutput(QProcess::ProcessChannel channel);
    void emitLine(const QByteArray &line, QProcess::ProcessChannel channel);
    void dump();
    void onDumpFinished(int exitCode, QProcess::ExitStatus status);
    void scheduleDump();
    void endDump();

    QString m_valgrindProgram = QStringLiteral("valgrind");
    QString m_vgdbProgram = QStringLiteral("vgdb");
    QString m_vgdbPath;
    DumpPacer m_pacer {DefaultInterval};

    RecordOptions m_options;
    QProcess *m_process = nullptr;
    QProcess *m_vgdb = nullptr;
    QTimer m_dumpTimer;
    QTimer m_killTimer;
    QTimer m_dumpTimeout;
    QElapsedTimer m_clock;
    QElapsedTimer m_dumpClock;
    std::unique_ptr<QTemporaryDir> m_temporary;
    QByteArray m_pending[2];
    QStringList m_valgrindComplaints;
    QStringList m_liveFiles;
    qint64 m_pid = 0;
    qint64 m_milliseconds = 0;
    qint64 m_lastDumpMilliseconds = 0;
    qint64 m_dumpStart = 0;
    int m_dumps = 0;
    bool m_stopRequested = false;
    bool m_liveUpdates = true;
    RecordError m_error = RecordError::None;
    QString m_errorString;
};

} // namespace Massif

#endif
