/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// Runs the programs as a user does and fails on any warning they print on
// their way out: noise at exit hides the warnings that matter.

#include "application.h"
#include "mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstring>

namespace {

const char closeWhileLoadingArgument[] = "--close-while-loading";

// Enough detailed snapshots of a wide tree that the parse is still running
// when the window closes.
QByteArray largeProfile()
{
    QByteArray tree = "n2000: 128000 (heap allocation functions) malloc/new/new[], --alloc-fns, etc.\n";
    for (int i = 0; i < 2000; ++i) {
        tree += " n1: 64 0x" + QByteArray::number(0x400000 + i, 16) + ": function_" + QByteArray::number(i) + " (file.c:" + QByteArray::number(i) + ")\n";
        tree += "  n0: 64 0x401000: main (main.c:10)\n";
    }
    QByteArray file = "desc: (none)\ncmd: ./large\ntime_unit: i\n";
    for (int i = 0; i < 400; ++i) {
        file += "#-----------\nsnapshot=" + QByteArray::number(i) + "\n#-----------\ntime=" + QByteArray::number(i * 1000) +
            "\nmem_heap_B=128000\nmem_heap_extra_B=8\nmem_stacks_B=0\nheap_tree=detailed\n" + tree;
    }
    return file;
}

bool closingWhileLoading = false;

// Runs as the program's application starts: the window the program shows is
// closed, as the window manager asks, while its file still loads.
void scheduleClose()
{
    if (!closingWhileLoading) {
        return;
    }
    QTimer::singleShot(300, qApp, [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *widget : windows) {
            if (qobject_cast<Massif::MainWindow *>(widget) && widget->windowHandle()) {
                widget->windowHandle()->close();
            }
        }
    });
}
Q_COREAPP_STARTUP_FUNCTION(scheduleClose)

struct Run
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &arguments, const QString &directory)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), directory + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), directory + QStringLiteral("/state"));
    // Every warning counts, also those of categories that are off by default.
    environment.remove(QStringLiteral("QT_LOGGING_RULES"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(directory);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning() << "did not end normally:" << program << arguments << process.readAllStandardError();
        return result;
    }
    result.status = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

} // namespace

class QuietExitTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void noWarningAtExit_data();
    void noWarningAtExit();

private:
    QTemporaryDir m_dir;
};

void QuietExitTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QFile large(m_dir.filePath(QStringLiteral("large.massif")));
    QVERIFY(large.open(QIODevice::WriteOnly));
    QVERIFY(large.write(largeProfile()) > 0);
}

void QuietExitTest::noWarningAtExit_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");

    const QString quillmap = QStringLiteral(QUILLMAP_PROGRAM);
    const QString report = QStringLiteral(QUILLMAP_REPORT_PROGRAM);
    const QString fixture = QStringLiteral(QUILLMAP_FIXTURES_DIR "/simple.massif");
    // The information options and a mistyped option end the program from
    // inside the command line parsing.
    QTest::newRow("quillmap --help") << quillmap << QStringList {QStringLiteral("--help")} << 0;
    QTest::newRow("quillmap --help-all") << quillmap << QStringList {QStringLiteral("--help-all")} << 0;
    QTest::newRow("quillmap --version") << quillmap << QStringList {QStringLiteral("--version")} << 0;
    QTest::newRow("quillmap --author") << quillmap << QStringList {QStringLiteral("--author")} << 0;
    QTest::newRow("quillmap --license") << quillmap << QStringList {QStringLiteral("--license")} << 0;
    QTest::newRow("quillmap unknown option") << quillmap << QStringList {QStringLiteral("--no-such-option")} << 1;
    QTest::newRow("report --help") << report << QStringList {QStringLiteral("--help")} << 0;
    QTest::newRow("report --version") << report << QStringList {QStringLiteral("--version")} << 0;
    QTest::newRow("report") << report << QStringList {fixture} << 0;
    QTest::newRow("report json") << report << QStringList {QStringLiteral("--format"), QStringLiteral("json"), fixture} << 0;
    QTest::newRow("report chart") << report << QStringList {QStringLiteral("--chart"), QStringLiteral("chart.png"), fixture} << 0;
    // The test programs too: their application ends in their main function.
    QTest::newRow("a test program") << QStringLiteral(QUILLMAP_TEST_PROGRAM) << QStringList {QStringLiteral("guiFileAndActions")} << 0;
    QTest::newRow("window closed while loading") << QCoreApplication::applicationFilePath()
                                                 << QStringList {QString::fromLatin1(closeWhileLoadingArgument), QStringLiteral("large.massif")} << 0;
}

void QuietExitTest::noWarningAtExit()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);

    const Run result = run(program, arguments, m_dir.path());
    QCOMPARE(result.status, status);
    QStringList printed;
    const QList<QByteArray> lines = result.err.split('\n');
    for (const QByteArray &line : lines) {
        // A mistyped option is told about; the offscreen platform says what it cannot do.
        if (line.isEmpty() || (status != 0 && line.contains("no-such-option")) || line == "This plugin does not support propagateSizeHints()") {
            continue;
        }
        printed << QString::fromLocal8Bit(line);
    }
    QVERIFY2(printed.isEmpty(), qPrintable(printed.join(QLatin1Char('\n'))));
}

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], closeWhileLoadingArgument) == 0) {
        closingWhileLoading = true;
        char *programArguments[] = {argv[0], argv[2], nullptr};
        return Massif::runApplication(2, programArguments);
    }
    QCoreApplication app(argc, argv);
    QuietExitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "quietexittest.moc"
