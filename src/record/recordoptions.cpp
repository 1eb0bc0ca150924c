/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "recordoptions.h"

#include <KLocalizedString>

#include <QDir>
#include <QRegularExpression>

#include <type_traits>

namespace Massif {

namespace {

// With 'g' and 10 significant digits, 1.0 gives "1" and 2.50 gives "2.5"; values needing more
// digits are rounded to 10.
QString number(double value)
{
    // The shortest text that reads back as the value, with a dot whatever the locale.
    return QString::number(value, 'g', 10);
}

QString timeUnitName(RecordTimeUnit unit)
{
    switch (unit) {
    case RecordTimeUnit::Milliseconds:
        return QStringLiteral("ms");
    case RecordTimeUnit::Bytes:
        return QStringLiteral("B");
    case RecordTimeUnit::Instructions:
        break;
    }
    // Instructions breaks out of the switch to reach this return, which also covers a value
    // outside the enum.
    return QStringLiteral("i");
}

} // namespace

// Each field is compared with a default-constructed RecordOptions, so only changed options are
// emitted. Example: depth 40 and threshold 0.5 add "--depth=40" and "--threshold=0.5" after
// "--tool=massif --vgdb=yes". Measure needs no such check, since Heap adds nothing.
QStringList RecordOptions::toArguments() const
{
    const RecordOptions defaults;
    // These two are always set here, which is why parseRecordCommandLine drops --tool and --vgdb
    // instead of keeping them as extra options.
    QStringList args {QStringLiteral("--tool=massif"), QStringLiteral("--vgdb=yes")};
    if (measure == RecordMeasure::HeapAndStacks) {
        args << QStringLiteral("--stacks=yes");
    } else if (measure == RecordMeasure::Pages) {
        args << QStringLiteral("--pages-as-heap=yes");
    }
    if (detailedFrequency != defaults.detailedFrequency) {
        args << QStringLiteral("--detailed-freq=%1").arg(detailedFrequency);
    }
    if (maxSnapshots != defaults.maxSnapshots) {
        args << QStringLiteral("--max-snapshots=%1").arg(maxSnapshots);
    }
    if (depth != defaults.depth) {
        args << QStringLiteral("--depth=%1").arg(depth);
    }
    if (threshold != defaults.threshold) {
        args << QStringLiteral("--threshold=%1").arg(number(threshold));
    }
    if (peakInaccuracy != defaults.peakInaccuracy) {
        args << QStringLiteral("--peak-inaccuracy=%1").arg(number(peakInaccuracy));
    }
    if (timeUnit != defaults.timeUnit) {
        args << QStringLiteral("--time-unit=%1").arg(timeUnitName(timeUnit));
    }
    // Each function gets its own option, in list order.
    for (const QString &function : allocFunctions) {
        args << QStringLiteral("--alloc-fn=%1").arg(function);
    }
    for (const QString &function : ignoreFunctions) {
        args << QStringLiteral("--ignore-fn=%1").arg(function);
    }
    if (!outputFile.isEmpty()) {
        args << QStringLiteral("--massif-out-file=%1").arg(outputFile);
    }
    // Extra options come after massif's own and before the program, since every word after the
    // program name belongs to it.
    args << extraValgrindOptions;
    args << program << arguments;
    return args;
}

// Each word passes through shellQuote, so a plain run reads e.g. "valgrind --tool=massif
// --vgdb=yes ./app", and an argument with a space comes out quoted.
QString RecordOptions::commandLine() const
{
    QStringList words;
    if (!workingDirectory.isEmpty()) {
        words << QStringLiteral("cd") << shellQuote(workingDirectory) << QStringLiteral("&&");
    }
    for (const QString &variable : environment) {
        // Example: "PATH=/a b" becomes PATH='/a b'; an entry with no '=', or one starting with
        // '=', is quoted whole.
        const qsizetype equals = variable.indexOf(QLatin1Char('='));
        // The name stays bare: a quoted name is no longer an assignment.
        words << (equals > 0 ? variable.left(equals + 1) + shellQuote(variable.mid(equals + 1)) : shellQuote(variable));
    }
    words << QStringLiteral("valgrind");
    const QStringList args = toArguments();
    for (const QString &arg : args) {
        words << shellQuote(arg);
    }
    return words.join(QLatin1Char(' '));
}

QString RecordOptions::outputPath(qint64 pid) const
{
    // Relative names resolve against the working directory, or against the process's current
    // folder when none is set.
    const QDir folder(workingDirectory.isEmpty() ? QDir::currentPath() : workingDirectory);
    if (outputFile.isEmpty()) {
        // With pid 4242 and no outputFile this gives FOLDER/massif.out.4242.
        return folder.absoluteFilePath(QStringLiteral("massif.out.%1").arg(pid));
    }
    // Massif expands %p itself.
    QString path = outputFile;
    // Every "%p" is replaced, e.g. "out.%p.txt" with pid 7 becomes "out.7.txt"; absoluteFilePath
    // leaves an absolute outputFile as it is.
    path.replace(QLatin1String("%p"), QString::number(pid));
    return folder.absoluteFilePath(path);
}

RecordCommandLine parseRecordCommandLine(const QStringList &arguments)
{
    RecordCommandLine result;
    // Only the first --record counts; the words before it stay in remaining, and every word after
    // it is consumed here.
    const qsizetype record = arguments.indexOf(QLatin1String("--record"));
    if (record < 0) {
        result.remaining = arguments;
        return result;
    }
    result.requested = true;
    result.remaining = arguments.mid(0, record);
    RecordOptions &options = result.options;
    const auto number = [&result](const QString &option, const QString &value, auto *field) {
        bool ok = false;
        using Field = std::remove_pointer_t<decltype(field)>;
        const Field read = std::is_same_v<Field, int> ? Field(value.toInt(&ok)) : Field(value.toDouble(&ok));
        if (ok) {
            *field = read;
        } else {
            result.error = i18nc("@info:shell", "%1 takes a number, not “%2”.", option, value);
        }
    };
    qsizetype i = record + 1;
    for (; i < arguments.size(); ++i) {
        const QString &word = arguments.at(i);
        // "--" ends the options and the next word is the program; without it, the first word not
        // starting with '-' is the program.
        if (word == QLatin1String("--")) {
            ++i;
            break;
        }
        if (!word.startsWith(QLatin1Char('-'))) {
            break;
        }
        // Example: "--depth=40" splits into name "--depth" and value "40"; a word with no '=' has
        // an empty value, so "--depth" alone fails as a number.
        const qsizetype equals = word.indexOf(QLatin1Char('='));
        const QString name = equals < 0 ? word : word.left(equals);
        const QString value = equals < 0 ? QString() : word.mid(equals + 1);
        // --stacks and --pages-as-heap match only with "yes"; other values such as --stacks=no,
        // like unknown --time-unit values, fall through to the extra options untouched.
        if (name == QLatin1String("--stacks") && value == QLatin1String("yes")) {
            options.measure = RecordMeasure::HeapAndStacks;
        } else if (name == QLatin1String("--pages-as-heap") && value == QLatin1String("yes")) {
            options.measure = RecordMeasure::Pages;
        } else if (name == QLatin1String("--detailed-freq")) {
            number(name, value, &options.detailedFrequency);
        } else if (name == QLatin1String("--max-snapshots")) {
            number(name, value, &options.maxSnapshots);
        } else if (name == QLatin1String("--depth")) {
            number(name, value, &options.depth);
        } else if (name == QLatin1String("--threshold")) {
            number(name, value, &options.threshold);
        } else if (name == QLatin1String("--peak-inaccuracy")) {
            number(name, value, &options.peakInaccuracy);
        } else if (name == QLatin1String("--time-unit") && value == QLatin1String("ms")) {
            options.timeUnit = RecordTimeUnit::Milliseconds;
        } else if (name == QLatin1String("--time-unit") && value == QLatin1String("B")) {
            options.timeUnit = RecordTimeUnit::Bytes;
        } else if (name == QLatin1String("--time-unit") && value == QLatin1String("i")) {
            options.timeUnit = RecordTimeUnit::Instructions;
        } else if (name == QLatin1String("--alloc-fn")) {
            options.allocFunctions << value;
        } else if (name == QLatin1String("--ignore-fn")) {
            options.ignoreFunctions << value;
        } else if (name == QLatin1String("--massif-out-file")) {
            options.outputFile = value;
        } else if (name != QLatin1String("--tool") && name != QLatin1String("--vgdb")) {
            // Valgrind judges the rest itself, and says so when it refuses.
            options.extraValgrindOptions << word;
        }
    }
    // Running out of words means no program was named, e.g. "--record --depth=5" or a trailing
    // "--"; an earlier number error is kept in place of this message.
    if (i >= arguments.size()) {
        if (result.error.isEmpty()) {
            result.error = i18nc("@info:shell", "--record needs the program to record: --record [OPTION...] -- PROGRAM [ARGUMENT...]");
        }
        return result;
    }
    // Every word after the program is its argument, even one starting with '-'.
    options.program = arguments.at(i);
    options.arguments = arguments.mid(i + 1);
    return result;
}

QString shellQuote(const QString &argument)
{
    // Words made only of these characters need no quotes; anything else, the empty string
    // included, fails the match and is quoted.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
    if (plain.match(argument).hasMatch()) {
        return argument;
    }
    QString quoted = argument;
    // Inside single quotes only the quote itself is special, so each ' becomes '\'' (close,
    // escaped quote, reopen); it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

SplitArguments splitArguments(const QString &text)
{
    SplitArguments result;
    QString word;
    // inWord is tracked apart from word, so an empty quoted pair such as '' still yields an empty
    // argument.
    bool inWord = false;
    enum { Bare, Single, Double } state = Bare;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        switch (state) {
        case Bare:
            if (c.isSpace()) {
                if (inWord) {
                    result.arguments << word;
                    word.clear();
                    inWord = false;
                }
            } else if (c == QLatin1Char('\'')) {
                state = Single;
                inWord = true;
            } else if (c == QLatin1Char('"')) {
                state = Double;
                inWord = true;
            } else if (c == QLatin1Char('\\')) {
                // A trailing backslash has no character to keep, so it is reported instead of
                // being dropped.
                if (i + 1 == text.size()) {
                    result.error = i18nc("@info", "The text ends with a backslash.");
                    return result;
                }
                // A backslash before a line break joins the lines, as in a shell.
                if (text.at(i + 1) != QLatin1Char('\n')) {
                    word += text.at(i + 1);
                    inWord = true;
                }
                ++i;
            } else {
                word += c;
                inWord = true;
            }
            break;
        case Single:
            if (c == QLatin1Char('\'')) {
                state = Bare;
            } else {
                word += c;
            }
            break;
        case Double:
            if (c == QLatin1Char('"')) {
                state = Bare;
            } else if (c == QLatin1Char('\\') && i + 1 < text.size() && QStringLiteral("$`\"\\\n").contains(text.at(i + 1))) {
                if (text.at(i + 1) != QLatin1Char('\n')) {
                    word += text.at(i + 1);
                }
                ++i;
            } else {
                word += c;
            }
            break;
        }
    }
    // Unclosed quotes are errors; the words gathered so far come back with the error, but
    // isValid() is false.
    if (state == Single) {
        result.error = i18nc("@info", "A single quote (') is not closed.");
        return result;
    }
    if (state == Double) {
        result.error = i18nc("@info", "A double quote (\") is not closed.");
        return result;
    }
    if (inWord) {
        result.arguments << word;
    }
    return result;
}

} // namespace Massif
