/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "recorder.h"

#include <KLocalizedString>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace Massif {

namespace {

/// @p program as a path to run, looked up on PATH when it names no folder; empty when there is none.
QString findProgram(const QString &program, const QString &folder)
{
    // A program with a slash is resolved against the run's working folder, or this process's
    // current folder when none is given, so "bin/app" with folder "/src" becomes "/src/bin/app"; a
    // bare name is searched on this process's PATH, not on the run's environment.
    if (program.contains(QLatin1Char('/'))) {
        return QDir(folder.isEmpty() ? QDir::currentPath() : folder).absoluteFilePath(program);
    }
    return QStandardPaths::findExecutable(program);
}

bool isExecutableFile(const QString &path)
{
    // isFile comes first so that a directory, which usually carries the execute bit, is not taken
    // for a program.
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

/// Whether a dump holds a whole file: vgdb writes it in one go, and a cut one
/// misses its header or its last line break.
bool isCompleteDump(const QString &path)
{
    QFile file(path);
    // An empty or unreadable file counts as incomplete, so an empty dump is never announced.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        return false;
    }
    // The header check catches a dump cut off at the start or a file that is not massif output at
    // all.
    if (!file.read(5).startsWith("desc:")) {
        return false;
    }
    // The last byte must be a line break: a file that stops mid-line is treated as cut short.
    file.seek(file.size() - 1);
    return file.read(1) == "\n";
}

} // namespace

Recorder::Recorder(QObject *parent) : QObject(parent)
{
    // Registration lets finished() carry a RecordResult across queued connections.
    qRegisterMetaType<Massif::RecordResult>();
    m_dumpTimer.setSingleShot(true);
    connect(&m_dumpTimer, &QTimer::timeout, this, &Recorder::dump);
    m_killTimer.setSingleShot(true);
    // Started only by stop(): if terminate() has not ended the run within the grace period, the
    // run is killed.
    connect(&m_killTimer, &QTimer::timeout, this, [this] {
        if (m_process) {
            m_process->kill();
        }
    });
    m_dumpTimeout.setSingleShot(true);
    // Killing a hung vgdb makes it finish with a crash exit, which onDumpFinished treats as an
    // incomplete dump.
    connect(&m_dumpTimeout, &QTimer::timeout, this, [this] {
        if (m_vgdb) {
            m_vgdb->kill();
        }
    });
}

Recorder::~Recorder()
{
    // Live dumping ends first so that no vgdb is left attached to the run.
    endDump();
    if (m_process) {
        // Disconnecting keeps onFinished from emitting signals while this object is being
        // destroyed.
        m_process->disconnect(this);
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            // Each wait can take StopGraceMilliseconds, so the destructor may block for about six
            // seconds, plus up to one second in endDump.
            if (!m_process->waitForFinished(StopGraceMilliseconds)) {
                m_process->kill();
                m_process->waitForFinished(StopGraceMilliseconds);
            }
        }
    }
}

void Recorder::setValgrindProgram(const QString &program)
{
    m_valgrindProgram = program;
}

void Recorder::setVgdbProgram(const QString &program)
{
    m_vgdbProgram = program;
}

void Recorder::setMinimumInterval(int milliseconds)
{
    m_pacer.setMinimumInterval(milliseconds);
}

bool Recorder::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 Recorder::processId() const
{
    return m_pid;
}

qint64 Recorder::elapsedMilliseconds() const
{
    // While running, the live clock is read; afterwards, the time frozen by onFinished or
    // onProcessError.
    return isRunning() && m_clock.isValid() ? m_clock.elapsed() : m_milliseconds;
}

QString Recorder::outputFile() const
{
    // Empty until onStarted has set the pid, and start() resets the pid to 0 for each new run.
    return m_pid ? m_options.outputPath(m_pid) : QString();
}

int Recorder::interval() const
{
    return m_pacer.interval();
}

int Recorder::liveDumpCount() const
{
    return m_dumps;
}

qint64 Recorder::lastDumpMilliseconds() const
{
    return m_lastDumpMilliseconds;
}

RecordError Recorder::error() const
{
    return m_error;
}

QString Recorder::errorString() const
{
    return m_errorString;
}

QString Recorder::message(RecordError error, const QString &detail)
{
    switch (error) {
    case RecordError::None:
        return {};
    case RecordError::ValgrindMissing:
        return i18nc("@info", "Valgrind is not installed. Install the package “valgrind” to record a program.");
    case RecordError::WorkingFolderMissing:
        return i18nc("@info", "The working folder %1 does not exist.", detail);
    case RecordError::ProgramMissing:
        // An empty detail means no program was named at all, as opposed to a name that was not
        // found.
        return detail.isEmpty() ? i18nc("@info", "No program to record was given.") : i18nc("@info", "The program %1 was not found.", detail);
    case RecordError::ProgramNotExecutable:
        return i18nc("@info", "The program %1 cannot be executed: it is not an executable file.", detail);
    case RecordError::ValgrindRefused:
        return i18nc("@info", "Valgrind refused to start the program:\n%1", detail);
    case RecordError::VgdbMissing:
        return i18nc("@info",
                     "vgdb, which comes with valgrind, was not found: the recording goes on, but without live updates. "
                     "The file opens when the program ends.");
    case RecordError::PtraceRefused:
        return i18nc("@info",
                     "vgdb may not attach to the program (the system refuses ptrace; see the setting kernel.yama.ptrace_scope): "
                     "the recording goes on, but without live updates. The file opens when the program ends.\n%1",
                     detail);
    case RecordError::NoOutputFile:
        return i18nc("@info", "The program ended, but massif wrote no file. %1", detail);
    }
    // Reached only for a value outside the listed cases.
    return {};
}

void Recorder::setError(RecordError error, const QString &detail)
{
    m_error = error;
    m_errorString = message(error, detail);
}

bool Recorder::start(const RecordOptions &options)
{
    // The caller must not start a second run while one is going.
    Q_ASSERT(!isRunning());
    m_error = RecordError::None;
    m_errorString.clear();
    // An empty folder resolves a relative valgrind path against the current folder.
    const QString valgrind = findProgram(m_valgrindProgram, {});
    if (valgrind.isEmpty() || !isExecutableFile(valgrind)) {
        setError(RecordError::ValgrindMissing);
        return false;
    }
    // An empty working folder means the run inherits this process's folder.
    if (!options.workingDirectory.isEmpty() && !QFileInfo(options.workingDirectory).isDir()) {
        setError(RecordError::WorkingFolderMissing, options.workingDirectory);
        return false;
    }
    if (options.program.isEmpty()) {
        setError(RecordError::ProgramMissing);
        return false;
    }
    const QString program = findProgram(options.program, options.workingDirectory);
    // The existence check separates a missing program from one that exists but cannot be run.
    if (program.isEmpty() || !QFileInfo::exists(program)) {
        setError(RecordError::ProgramMissing, options.program);
        return false;
    }
    if (!isExecutableFile(program)) {
        setError(RecordError::ProgramNotExecutable, options.program);
        return false;
    }

    // Options, vgdb and per-run state are set only after every check has passed.
    m_options = options;
    m_vgdbPath = findProgram(m_vgdbProgram, {});
    // A vgdb that is missing or not executable does not stop the run; onStarted reports it once.
    if (!m_vgdbPath.isEmpty() && !isExecutableFile(m_vgdbPath)) {
        m_vgdbPath.clear();
    }
    m_liveUpdates = true;
    m_stopRequested = false;
    m_pid = 0;
    m_dumps = 0;
    m_pacer.reset();
    m_valgrindComplaints.clear();
    m_liveFiles.clear();
    m_pending[0].clear();
    m_pending[1].clear();
    // Replacing the temporary folder discards the previous run's live files.
    m_temporary = std::make_unique<QTemporaryDir>();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &variable : options.environment) {
        // Entries are "NAME=value"; an entry with no '=' or with an empty name is skipped, and
        // "A=b=c" sets A to "b=c".
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        if (equals > 0) {
            environment.insert(variable.left(equals), variable.mid(equals + 1));
        }
    }

    // The previous process has ended (see the assertion above), so it can be deleted here.
    delete m_process;
    m_process = new QProcess(this);
    m_process->setProgram(valgrind);
    // Arguments are passed as a list, so no shell interprets them.
    m_process->setArguments(options.toArguments());
    m_process->setProcessEnvironment(environment);
    if (!options.workingDirectory.isEmpty()) {
        m_process->setWorkingDirectory(options.workingDirectory);
    }
#ifdef Q_OS_LINUX
    // Should Quillmap end without ending the run (killed, or crashed), the
    // run is ended too, and massif still writes its file.
    m_process->setChildProcessModifier([] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
#endif
    connect(m_process, &QProcess::started, this, &Recorder::onStarted);
    connect(m_process, &QProcess::finished, this, &Recorder::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, &Recorder::onProcessError);
    connect(m_process, &QProcess::readyReadStandardOutput, this, [this] {
        readOutput(QProcess::StandardOutput);
    });
    connect(m_process, &QProcess::readyReadStandardError, this, [this] {
        readOutput(QProcess::StandardError);
    });
    // The clock starts before the launch, so elapsed time includes valgrind's startup.
    m_clock.start();
    m_process->start();
    // True means only that the launch was requested; a launch that fails arrives through
    // onProcessError.
    return true;
}

void Recorder::onStarted()
{
    // The pid is known only once the process has started, and the live dump file names and
    // outputFile depend on it.
    m_pid = m_process->processId();
    Q_EMIT started(m_pid);
    if (m_vgdbPath.isEmpty()) {
        m_liveUpdates = false;
        Q_EMIT liveUpdatesUnavailable(RecordError::VgdbMissing, message(RecordError::VgdbMissing));
        return;
    }
    // The first live dump waits one pacer interval.
    scheduleDump();
}

void Recorder::onProcessError(QProcess::ProcessError error)
{
    // Any other error is followed by finished, which onFinished handles; FailedToStart is not, so
    // it is reported here.
    if (error != QProcess::FailedToStart) {
        return;
    }
    m_milliseconds = m_clock.elapsed();
    // Valgrind was found earlier, so a failed launch is still reported as ValgrindMissing, with
    // the process's own error text added.
    setError(RecordError::ValgrindMissing);
    Q_EMIT failed(m_error, m_process->errorString() + QLatin1Char('\n') + m_errorString);
}

void Recorder::stop()
{
    // A repeated stop is ignored, so the kill timer is not restarted.
    if (!isRunning() || m_stopRequested) {
        return;
    }
    m_stopRequested = true;
    // Live dumps stop before the termination, so vgdb never attaches to a dying process.
    endDump();
    m_process->terminate();
    m_killTimer.start(StopGraceMilliseconds);
}

void Recorder::onFinished(int exitCode, QProcess::ExitStatus status)
{
    m_milliseconds = m_clock.elapsed();
    m_killTimer.stop();
    endDump();
    // Output still buffered is read before the run is judged, so the last lines and valgrind's
    // complaints are not lost.
    readOutput(QProcess::StandardOutput);
    readOutput(QProcess::StandardError);
    // A final line without a trailing newline is emitted as it is.
    for (int channel = 0; channel < 2; ++channel) {
        if (!m_pending[channel].isEmpty()) {
            emitLine(m_pending[channel], QProcess::ProcessChannel(channel));
            m_pending[channel].clear();
        }
    }

    RecordResult result;
    result.milliseconds = m_milliseconds;
    result.status = exitCode;
    // A stop takes precedence over a crash, so a run killed after stop() still counts as Stopped;
    // otherwise ending keeps its default.
    if (m_stopRequested) {
        result.ending = RecordResult::Ending::Stopped;
    } else if (status == QProcess::CrashExit) {
        result.ending = RecordResult::Ending::Signalled;
    } else if (exitCode != 0) {
        result.ending = RecordResult::Ending::Failed;
    }
    const QString file = outputFile();
    // A file that exists means success, even when the program crashed or failed; the ending tells
    // which.
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
        result.file = file;
        Q_EMIT finished(result);
        return;
    }
    // Valgrind's own complaints explain a missing file better than the exit status does.
    if (!m_valgrindComplaints.isEmpty()) {
        setError(RecordError::ValgrindRefused, m_valgrindComplaints.join(QLatin1Char('\n')));
    } else {
        setError(RecordError::NoOutputFile, result.describe());
    }
    Q_EMIT failed(m_error, m_errorString);
}

void Recorder::readOutput(QProcess::ProcessChannel channel)
{
    if (!m_process) {
        return;
    }
    // readAll reads the channel selected here, so each channel keeps its own pending buffer.
    m_process->setReadChannel(channel);
    QByteArray &pending = m_pending[channel];
    pending += m_process->readAll();
    qsizetype start = 0;
    // Only whole lines are emitted; for pending "ab\ncd", "ab" is sent and "cd" waits for more. A
    // '\r' is not stripped.
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', start)) {
        emitLine(pending.mid(start, end - start), channel);
        start = end + 1;
    }
    pending.remove(0, start);
}

void Recorder::emitLine(const QByteArray &bytes, QProcess::ProcessChannel channel)
{
    const QString line = QString::fromLocal8Bit(bytes);
    if (channel == QProcess::StandardOutput) {
        Q_EMIT outputLine(line, Channel::ProgramOutput);
        return;
    }
    // Valgrind marks its lines with the process id: ==PID== messages, --PID-- warnings, **PID** errors.
    static const QRegularExpression marked(QStringLiteral("^(==|--|\\*\\*)\\d+(==|--|\\*\\*)"));
    // Lines starting "valgrind:" are also kept for the ValgrindRefused message if no file appears.
    if (line.startsWith(QLatin1String("valgrind:"))) {
        m_valgrindComplaints << line;
        Q_EMIT outputLine(line, Channel::Valgrind);
    } else if (marked.match(line).hasMatch()) {
        Q_EMIT outputLine(line, Channel::Valgrind);
    } else {
        Q_EMIT outputLine(line, Channel::ProgramError);
    }
}

void Recorder::scheduleDump()
{
    // Nothing is scheduled after a stop, once live updates are off, or when the run has ended.
    if (m_liveUpdates && !m_stopRequested && isRunning()) {
        m_dumpTimer.start(m_pacer.interval());
    }
}

void Recorder::dump()
{
    // At most one vgdb runs at a time.
    if (!isRunning() || m_vgdb || !m_liveUpdates) {
        return;
    }
    const QString partial = m_temporary->filePath(QStringLiteral("dump.partial"));
    // A stale partial file is removed so that an old dump cannot pass as a new one.
    QFile::remove(partial);
    m_vgdb = new QProcess(this);
    m_vgdb->setProgram(m_vgdbPath);
    m_vgdb->setArguments({QStringLiteral("--pid=%1").arg(m_pid), QStringLiteral("all_snapshots"), partial});
    // The same TMPDIR as the run's, where vgdb finds its pipes.
    m_vgdb->setProcessEnvironment(m_process->processEnvironment());
    // Both channels are merged, so the ptrace check in onDumpFinished sees vgdb's complete text.
    m_vgdb->setProcessChannelMode(QProcess::MergedChannels);
    connect(m_vgdb, &QProcess::finished, this, &Recorder::onDumpFinished);
    connect(m_vgdb, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            // A vgdb that fails to start emits no finished, so it is passed on as a crash, which
            // counts as incomplete.
            onDumpFinished(-1, QProcess::CrashExit);
        }
    });
    // The start is kept in run time for the pacer, and the dump's own clock measures how long it
    // takes.
    m_dumpStart = m_clock.elapsed();
    m_dumpClock.start();
    m_dumpTimeout.start(DumpTimeoutMilliseconds);
    m_vgdb->start();
}

void Recorder::onDumpFinished(int exitCode, QProcess::ExitStatus status)
{
    // Guards against a second call after endDump or an earlier call has cleared m_vgdb.
    if (!m_vgdb) {
        return;
    }
    m_dumpTimeout.stop();
    const QString output = QString::fromLocal8Bit(m_vgdb->readAll()).trimmed();
    m_vgdb->disconnect(this);
    // The process is deleted later because this may be running inside its own finished signal.
    m_vgdb->deleteLater();
    m_vgdb = nullptr;
    m_lastDumpMilliseconds = m_dumpClock.elapsed();
    const QString partial = m_temporary->filePath(QStringLiteral("dump.partial"));
    const bool complete = status == QProcess::NormalExit && exitCode == 0 && isCompleteDump(partial);
    const int snapshots = complete ? DumpPacer::snapshotsInFile(partial) : -1;
    // For example, 50 snapshots with maxSnapshots 100 give 0.5; the value is 0 when the count is
    // unknown or there is no limit.
    const double fullness = snapshots > 0 && m_options.maxSnapshots > 0 ? double(snapshots) / m_options.maxSnapshots : 0.0;
    // The pacer learns from every dump, including one that finished after the run ended.
    m_pacer.addDump(m_dumpStart, m_lastDumpMilliseconds, complete ? QFileInfo(partial).size() : 0, fullness);
    // After a stop or the end of the run, nothing is announced and no new dump is scheduled.
    if (!isRunning() || m_stopRequested) {
        return;
    }

    if (complete) {
        const QString live = m_temporary->filePath(QStringLiteral("live-%1.massif").arg(++m_dumps));
        // Renaming frees the partial path for the next dump; the files are numbered from 1.
        QFile::rename(partial, live);
        m_liveFiles << live;
        // A reader may still be at the one before: it keeps two.
        while (m_liveFiles.size() > 2) {
            QFile::remove(m_liveFiles.takeFirst());
        }
        Q_EMIT liveDataAvailable(live);
    } else if (output.contains(QLatin1String("ptrace"), Qt::CaseInsensitive) || output.contains(QLatin1String("attach"), Qt::CaseInsensitive)) {
        m_liveUpdates = false;
        setError(RecordError::PtraceRefused, output);
        Q_EMIT liveUpdatesUnavailable(m_error, m_errorString);
        return;
    } else {
        // Any other failure only skips this dump; the next one is still scheduled.
        Q_EMIT liveDumpSkipped(output.isEmpty() ? i18nc("@info", "vgdb wrote no complete file.") : output);
    }
    scheduleDump();
}

void Recorder::endDump()
{
    m_dumpTimer.stop();
    m_dumpTimeout.stop();
    if (m_vgdb) {
        QProcess *vgdb = m_vgdb;
        // The member is cleared and disconnected before the kill, so onDumpFinished does not run
        // for this vgdb.
        m_vgdb = nullptr;
        vgdb->disconnect(this);
        vgdb->kill();
        // The wait is at most one second; after that the process object is deleted regardless.
        vgdb->waitForFinished(1000);
        delete vgdb;
    }
}

} // namespace Massif
