/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "recorddialog.h"
#include "recordsettings.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

using namespace Massif;

namespace {

// Values picked to break a naive round trip: a space in the program path, an argument with a
// space, a literal $HOME, an empty argument, a signature with parentheses and a comma, and a %p in
// the output name.
RecordOptions unusualOptions()
{
    RecordOptions options;
    options.program = QStringLiteral("/opt/tool/run me");
    options.arguments = {QStringLiteral("--in"), QStringLiteral("two words"), QStringLiteral("$HOME"), QString()};
    options.workingDirectory = QStringLiteral("/tmp/work");
    options.environment = {QStringLiteral("A=1"), QStringLiteral("B=two words")};
    options.measure = RecordMeasure::Pages;
    options.detailedFrequency = 1;
    options.maxSnapshots = 200;
    options.depth = 12;
    options.threshold = 0.25;
    options.peakInaccuracy = 0.5;
    options.timeUnit = RecordTimeUnit::Bytes;
    options.allocFunctions = {QStringLiteral("pool_alloc(int, char)"), QStringLiteral("xmalloc")};
    options.ignoreFunctions = {QStringLiteral("cache_new")};
    options.extraValgrindOptions = {QStringLiteral("--heap-admin=16"), QStringLiteral("--trace-children=no")};
    options.outputFile = QStringLiteral("/tmp/out.%p");
    return options;
}

/// Types @p text where a user's keys arrive: at the window, with the focus in @p field.
void typeInto(QWidget *window, QWidget *field, const QString &text)
{
    // Clicks at the field's centre, mapped into window coordinates, so focus moves as it would for
    // a user. The key clicks then go to the window and reach the field only through focus.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, field->mapTo(window, field->rect().center()));
    QTRY_VERIFY(field->hasFocus());
    for (const QChar c : text) {
        QTest::keyClick(window->windowHandle(), c.toLatin1());
    }
}

} // namespace

class RecordDialogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fieldsRoundTrip();
    void typedArguments_data();
    void typedArguments();
    void copyCommand();
    void settingsRemembered();
};

void RecordDialogTest::initTestCase()
{
    // Makes QStandardPaths return test locations, so the options saved in settingsRemembered stay
    // out of the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
}

void RecordDialogTest::fieldsRoundTrip()
{
    RecordDialog dialog;
    const RecordOptions options = unusualOptions();
    // The second argument lists the recent programs, and the program combo shows exactly those
    // two.
    dialog.setOptions(options, {QStringLiteral("/bin/a"), QStringLiteral("/bin/b")});
    QCOMPARE(dialog.options(), options);
    QCOMPARE(dialog.commandLine(), options.commandLine());
    QCOMPARE(dialog.findChild<QComboBox *>(QStringLiteral("program"))->count(), 2);

    // Valgrind's defaults, and massif's own file name.
    dialog.setOptions(RecordOptions());
    QCOMPARE(dialog.options(), RecordOptions());
}

void RecordDialogTest::typedArguments_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("canRecord");

    // Single and double quotes group words, while $HOME and * stay literal, with no variable or
    // glob expansion.
    QTest::newRow("quoted") << QStringLiteral("-n 'a b' \"c d\" $HOME *")
                            << QStringList {QStringLiteral("-n"), QStringLiteral("a b"), QStringLiteral("c d"), QStringLiteral("$HOME"), QStringLiteral("*")}
                            << true;
    // An unclosed quote gives no arguments, disables Record and reports a problem that mentions
    // the quote.
    QTest::newRow("open quote") << QStringLiteral("-n 'a b") << QStringList {} << false;
}

void RecordDialogTest::typedArguments()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, arguments);
    QFETCH(bool, canRecord);

    RecordDialog dialog;
    RecordOptions options;
    options.program = QStringLiteral("/bin/true");
    dialog.setOptions(options);
    // The dialog is shown and activated before typing, so the key events have a focused field to
    // reach.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));

    typeInto(&dialog, dialog.findChild<QLineEdit *>(QStringLiteral("arguments")), typed);
    const QPushButton *record = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QCOMPARE(record->isEnabled(), canRecord);
    QCOMPARE(dialog.problem().isEmpty(), canRecord);
    if (canRecord) {
        QCOMPARE(dialog.options().arguments, arguments);
        // The command line quotes again only what needs it: "-n" stays bare, while the space, $
        // and * words are single-quoted.
        QVERIFY2(dialog.commandLine().endsWith(QLatin1String("/bin/true -n 'a b' 'c d' '$HOME' '*'")), qPrintable(dialog.commandLine()));
    } else {
        QVERIFY2(dialog.problem().contains(QLatin1String("quote")), qPrintable(dialog.problem()));
    }
}

void RecordDialogTest::copyCommand()
{
    RecordDialog dialog;
    dialog.setOptions(unusualOptions());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The clipboard is cleared first, so text left over from before cannot pass the check.
    QGuiApplication::clipboard()->clear();
    const auto *copy = dialog.findChild<QPushButton *>(QStringLiteral("copyCommand"));
    QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, copy->mapTo(&dialog, copy->rect().center()));
    // QTRY because the clipboard may change only after the event loop runs.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), unusualOptions().commandLine());
}

void RecordDialogTest::settingsRemembered()
{
    const RecordOptions options = unusualOptions();
    saveRecordOptions(options);
    QCOMPARE(loadRecordOptions(), options);

    // The last program first, each once, at most MaxRecentPrograms.
    RecordOptions other;
    // MaxRecentPrograms + 2 distinct programs overflow the list; saving options last then moves
    // its program, already saved once above, to the front.
    for (int i = 0; i < MaxRecentPrograms + 2; ++i) {
        other.program = QStringLiteral("/bin/p%1").arg(i);
        saveRecordOptions(other);
    }
    saveRecordOptions(options);
    const QStringList recent = recentRecordedPrograms();
    QCOMPARE(recent.size(), MaxRecentPrograms);
    QCOMPARE(recent.first(), options.program);
    // Right after the front comes the newest of the loop, /bin/p(MaxRecentPrograms + 1); the two
    // oldest have been dropped.
    QCOMPARE(recent.at(1), QStringLiteral("/bin/p%1").arg(MaxRecentPrograms + 1));
    // Saving the same program twice keeps one entry.
    QCOMPARE(recent.count(options.program), 1);
}

// QTEST_MAIN rather than the GUI-less form, because widgets and the clipboard need a full
// application.
QTEST_MAIN(RecordDialogTest)

#include "recorddialogtest.moc"
