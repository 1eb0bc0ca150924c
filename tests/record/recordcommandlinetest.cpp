/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// quillmap --record, run as a user runs it: the program itself and ./run.sh.

#include "fixtures.h"
#include "snapshotitem.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Massif;

namespace {

// Gives 0 for an unreadable, missing or unparsable file, so polling before massif has written
// anything just reads 0 and keeps waiting.
quint64 largestHeap(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const std::unique_ptr<FileData> data = parseDevice(&file);
    quint64 largest = 0;
    for (const SnapshotItem *snapshot : data ? data->snapshots() : QList<SnapshotItem *>()) {
        largest = qMax(largest, snapshot->memHeap());
    }
    return largest;
}

/// The processes @p pid started, as the kernel lists them.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    // Each thread of the process has its own children list under /proc, so every thread's list is
    // read.
    const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile file(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (file.open(QIODevice::ReadOnly)) {
            // An empty children file simplifies to one empty word, which the check below drops.
            const QList<QByteArray> words = file.readAll().simplified().split(' ');
            for (const QByteArray &word : words) {
                if (!word.isEmpty()) {
                    children << word.toLongLong();
                }
            }
        }
    }
    return children;
}

bool isAlive(qint64 pid)
{
    // Signal 0 sends nothing; kill() only reports whether the process can be signalled.
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

class RecordCommandLineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void records_data();
    void records();
    void killedQuillmapEndsTheRun();
    void noProgram();

private:
    QProcess *quillmap(const QString &runner, const QStringList &arguments);
    // Working folder and XDG homes for every launched process, removed when the test object goes.
    QTemporaryDir m_folder;
};

void RecordCommandLineTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    if (QStandardPaths::findExecutable(QStringLiteral("valgrind")).isEmpty()) {
        // Skips every test in the class, since each one records through valgrind.
        QSKIP("valgrind is not installed");
    }
}

// The process is parented to the test object, so it is deleted with it. It is returned already
// started, and callers wait on it themselves.
QProcess *RecordCommandLineTest::quillmap(const QString &runner, const QStringList &arguments)
{
    auto *process = new QProcess(this);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Runs offscreen with DISPLAY removed, so no window is needed. The XDG folders point into the
    // temporary folder, so settings and state stay out of the user's own.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
        environment.insert(QString::fromLatin1(name), m_folder.filePath(QString::fromLatin1(name)));
    }
    // run.sh builds the tree the test comes from, named from the source folder.
    environment.insert(QStringLiteral("QUILLMAP_BUILD_DIR"), QDir(QStringLiteral(SOURCE_DIR)).relativeFilePath(QStringLiteral(BUILD_DIR)));
    process->setProcessEnvironment(environment);
    process->setWorkingDirectory(m_folder.path());
    process->start(runner, arguments);
    return process;
}

void RecordCommandLineTest::records_data()
{
    QTest::addColumn<QString>("runner");
    QTest::newRow("program") << QStringLiteral(QUILLMAP_PROGRAM);
    QTest::newRow("run.sh") << QStringLiteral(SOURCE_DIR "/run.sh");
}

void RecordCommandLineTest::records()
{
    QFETCH(QString, runner);

    // The output file is named after the data tag, such as "program.massif", so the two rows do
    // not share a file.
    const QString output = m_folder.filePath(QStringLiteral("%1.massif").arg(QString::fromLatin1(QTest::currentDataTag())));
    QProcess *process = quillmap(runner,
                                 {QStringLiteral("--record"),
                                  QStringLiteral("--detailed-freq=1"),
                                  QStringLiteral("--massif-out-file=") + output,
                                  QStringLiteral("--"),
                                  QStringLiteral(STEPS_PROGRAM),
                                  QStringLiteral("1")});
    // The program ends by itself, and massif's file holds its one step.
    QTRY_VERIFY_WITH_TIMEOUT(largestHeap(output) == 100000, 120000);
    // The program has ended by itself, but quillmap stays open until it is terminated.
    QVERIFY(process->state() == QProcess::Running);
    process->terminate();
    QVERIFY(process->waitForFinished(10000));
}

void RecordCommandLineTest::killedQuillmapEndsTheRun()
{
    const QString output = m_folder.filePath(QStringLiteral("killed.massif"));
    QProcess *process =
        quillmap(QStringLiteral(QUILLMAP_PROGRAM),
                 {QStringLiteral("--record"), QStringLiteral("--massif-out-file=") + output, QStringLiteral(STEPS_PROGRAM), QStringLiteral("3")});
    // The first child that quillmap starts is taken to be the recording run.
    QTRY_VERIFY_WITH_TIMEOUT(!childrenOf(process->processId()).isEmpty(), 30000);
    const qint64 run = childrenOf(process->processId()).constFirst();
    // Past valgrind's start, into the program's first step.
    QTest::qWait(3000);
    // SIGKILL gives quillmap no chance to clean up, so ending the run must not depend on its own
    // shutdown code.
    process->kill();
    QVERIFY(process->waitForFinished(10000));
    // The run is ended with it, and massif writes what it has.
    QTRY_VERIFY_WITH_TIMEOUT(!isAlive(run), 20000);
    // Massif still writes the first step's 100000 bytes, even though quillmap is gone.
    QTRY_COMPARE_WITH_TIMEOUT(largestHeap(output), quint64(100000), 20000);
}

void RecordCommandLineTest::noProgram()
{
    // An option is given but no program, so quillmap must refuse with exit code 1 and a message on
    // standard error.
    QProcess *process = quillmap(QStringLiteral(QUILLMAP_PROGRAM), {QStringLiteral("--record"), QStringLiteral("--depth=3")});
    QVERIFY(process->waitForFinished(30000));
    QCOMPARE(process->exitCode(), 1);
    const QString error = QString::fromLocal8Bit(process->readAllStandardError());
    QVERIFY2(error.contains(QLatin1String("--record needs the program to record")), qPrintable(error));
}

QTEST_GUILESS_MAIN(RecordCommandLineTest)

#include "recordcommandlinetest.moc"
