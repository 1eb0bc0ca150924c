/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "handbook.h"
#include "graphviewerplugin.h"
#include "helpdialog.h"
#include "mainwindow.h"

#include <KAboutData>
#include <KLocalizedString>

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Massif;

// Registers Handbook::Viewer as a metatype, so it can be a data column and be fetched with QFETCH.
Q_DECLARE_METATYPE(Massif::Handbook::Viewer)

// Stands for the browser or the help centre: keeps the URLs the desktop was asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Keeps the URLs in the order they were passed on.
    QList<QUrl> urls;
public Q_SLOTS:
    // The slot's name has to match the "open" given to setUrlHandler, which calls it through the
    // meta-object.
    void open(const QUrl &url)
    {
        urls << url;
    }
};

// Tests how Handbook::locate picks a viewer and a URL from which handbook files are installed and
// whether a khelpcenter program is on PATH. A temporary folder stands in for PATH and the XDG data
// folders. It also tests that F1 in the main window hands that URL to QDesktopServices and opens
// no HelpDialog. The environment is saved once in initTestCase, replaced in init and restored in
// cleanup.
class HandbookTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void locate_data();
    void locate();
    void f1OpensInstalledHandbook_data();
    void f1OpensInstalledHandbook();

private:
    // Lays out a data folder and a search path as an installation would.
    void install(const QString &dataDir, const QStringList &handbookFiles, bool helpCentre);

    QTemporaryDir m_dir;
    QByteArray m_path;
    QByteArray m_dataDirs;
    QByteArray m_dataHome;
};

void HandbookTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("quillmap");
    KAboutData about(QStringLiteral("quillmap"), QStringLiteral("Quillmap"), QStringLiteral("test"));
    KAboutData::setApplicationData(about);
    addGraphViewerPluginPaths();
    QVERIFY(m_dir.isValid());
    // Saved once, so that cleanup can put back each variable after every test.
    m_path = qgetenv("PATH");
    m_dataDirs = qgetenv("XDG_DATA_DIRS");
    m_dataHome = qgetenv("XDG_DATA_HOME");
}

void HandbookTest::init()
{
    // The folder is emptied each time, so files and the program from the previous row are gone.
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/bin")));
    QVERIFY(QDir().mkpath(m_dir.path() + QStringLiteral("/home")));
    // XDG_DATA_HOME points at an empty home, so a handbook installed for the user running the
    // tests is not found. PATH holds only the empty bin folder, so no real khelpcenter is found.
    // XDG_DATA_DIRS points at a folder that does not exist until install sets the variable again.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/home")));
    qputenv("PATH", QFile::encodeName(m_dir.path() + QStringLiteral("/bin")));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir.path() + QStringLiteral("/none")));
}

void HandbookTest::cleanup()
{
    qputenv("PATH", m_path);
    qputenv("XDG_DATA_DIRS", m_dataDirs);
    qputenv("XDG_DATA_HOME", m_dataHome);
}

void HandbookTest::install(const QString &dataDir, const QStringList &handbookFiles, bool helpCentre)
{
    // With dataDir "share" the folder is <temp>/share/doc/HTML/en/quillmap/.
    const QString folder = m_dir.path() + QLatin1Char('/') + dataDir + QStringLiteral("/doc/HTML/en/quillmap/");
    QVERIFY(QDir().mkpath(folder));
    for (const QString &name : handbookFiles) {
        QFile file(folder + name);
        // The files are created empty: the rows only vary which names exist.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (helpCentre) {
        // khelpcenter is a script holding only a shebang line. It is made executable for the
        // owner, so a PATH search can find it.
        QFile program(m_dir.path() + QStringLiteral("/bin/khelpcenter"));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    }
    // A first data folder without the handbook, as /usr/local/share usually is.
    qputenv("XDG_DATA_DIRS", QFile::encodeName(m_dir.path() + QStringLiteral("/local:") + m_dir.path() + QLatin1Char('/') + dataDir));
}

void HandbookTest::locate_data()
{
    QTest::addColumn<QStringList>("handbookFiles");
    QTest::addColumn<bool>("helpCentre");
    QTest::addColumn<Handbook::Viewer>("viewer");
    QTest::addColumn<QString>("url");

    const QString html = QStringLiteral("index.html");
    const QString cache = QStringLiteral("index.cache.bz2");
    // %1 stands for the temporary folder; the test replaces it before comparing.
    const QString page = QStringLiteral("file://%1/share/doc/HTML/en/quillmap/index.html");
    const QString help = QStringLiteral("help:/quillmap/index.html");
    const QString builtIn = QStringLiteral("qrc:/quillmap/help/index.html");
    // From the rows: the help centre is chosen only when the cache file is installed and
    // khelpcenter is found. Otherwise the browser gets index.html when that file is installed, and
    // the built-in resource is used in all other cases. For example, a cache alone with no help
    // centre ends up at qrc:/quillmap/help/index.html.
    QTest::newRow("installed, no help centre") << QStringList {cache, html} << false << Handbook::Viewer::Browser << page;
    QTest::newRow("installed, with a help centre") << QStringList {cache, html} << true << Handbook::Viewer::HelpCentre << help;
    QTest::newRow("only the cache, with a help centre") << QStringList {cache} << true << Handbook::Viewer::HelpCentre << help;
    QTest::newRow("only the pages, with a help centre") << QStringList {html} << true << Handbook::Viewer::Browser << page;
    QTest::newRow("only the cache, no help centre") << QStringList {cache} << false << Handbook::Viewer::BuiltIn << builtIn;
    QTest::newRow("not installed, with a help centre") << QStringList {} << true << Handbook::Viewer::BuiltIn << builtIn;
    QTest::newRow("not installed") << QStringList {} << false << Handbook::Viewer::BuiltIn << builtIn;
}

void HandbookTest::locate()
{
    QFETCH(QStringList, handbookFiles);
    QFETCH(bool, helpCentre);
    QFETCH(Handbook::Viewer, viewer);
    QFETCH(QString, url);

    install(QStringLiteral("share"), handbookFiles, helpCentre);
    const Handbook::Target target = Handbook::locate();
    QCOMPARE(target.viewer, viewer);
    QCOMPARE(target.url.toString(), QString(url).replace(QStringLiteral("%1"), m_dir.path()));
}

void HandbookTest::f1OpensInstalledHandbook_data()
{
    QTest::addColumn<bool>("helpCentre");
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("url");

    QTest::newRow("browser") << false << QStringLiteral("file") << QStringLiteral("file://%1/share/doc/HTML/en/quillmap/index.html");
    QTest::newRow("help centre") << true << QStringLiteral("help") << QStringLiteral("help:/quillmap/index.html");
}

void HandbookTest::f1OpensInstalledHandbook()
{
    QFETCH(bool, helpCentre);
    QFETCH(QString, scheme);
    QFETCH(QString, url);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // The handbook is installed only after the window has been built, so the lookup the test
    // checks is the one F1 makes.
    install(QStringLiteral("share"), {QStringLiteral("index.cache.bz2"), QStringLiteral("index.html")}, helpCentre);
    UrlCatcher catcher;
    // The handler catches the URLs of this scheme alone that are passed to
    // QDesktopServices::openUrl. It is removed straight after the key press, so later code opens
    // nothing through the catcher.
    QDesktopServices::setUrlHandler(scheme, &catcher, "open");

    QTest::keyClick(&window, Qt::Key_F1);
    QDesktopServices::unsetUrlHandler(scheme);
    QCOMPARE(catcher.urls, QList<QUrl> {QUrl(QString(url).replace(QStringLiteral("%1"), m_dir.path()))});
    // Because an installed handbook was found, the built-in dialog was not created.
    QVERIFY(!window.findChild<HelpDialog *>());
}

QTEST_MAIN(HandbookTest)

#include "handbooktest.moc"
