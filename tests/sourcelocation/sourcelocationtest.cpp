/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "sourcelocation.h"
#include "modal.h"
#include "sourcefolderspage.h"
#include "sourcelocationopener.h"
#include "sourcesettings.h"

#include <KConfigDialog>
#include <KConfigGroup>
#include <KEditListWidget>
#include <KLocalizedString>
#include <KSharedConfig>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

#include <functional>

using Massif::SourceLocation;

namespace {

// Creates an empty file at path along with any missing parent folders. A failing QVERIFY here
// returns only from this helper, but Qt Test still records the failure for the running test.
void touch(const QString &path)
{
    // The parent folders are made first, because opening a file for writing does not create
    // folders such as src2/deep/x.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Opening with WriteOnly creates the file with no content; the QFile closes it when it goes
    // out of scope.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Renders HTML the way a label or browser would, so checks compare the visible text: tags are
// dropped and entities such as &lt; and &amp; become the characters they encode.
QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace

// Covers turning massif call-site labels into a file and line, finding that file on disk, building
// an editor's argument list, the not-found message, the opener's dialog and the settings page that
// stores the folders and editor command.
class SourceLocationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves the standard locations into a test area, so the settings that later
        // tests write do not reach the user's own configuration.
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain(QByteArrayLiteral("quillmap"));
        QVERIFY(m_dir.isValid());
        const QString root = m_dir.path();
        // The tree used by resolve and the opener. doc holds the profile plus b.c, and src1 and
        // src2 are the source folders. c.c exists in both source folders to test search order, and
        // f.c exists under aa and zz/sub to test matching a relative path.
        touch(root + QStringLiteral("/abs/a.c"));
        touch(root + QStringLiteral("/doc/massif.out.1"));
        touch(root + QStringLiteral("/doc/b.c"));
        touch(root + QStringLiteral("/src1/b.c"));
        touch(root + QStringLiteral("/src1/c.c"));
        touch(root + QStringLiteral("/src2/c.c"));
        touch(root + QStringLiteral("/src2/deep/x/d.c"));
        touch(root + QStringLiteral("/src2/aa/f.c"));
        touch(root + QStringLiteral("/src2/zz/sub/f.c"));
    }

    void fromLabel_data()
    {
        // An empty expected file means the label must not parse. Only a trailing "(file:line)"
        // with a non-empty file and a line above zero gives a location, so the "in <object>",
        // summary, line-zero and empty-file rows all fail to parse.
        QTest::addColumn<QByteArray>("label");
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("line");
        QTest::newRow("plain") << QByteArray("0x1091C4: my_pool_alloc (custom_alloc.c:17)") << QStringLiteral("custom_alloc.c") << 17;
        QTest::newRow("path with spaces") << QByteArray("0x1: f (src/my dir/a b.c:7)") << QStringLiteral("src/my dir/a b.c") << 7;
        QTest::newRow("absolute") << QByteArray("0x1: g(int) (/home/u/p/x.cpp:120)") << QStringLiteral("/home/u/p/x.cpp") << 120;
        QTest::newRow("template function") << QByteArray("0x2: std::vector<int>::push_back(int const&) (stl_vector.h:1283)") << QStringLiteral("stl_vector.h")
                                           << 1283;
        QTest::newRow("object file, no line") << QByteArray("0x3: ??? (in /usr/lib/x86_64-linux-gnu/libc.so.6)") << QString() << 0;
        QTest::newRow("summary") << QByteArray("in 5 places, all below massif's threshold (1.00%)") << QString() << 0;
        QTest::newRow("no location") << QByteArray("0x1: main") << QString() << 0;
        QTest::newRow("line zero") << QByteArray("0x1: f (a.c:0)") << QString() << 0;
        QTest::newRow("no file") << QByteArray("0x1: f (:12)") << QString() << 0;
    }

    void fromLabel()
    {
        QFETCH(QByteArray, label);
        QFETCH(QString, file);
        QFETCH(int, line);
        const SourceLocation location = SourceLocation::fromLabel(label);
        QCOMPARE(location.isValid(), !file.isEmpty());
        // The opener's canOpen has to agree with parsing, so exactly the labels that yield a
        // location are offered for opening.
        QCOMPARE(Massif::SourceLocationOpener::canOpen(label), !file.isEmpty());
        if (location.isValid()) {
            QCOMPARE(location.file(), file);
            QCOMPARE(location.line(), line);
        }
    }

    void resolve_data()
    {
        // Each row gives the file as the label records it and whether the profile is local; only a
        // local profile's own folder is searched. It also gives the expected path relative to the
        // temporary root (empty means not found) and the folders reported as searched, in order.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("localDocument");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QStringList>("searched");
        const QStringList all {QStringLiteral("doc"), QStringLiteral("src1"), QStringLiteral("src2")};
        // %1 is replaced by the temporary root, so the absolute path exists as recorded and is
        // returned without searching any folder.
        QTest::newRow("absolute and there") << QStringLiteral("%1/abs/a.c") << true << QStringLiteral("abs/a.c") << QStringList();
        QTest::newRow("profile's folder first") << QStringLiteral("b.c") << true << QStringLiteral("doc/b.c") << QStringList {QStringLiteral("doc")};
        // With no local document the doc folder is skipped, so b.c is found in src1 even though
        // doc also has one.
        QTest::newRow("remote profile: source folders") << QStringLiteral("b.c") << false << QStringLiteral("src1/b.c") << QStringList {QStringLiteral("src1")};
        // c.c is in src1 and src2. The search stops at the first folder with a match, so src2 is
        // not reported.
        QTest::newRow("source folders in order") << QStringLiteral("c.c") << true << QStringLiteral("src1/c.c") << all.mid(0, 2);
        // An absolute path that does not exist falls back to looking up its file name in the
        // folders.
        QTest::newRow("absolute from elsewhere, by name") << QStringLiteral("/nonexistent/build/c.c") << true << QStringLiteral("src1/c.c") << all.mid(0, 2);
        QTest::newRow("in a subfolder") << QStringLiteral("x/d.c") << true << QStringLiteral("src2/deep/x/d.c") << all;
        // f.c exists under both aa and zz/sub. Only the copy whose trailing path matches "sub/f.c"
        // is accepted, although aa comes first by name.
        QTest::newRow("whole relative path before the name") << QStringLiteral("sub/f.c") << true << QStringLiteral("src2/zz/sub/f.c") << all;
        QTest::newRow("nowhere") << QStringLiteral("missing.c") << true << QString() << all;
    }

    void resolve()
    {
        QFETCH(QString, file);
        QFETCH(bool, localDocument);
        QFETCH(QString, expected);
        QFETCH(QStringList, searched);
        const QString root = m_dir.path();
        if (file.contains(QLatin1String("%1"))) {
            file = file.arg(root);
        }
        const QStringList sources {root + QStringLiteral("/src1"), root + QStringLiteral("/src2")};
        QStringList looked;
        // The line number plays no part in resolving. The remote rows pass an empty document
        // folder, and looked collects each folder tried.
        const QString found = SourceLocation(file, 3).resolve(localDocument ? root + QStringLiteral("/doc") : QString(), sources, &looked);
        // The expected path goes through QFileInfo so the comparison is made with the same
        // absolute form that resolve returns.
        QCOMPARE(found, expected.isEmpty() ? QString() : QFileInfo(root + QLatin1Char('/') + expected).absoluteFilePath());
        QStringList expectedSearched;
        for (const QString &folder : std::as_const(searched)) {
            expectedSearched << root + QLatin1Char('/') + folder;
        }
        QCOMPARE(looked, expectedSearched);
    }

    void editorArguments_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("arguments");
        const QString spaced = QStringLiteral("/tmp/my sources/a file.c");
        const QString quoted = QStringLiteral("/tmp/it's \"x\".c");
        // Shell syntax inside a path must come through unchanged as part of one argument.
        const QString hostile = QStringLiteral("/tmp/$(touch pwned); `id` | x.c");
        QTest::newRow("kate, spaces") << QStringLiteral("kate --line %l %f") << spaced
                                      << QStringList {QStringLiteral("kate"), QStringLiteral("--line"), QStringLiteral("12"), spaced};
        QTest::newRow("inside a word, quotes") << QStringLiteral("code --goto %f:%l") << quoted
                                               << QStringList {QStringLiteral("code"), QStringLiteral("--goto"), quoted + QStringLiteral(":12")};
        QTest::newRow("shell syntax in the name") << QStringLiteral("emacs +%l %f") << hostile
                                                  << QStringList {QStringLiteral("emacs"), QStringLiteral("+12"), hostile};
        // Single and double quotes group words and are removed, so a program path with a space
        // stays one argument.
        QTest::newRow("quoted program") << QStringLiteral("'/opt/my editor/ed' +%l \"%f\"") << spaced
                                        << QStringList {QStringLiteral("/opt/my editor/ed"), QStringLiteral("+12"), spaced};
        // With no %f in the command, the path is added as the final argument.
        QTest::newRow("no file placeholder") << QStringLiteral("myeditor") << spaced << QStringList {QStringLiteral("myeditor"), spaced};
        // %% gives a literal percent sign, so "%%f" becomes the word "%f" and is not replaced by
        // the path.
        QTest::newRow("escaped percent") << QStringLiteral("ed %%f %f") << spaced << QStringList {QStringLiteral("ed"), QStringLiteral("%f"), spaced};
        // Because no shell runs, the pipe is just another word passed to the editor.
        QTest::newRow("pipe is a word") << QStringLiteral("vim %f | tee") << spaced
                                        << QStringList {QStringLiteral("vim"), spaced, QStringLiteral("|"), QStringLiteral("tee")};
        // A command that cannot be split, such as one with an unclosed quote, gives an empty list.
        // A command with only blanks does too.
        QTest::newRow("unclosed quote") << QStringLiteral("kate 'x %f") << spaced << QStringList();
        QTest::newRow("empty") << QStringLiteral("  ") << spaced << QStringList();
    }

    void editorArguments()
    {
        QFETCH(QString, command);
        QFETCH(QString, path);
        QFETCH(QStringList, arguments);
        QCOMPARE(SourceLocation::editorArguments(command, path, 12), arguments);
    }

    void defaultEditorsName()
    {
        QStringList names;
        for (const auto &choice : SourceLocation::editorChoices()) {
            names << choice.name;
            // Each built-in choice must pass the path as one whole argument, either alone or
            // joined to the line as "/a b.c:4".
            QVERIFY(SourceLocation::editorArguments(choice.command, QStringLiteral("/a b.c"), 4).contains(QStringLiteral("/a b.c")) ||
                    SourceLocation::editorArguments(choice.command, QStringLiteral("/a b.c"), 4).contains(QStringLiteral("/a b.c:4")));
        }
        // The choices must come in this order; the settings page test looks one of them up by its
        // name.
        QCOMPARE(names,
                 QStringList({QStringLiteral("Kate"),
                              QStringLiteral("KDevelop"),
                              QStringLiteral("Qt Creator"),
                              QStringLiteral("Visual Studio Code"),
                              QStringLiteral("Emacs"),
                              QStringLiteral("Vim in Konsole")}));
    }

    void notFoundMessage_data()
    {
        QTest::addColumn<QStringList>("searched");
        QTest::addColumn<QString>("expected");
        // The message is HTML. Rendering it back to text checks that "a<b>.c" and "<odd> & co"
        // were escaped. simplified() turns the expected line breaks into single spaces, and
        // startsWith allows more text after them.
        QTest::newRow("folders") << QStringList {QStringLiteral("/p/doc"), QStringLiteral("/src/<odd> & co")}
                                 << QString::fromUtf8("The source file \u2018a<b>.c\u2019 was not found.\nFolders searched:\n/p/doc\n/src/<odd> & co");
        QTest::newRow("none") << QStringList() << QString::fromUtf8("The source file \u2018a<b>.c\u2019 was not found.\nNo folder was searched");
    }

    void notFoundMessage()
    {
        QFETCH(QStringList, searched);
        QFETCH(QString, expected);
        const QString text = plainText(SourceLocation(QStringLiteral("a<b>.c"), 1).notFoundMessage(searched)).simplified();
        QVERIFY2(text.startsWith(expected.simplified()), qPrintable(text));
    }

    void missingFileOffersSettings()
    {
        // Only src1 is configured, so the box has to list the profile's doc folder and src1 as the
        // folders searched.
        Massif::SourceSettings::setSourceFolders({m_dir.path() + QStringLiteral("/src1")});
        QString message;
        // The callback receives the dialog's widget. It gathers the visible text of every label
        // and then clicks the button that leads to the settings.
        handleNextModal([&message](QWidget *box) {
            for (const QLabel *label : box->findChildren<QLabel *>()) {
                message += plainText(label->text()) + QLatin1Char(' ');
            }
            const auto buttons = box->findChildren<QPushButton *>();
            for (QPushButton *button : buttons) {
                // Ampersands that mark keyboard accelerators are removed before the button text is
                // compared.
                if (button->text().remove(QLatin1Char('&')).startsWith(QLatin1String("Configure Source Folders"))) {
                    button->click();
                    return;
                }
            }
        });
        bool settingsShown = false;
        // gone.c exists in no folder, so the opener shows its not-found box. The last argument
        // runs when the settings are asked for, which sets settingsShown.
        Massif::SourceLocationOpener::open(
            nullptr, "0x1: f (gone.c:3)", QUrl::fromLocalFile(m_dir.path() + QStringLiteral("/doc/massif.out.1")), [&settingsShown]() {
                settingsShown = true;
            });
        QVERIFY(settingsShown);
        QVERIFY2(message.contains(QLatin1String("gone.c")), qPrintable(message));
        QVERIFY2(message.contains(m_dir.path() + QStringLiteral("/doc")), qPrintable(message));
        QVERIFY2(message.contains(m_dir.path() + QStringLiteral("/src1")), qPrintable(message));
    }

    // The editor is started with the file as one argument: a name made to
    // break out of a shell command line starts nothing else.
    void editorStartedWithoutShell()
    {
        const QString doc = m_dir.path() + QStringLiteral("/doc");
        const QString name = QStringLiteral("my \"file\"; touch pwned $(touch pwned2).c");
        // The file has to exist in the profile's folder so that resolve finds it and the editor is
        // started.
        touch(doc + QLatin1Char('/') + name);
        Massif::SourceSettings::setSourceFolders({});
        // With %f inside a word, touch creates a file named after the whole path plus
        // ".opened-at-42". That file can only appear if the name reached touch as a single
        // argument.
        Massif::SourceSettings::setEditorCommand(QStringLiteral("touch %f.opened-at-%l"));
        Massif::SourceLocationOpener::open(nullptr, "0x1: f (" + name.toUtf8() + ":42)", QUrl::fromLocalFile(doc + QStringLiteral("/massif.out.1")), {});
        // The editor runs as a separate process, so the check polls until its file appears.
        QTRY_VERIFY(QFile::exists(doc + QLatin1Char('/') + name + QStringLiteral(".opened-at-42")));
        // The injected commands would have created pwned or pwned2 in the working folder or in
        // doc.
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));
        QVERIFY(!QFile::exists(doc + QStringLiteral("/pwned")));
        QVERIFY(!QFile::exists(QStringLiteral("pwned2")));
        // The command is cleared so later tests do not start touch as their editor.
        Massif::SourceSettings::setEditorCommand(QString());
    }

    void settingsPageBindsItems()
    {
        // KConfigDialog ties each widget named "kcfg_" plus an item name to that item of
        // SourceSettings. That link is what makes the typed values reach the configuration on
        // Apply.
        KConfigDialog dialog(nullptr, QStringLiteral("sourcetest"), Massif::SourceSettings::self());
        dialog.addPage(new Massif::SourceFoldersPage, Massif::SourceSettings::self(), QStringLiteral("Source Folders"));
        auto *folders = dialog.findChild<KEditListWidget *>(QStringLiteral("kcfg_SourceFolders"));
        auto *command = dialog.findChild<QLineEdit *>(QStringLiteral("kcfg_EditorCommand"));
        auto *choice = dialog.findChild<QComboBox *>(QStringLiteral("editorChoice"));
        QVERIFY(folders && command && choice);
        dialog.show();

        folders->setItems({QStringLiteral("/one"), QStringLiteral("/two words")});
        const int vim = choice->findText(QStringLiteral("Vim in Konsole"));
        QVERIFY(vim > 0);
        choice->setCurrentIndex(vim);
        // setCurrentIndex alone does not emit activated, which signals only a user's choice, so
        // the signal is emitted here to make the page fill in the command.
        Q_EMIT choice->activated(vim);
        QCOMPARE(command->text(), QStringLiteral("konsole -e vim +%l %f"));
        // Apply writes both items to the "Source Locations" group, which is read back directly
        // from the shared config.
        dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Apply)->click();

        const KConfigGroup group = KSharedConfig::openConfig()->group(QStringLiteral("Source Locations"));
        QCOMPARE(group.readEntry("sourceFolders", QStringList()), QStringList({QStringLiteral("/one"), QStringLiteral("/two words")}));
        QCOMPARE(group.readEntry("editorCommand", QString()), QStringLiteral("konsole -e vim +%l %f"));

        // A command typed by hand shows as "Other command".
        command->setText(QStringLiteral("gedit +%l %f"));
        // Typing a command that matches no choice moves the combo to its last entry.
        QCOMPARE(choice->currentIndex(), choice->count() - 1);
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(SourceLocationTest)

#include "sourcelocationtest.moc"
