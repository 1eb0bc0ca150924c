/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "parseworker.h"
#include "filedata.h"
#include "functionranking.h"
#include "growthanalysis.h"
#include "snapshotitem.h"
#include "threadhandoff.h"

#include <KLocalizedString>

#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <atomic>
#include <memory>

using namespace Massif;

namespace {

// Tests a ParseWorker that lives on its own QThread. Each test has it parse a local fixture, a
// file written here, or a URL served by a small local HTTP server, then waits on QSignalSpy
// records of its finished and error signals. init gives every test a fresh thread, worker and
// empty spies. cleanup deletes each FileData that finished delivered, then stops the thread before
// deleting the worker. Slots connected with Qt::DirectConnection run on the emitting thread and
// store into atomic fields that the test thread reads later, and waitUntilIdle lets a test check
// that no further signal follows an expected one.
const QString fixturesDir = QStringLiteral(QUILLMAP_FIXTURES_DIR);

// Joins a name onto the fixture directory with '/', so subpaths such as "malformed/empty.massif"
// work as given.
QString fixture(const QString &name)
{
    return fixturesDir + QLatin1Char('/') + name;
}

// An unopenable file gives an empty array, so callers cannot tell a missing file from an empty
// one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Serves one fixed response to every request, on 127.0.0.1 only. A length
// announced beyond the body makes a download that ends early.
class HttpServer : public QTcpServer
{
public:
    // The reply is built once: status line, headers, then body. With announcedLength at -1 the
    // Content-Length is body.size(); with a 5000-byte body and 9000 announced, the client waits
    // for 4000 bytes that never come.
    HttpServer(const QByteArray &status, const QByteArray &body, qsizetype announcedLength = -1)
        : m_response("HTTP/1.1 " + status + "\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                     QByteArray::number(announcedLength < 0 ? body.size() : announcedLength) + "\r\nConnection: close\r\n\r\n" + body)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several sockets, so pending connections are
            // taken until none is left.
            while (QTcpSocket *socket = nextPendingConnection()) {
                // Request bytes can arrive in pieces. They collect until the blank line that ends
                // the headers appears, and only then is the reply written and the socket closed.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    if (m_request.contains("\r\n\r\n")) {
                        m_request.clear();
                        socket->write(m_response);
                        socket->disconnectFromHost();
                    }
                });
                // Each socket frees itself once either side closes it.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Binds to loopback on a port the system picks; tests check isListening, and url() reads
        // the chosen port.
        listen(QHostAddress::LocalHost);
    }

    QUrl url(const QString &path) const
    {
        // The path only names the file, since every request gets the same reply.
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path));
    }

private:
    QByteArray m_response;
    // Shared by all sockets and cleared after each reply.
    QByteArray m_request;
};

} // namespace

class ParseWorkerTest : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    // Run on the worker's thread, through direct connections.
    void recordEmittingThread()
    {
        m_emittingThread = QThread::currentThread();
    }
    void recordNiceness()
    {
#ifdef Q_OS_LINUX
        // With PRIO_PROCESS and a thread id, Linux's getpriority reads that one thread's nice
        // value. Through the direct connection, that thread is the one emitting finished.
        m_niceness = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
#endif
    }
    void stopAfterTenProgressValues()
    {
        // The pre-increment makes the tenth value trigger stop(). Later values would still count,
        // so the test's check for exactly 10 also proves that no progress follows the stop.
        if (++m_progressCount == 10) {
            m_worker->stop();
        }
    }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void parsesOnItsOwnThread();
    void backgroundGivesWay_data();
    void backgroundGivesWay();
    void reportsErrors_data();
    void reportsErrors();
    void truncatedFileLoadsWithWarning();
    void escapesFileContentInMessages();
    void compressedLikePlain();
    void downloadsRemoteFiles();
    void brokenDownloadNamesItsUrl();
    void reportsFailedDownloads_data();
    void reportsFailedDownloads();
    void stopEndsSilently();

private:
    void waitUntilIdle();

    QThread *m_thread = nullptr;
    ParseWorker *m_worker = nullptr;
    std::unique_ptr<QSignalSpy> m_finished;
    std::unique_ptr<QSignalSpy> m_error;
    QTemporaryDir m_dir;
    std::atomic<QThread *> m_emittingThread = nullptr;
    // -100 lies outside Linux's nice range, and it is not greater than any real value. So if
    // recordNiceness never runs, the background row fails its comparison.
    std::atomic<int> m_niceness = -100;
    // Not reset between tests; only stopEndsSilently uses it.
    std::atomic_int m_progressCount = 0;
};

void ParseWorkerTest::initTestCase()
{
    // Redirects standard locations to test directories, so the worker does not touch the user's
    // own files.
    QStandardPaths::setTestModeEnabled(true);
    // As the program does: translations are set up on the main thread first.
    KLocalizedString::setApplicationDomain("quillmap");
    // One temporary directory serves all tests, for written files and for paths that must not
    // exist.
    QVERIFY(m_dir.isValid());
}

void ParseWorkerTest::init()
{
    m_thread = new QThread(this);
    // Created without a parent, since moveToThread needs that. It is moved before the thread
    // starts, so all its queued work runs there.
    m_worker = new ParseWorker;
    m_worker->moveToThread(m_thread);
    m_thread->start();
    m_finished = std::make_unique<QSignalSpy>(m_worker, &ParseWorker::finished);
    m_error = std::make_unique<QSignalSpy>(m_worker, &ParseWorker::error);
}

void ParseWorkerTest::cleanup()
{
    // The test takes every FileData that finished delivered, calling acquireFromOtherThread before
    // touching it, as the tests do before reading one.
    for (const auto &arguments : std::as_const(*m_finished)) {
        FileData *data = arguments.at(1).value<FileData *>();
        acquireFromOtherThread(data);
        delete data;
    }
    // The spies go first. The thread's loop is then told to quit and joined, so the worker is
    // deleted only after nothing of it can still be running.
    m_finished.reset();
    m_error.reset();
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
    delete m_thread;
}

// Returns once the worker has run everything queued for it so far.
void ParseWorkerTest::waitUntilIdle()
{
    // The empty functor is queued behind everything already posted to the worker's thread, and the
    // call blocks until it has run. Events run in order, so all earlier work is done by then.
    // processEvents then delivers the signals the worker queued back to this thread.
    QMetaObject::invokeMethod(
        m_worker, [] {}, Qt::BlockingQueuedConnection);
    QCoreApplication::processEvents();
}

void ParseWorkerTest::parsesOnItsOwnThread()
{
    // With `this` as context and the worker on another thread, these lambdas are queued and run
    // here on the test thread, in signal order.
    QList<QByteArray> order;
    connect(m_worker, &ParseWorker::progressRange, this, [&](int min, int max) {
        order << "range " + QByteArray::number(min) + '-' + QByteArray::number(max);
    });
    connect(m_worker, &ParseWorker::progress, this, [&](int value) {
        order << "progress " + QByteArray::number(value);
    });
    // By name: the connection is then Qt's own, not a functor of ours that the
    // worker's thread would read (thread sanitizers cannot see Qt's locks).
    connect(m_worker, SIGNAL(finished(QUrl, Massif::FileData *)), this, SLOT(recordEmittingThread()), Qt::DirectConnection);
    connect(m_worker, &ParseWorker::finished, this, [&] {
        order << "finished";
    });

    const QUrl url = QUrl::fromLocalFile(fixture(QStringLiteral("simple.massif")));
    m_worker->parse(url, {});
    // Called from another thread, the work is queued: nothing has happened yet.
    QVERIFY(order.isEmpty());
    // The QTRY macros keep processing events while polling, for up to 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!m_finished->isEmpty(), 20000);
    // Proves finished was emitted on the worker's thread, not on the caller's.
    QCOMPARE(m_emittingThread.load(), m_thread);
    QCOMPARE(m_error->size(), 0);
    QCOMPARE(m_finished->first().at(0).toUrl(), url);
    const FileData *data = m_finished->first().at(1).value<FileData *>();
    // The data was built on the worker's thread, so it is handed over before being read here.
    acquireFromOtherThread(data);
    QVERIFY(data);
    QCOMPARE(data->command(), QStringLiteral("./simple"));
    // Its functions come ranked, so that the window showing it need not stop to rank them.
    QVERIFY(data->functionRanking());
    QVERIFY(!data->functionRanking()->labels.isEmpty());
    // The ranking the worker computed must equal one computed afresh here from the same data.
    QCOMPARE(data->functionRanking()->labels, FunctionRanking::of(data).labels);
    QCOMPARE(data->functionRanking()->detailed, FunctionRanking::of(data).detailed);
    // And so do its growth suspects, over the whole file.
    QVERIFY(data->growthAnalysis());
    QCOMPARE(data->growthAnalysis()->detailed, GrowthAnalysis::of(data).detailed);
    QCOMPARE(data->growthAnalysis()->sites.size(), GrowthAnalysis::of(data).sites.size());

    // Runs any queued lambdas still pending. The first entry is then the range 0-100, the one
    // before last is progress 100, and finished comes last.
    QCoreApplication::processEvents();
    QCOMPARE(order.first(), QByteArray("range 0-100"));
    QCOMPARE(order.at(order.size() - 2), QByteArray("progress 100"));
    QCOMPARE(order.last(), QByteArray("finished"));
}

void ParseWorkerTest::backgroundGivesWay_data()
{
    QTest::addColumn<bool>("background");
    QTest::newRow("file opened") << false;
    QTest::newRow("live dump") << true;
}

void ParseWorkerTest::backgroundGivesWay()
{
#ifndef Q_OS_LINUX
    QSKIP("a thread's own niceness is Linux's");
#endif
    QFETCH(bool, background);
    connect(m_worker, SIGNAL(finished(QUrl, Massif::FileData *)), this, SLOT(recordNiceness()), Qt::DirectConnection);
    // The test thread's nice value is the baseline for the worker's.
    const int own = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
    m_worker->setBackground(background);
    m_worker->parse(QUrl::fromLocalFile(fixture(QStringLiteral("simple.massif"))), {});
    QTRY_VERIFY_WITH_TIMEOUT(!m_finished->isEmpty(), 20000);
    // A live dump's parse runs below the program being recorded; a file opened, as the window does.
    QCOMPARE(m_niceness.load() > own, background);
}

void ParseWorkerTest::reportsErrors_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("message");

    // Inside the temporary directory and never created.
    const QString missing = m_dir.filePath(QStringLiteral("does-not-exist.massif"));
    // This message quotes the plain path, while the others quote the file URL as a string.
    QTest::newRow("missing file") << missing << QStringLiteral("Read Failed") << QStringLiteral("Could not open file <i>%1</i> for reading.").arg(missing);

    const QString empty = fixture(QStringLiteral("malformed/empty.massif"));
    // A file with no bytes and one with only a header both count as empty data.
    QTest::newRow("empty file") << empty << QStringLiteral("Empty Data File")
                                << QStringLiteral("Empty data file <i>%1</i>.").arg(QUrl::fromLocalFile(empty).toString());
    const QString headerOnly = fixture(QStringLiteral("malformed/header-only.massif"));
    QTest::newRow("header only") << headerOnly << QStringLiteral("Empty Data File")
                                 << QStringLiteral("Empty data file <i>%1</i>.").arg(QUrl::fromLocalFile(headerOnly).toString());

    // Cut right after the first separator: the message names that line, not a stale buffer.
    const QString cutFirst = m_dir.filePath(QStringLiteral("cut-first.massif"));
    QFile cutFile(cutFirst);
    QVERIFY(cutFile.open(QIODevice::WriteOnly));
    cutFile.write("desc: x\ncmd: ./prog\ntime_unit: i\n#-----------\n");
    cutFile.close();
    QTest::newRow("cut in the first snapshot")
        << cutFirst << QStringLiteral("Empty Data File")
        << QStringLiteral(
               "Empty data file <i>%1</i>.<br>The file ends early, in line 4, inside a snapshot record. That snapshot is left out; the complete snapshots "
               "before it are shown.")
               .arg(QUrl::fromLocalFile(cutFirst).toString());

    const QString badTimeUnit = fixture(QStringLiteral("malformed/bad-timeunit.massif"));
    const QByteArray thirdLine = readFile(badTimeUnit).split('\n').at(2);
    QTest::newRow("third line malformed") << badTimeUnit << QStringLiteral("Parser Failed")
                                          << QStringLiteral("Could not parse file <i>%1</i>.<br>Parse error in line 3:<br>%2")
                                                 .arg(QUrl::fromLocalFile(badTimeUnit).toString(), QString::fromLatin1(thirdLine));

    // Another tool's callgrind profile says what it is; a broken xtree one gets the usual parse error.
    const QString callgrind = fixture(QStringLiteral("other/callgrind.out"));
    // The message names the tool and version recorded in the fixture.
    QTest::newRow("callgrind profile") << callgrind << QStringLiteral("Not a Heap Profile")
                                       << QStringLiteral(
                                              "Could not read file <i>%1</i>.<br>This is a callgrind profile written by callgrind-3.19.0, not a heap profile. "
                                              "Quillmap reads massif files and valgrind's xtree memory files.")
                                              .arg(QUrl::fromLocalFile(callgrind).toString());
    const QString badCost = fixture(QStringLiteral("malformed/xtree-bad-cost.kcg"));
    QTest::newRow("xtree callgrind form, bad cost")
        << badCost << QStringLiteral("Parser Failed")
        << QStringLiteral("Could not parse file <i>%1</i>.<br>Parse error in line 24:<br>16 20x0 10 3900 20 0 0").arg(QUrl::fromLocalFile(badCost).toString());
}

void ParseWorkerTest::reportsErrors()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QFETCH(QString, message);

    if (title == QLatin1String("Parser Failed")) {
        // Parse failures also log a Qt warning starting "invalid line". Declaring it expected both
        // hides it and makes the test fail if it never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^invalid line")));
    }
    m_worker->parse(QUrl::fromLocalFile(path), {});
    QTRY_VERIFY_WITH_TIMEOUT(!m_error->isEmpty(), 20000);
    QCOMPARE(m_error->first().at(0).toString(), title);
    QCOMPARE(m_error->first().at(1).toString(), message);
    // After the first error has arrived, waiting until idle lets any later signal show up, so the
    // counts prove exactly one error and no finished.
    waitUntilIdle();
    QCOMPARE(m_finished->size(), 0);
    QCOMPARE(m_error->size(), 1);
}

void ParseWorkerTest::truncatedFileLoadsWithWarning()
{
    // The first 3000 bytes of a real file: its complete snapshots, and a warning.
    const QByteArray text = readFile(fixture(QStringLiteral("simple.massif")));
    const QString path = m_dir.filePath(QStringLiteral("head.massif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A cut at 3000 bytes lands inside a snapshot record, which is what the warning reports.
    file.write(text.left(3000));
    file.close();

    m_worker->parse(QUrl::fromLocalFile(path), {});
    QTRY_VERIFY_WITH_TIMEOUT(!m_finished->isEmpty(), 20000);
    waitUntilIdle();
    QCOMPARE(m_error->size(), 0);
    const FileData *data = m_finished->first().at(1).value<FileData *>();
    acquireFromOtherThread(data);
    const QByteArray head = text.left(3000);
    // Whole records end where the next begins; the last, cut one is left out.
    QCOMPARE(data->snapshots().size(), head.count("#-----------\nsnapshot=") - 1);
    const int lastLine = int(head.count('\n')) + (head.endsWith('\n') ? 0 : 1);
    QVERIFY2(data->warning().contains(QStringLiteral("in line %1,").arg(lastLine)), qPrintable(data->warning()));

    // A whole file carries no warning.
    m_worker->parse(QUrl::fromLocalFile(fixture(QStringLiteral("simple.massif"))), {});
    // The second result is appended to the spy, so its size reaches 2.
    QTRY_COMPARE_WITH_TIMEOUT(m_finished->size(), 2, 20000);
    const FileData *whole = m_finished->last().at(1).value<FileData *>();
    acquireFromOtherThread(whole);
    QCOMPARE(whole->warning(), QString());
}

void ParseWorkerTest::escapesFileContentInMessages()
{
    // Rich text must show the file's bytes and name as they are.
    const QString path = m_dir.filePath(QStringLiteral("<b>odd & name<\\b>.massif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("desc: x\ncmd: <img src=x>\n<script>alert(1)</script>\n");
    file.close();

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^invalid line 3")));
    m_worker->parse(QUrl::fromLocalFile(path), {});
    QTRY_VERIFY_WITH_TIMEOUT(!m_error->isEmpty(), 20000);
    const QString message = m_error->first().at(1).toString();
    QVERIFY2(message.contains(QLatin1String("&lt;script&gt;alert(1)&lt;/script&gt;")), qPrintable(message));
    QVERIFY(message.contains(QLatin1String("odd &amp; name")));
    QVERIFY(!message.contains(QLatin1String("<script>")));
    QVERIFY(!message.contains(QLatin1String("<b>")));

    // This name does not exist, so it goes through the read-failure path, whose message also has
    // to escape the path.
    const QString missing = m_dir.filePath(QStringLiteral("<i>gone</i>"));
    m_worker->parse(QUrl::fromLocalFile(missing), {});
    QTRY_COMPARE_WITH_TIMEOUT(m_error->size(), 2, 20000);
    QCOMPARE(m_error->last().at(1).toString(), QStringLiteral("Could not open file <i>%1</i> for reading.").arg(missing.toHtmlEscaped()));
}

void ParseWorkerTest::compressedLikePlain()
{
    // An xz-compressed copy of a plain fixture must give the same snapshots and command as the
    // plain file.
    m_worker->parse(QUrl::fromLocalFile(fixture(QStringLiteral("templates.massif.xz"))), {});
    QTRY_VERIFY_WITH_TIMEOUT(!m_finished->isEmpty(), 20000);
    const FileData *data = m_finished->first().at(1).value<FileData *>();
    acquireFromOtherThread(data);
    const QByteArray plain = readFile(fixture(QStringLiteral("templates.massif")));
    QCOMPARE(data->snapshots().size(), plain.count("snapshot="));
    // The second line of the plain file minus its five-character "cmd: " prefix.
    QCOMPARE(data->command(), QString::fromUtf8(plain.split('\n').at(1).mid(5)));
}

void ParseWorkerTest::downloadsRemoteFiles()
{
    const QByteArray body = readFile(fixture(QStringLiteral("simple.massif.gz")));
    HttpServer server("200 OK", body);
    QVERIFY(server.isListening());
    // The response body is the gzip fixture, served under a name ending in .gz.
    const QUrl url = server.url(QStringLiteral("massif.out.42.gz"));

    m_worker->parse(url, {QStringLiteral("*never*")});
    QTRY_VERIFY_WITH_TIMEOUT(!m_finished->isEmpty(), 20000);
    // finished reports the URL as it was requested.
    QCOMPARE(m_finished->first().at(0).toUrl(), url);
    const FileData *data = m_finished->first().at(1).value<FileData *>();
    acquireFromOtherThread(data);
    QCOMPARE(data->command(), QStringLiteral("./simple"));
    QCOMPARE(data->snapshots().size(), readFile(fixture(QStringLiteral("simple.massif"))).count("snapshot="));
}

void ParseWorkerTest::brokenDownloadNamesItsUrl()
{
    // Downloaded whole, but the compressed data inside is cut.
    const QByteArray packed = readFile(fixture(QStringLiteral("simple.massif.gz")));
    // Half the gzip bytes with a matching Content-Length: the transfer completes, but
    // decompression runs out of data.
    HttpServer server("200 OK", packed.left(packed.size() / 2));
    QVERIFY(server.isListening());
    const QUrl url = server.url(QStringLiteral("massif.out.7.gz"));

    m_worker->parse(url, {});
    QTRY_VERIFY_WITH_TIMEOUT(!m_error->isEmpty(), 20000);
    waitUntilIdle();
    QCOMPARE(m_finished->size(), 0);
    QCOMPARE(m_error->size(), 1);
    QCOMPARE(m_error->first().at(0).toString(), QStringLiteral("Read Failed"));
    QCOMPARE(m_error->first().at(1).toString(),
             QStringLiteral("Could not read file <i>%1</i> to its end: the compressed data ends early.").arg(url.toString()));
}

void ParseWorkerTest::reportsFailedDownloads_data()
{
    QTest::addColumn<QByteArray>("status");
    QTest::addColumn<QByteArray>("body");
    // The length the server announces; -1 for the body's.
    QTest::addColumn<int>("announced");
    // What the message says after the URL, as a pattern.
    QTest::addColumn<QString>("reason");

    // Error statuses are reported by number; the body is not read as a file.
    QTest::newRow("not found") << QByteArray("404 Not Found") << QByteArray("<html>gone</html>") << -1 << QStringLiteral("\\(HTTP status 404\\)$");
    QTest::newRow("server error") << QByteArray("500 Internal Server Error") << QByteArray("oops") << -1 << QStringLiteral("\\(HTTP status 500\\)$");
    QTest::newRow("body shorter than announced") << QByteArray("200 OK") << readFile(fixture(QStringLiteral("simple.massif"))).left(5000) << 9000
                                                 << QStringLiteral("^The transfer ended after 5\\D?000 of 9\\D?000 bytes\\.$");
    // Nobody listens on the port any more.
    QTest::newRow("connection refused") << QByteArray() << QByteArray() << -1 << QStringLiteral("^The server could not be reached\\.$");
}

void ParseWorkerTest::reportsFailedDownloads()
{
    QFETCH(QByteArray, status);
    QFETCH(QByteArray, body);
    QFETCH(int, announced);
    QFETCH(QString, reason);

    // The row with no status still needs a server, only to claim a free port; it is closed below,
    // so connecting to that port fails.
    HttpServer server(status.isEmpty() ? QByteArray("200 OK") : status, body, announced);
    QVERIFY(server.isListening());
    const QUrl url = server.url(QStringLiteral("massif.out.1"));
    if (status.isEmpty()) {
        server.close();
    }
    m_worker->parse(url, {});
    QTRY_VERIFY_WITH_TIMEOUT(!m_error->isEmpty(), 20000);
    waitUntilIdle();
    QCOMPARE(m_error->size(), 1);
    QCOMPARE(m_finished->size(), 0);
    QCOMPARE(m_error->first().at(0).toString(), QStringLiteral("Download Failed"));
    const QString message = m_error->first().at(1).toString();
    // The start of the message is compared exactly; what follows it is matched against the row's
    // pattern.
    const QString start = QStringLiteral("Failed to download remote massif data file <i>%1</i>.<br>").arg(url.toString());
    QVERIFY2(message.startsWith(start), qPrintable(message));
    QVERIFY2(QRegularExpression(reason).match(message.mid(start.size())).hasMatch(), qPrintable(message));
}

void ParseWorkerTest::stopEndsSilently()
{
    // Large enough that the parse is still running when the first progress arrives.
    const QString path = m_dir.filePath(QStringLiteral("long.massif"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("desc: x\ncmd: y\ntime_unit: i\n");
    // Three header lines plus 20000 records of ten lines each, so the parse is far from done when
    // its tenth progress value arrives.
    for (int i = 0; i < 20000; ++i) {
        file.write("#-----------\nsnapshot=" + QByteArray::number(i) +
                   "\n#-----------\ntime=1\nmem_heap_B=1\nmem_heap_extra_B=0\nmem_stacks_B=0\nheap_tree=detailed\nn1: 1 root\n n0: 1 leaf\n");
    }
    file.close();

    // With a direct connection, stop() runs on the thread emitting progress, in the middle of the
    // parse.
    connect(m_worker, SIGNAL(progress(int)), this, SLOT(stopAfterTenProgressValues()), Qt::DirectConnection);
    m_worker->parse(QUrl::fromLocalFile(path), {});
    // Everything the stopped parse sent is in by now.
    waitUntilIdle();
    // The stopped parse emits neither finished nor error.
    QCOMPARE(m_progressCount.load(), 10);
    QCOMPARE(m_finished->size(), 0);
    QCOMPARE(m_error->size(), 0);

    // A stop before the next parse begins is undone by it.
    m_worker->stop();
    // This parse is queued after the stop above has already run, yet it still reaches finished.
    m_worker->parse(QUrl::fromLocalFile(fixture(QStringLiteral("simple.massif"))), {});
    QTRY_VERIFY_WITH_TIMEOUT(!m_finished->isEmpty(), 20000);
}

QTEST_GUILESS_MAIN(ParseWorkerTest)

#include "parseworkertest.moc"
