/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_RECORDOPTIONS_H
#define MASSIF_RECORDOPTIONS_H

#include <QString>
#include <QStringList>

namespace Massif {

/// What massif counts.
enum class RecordMeasure {
    Heap,
    HeapAndStacks,
    /// Every page mapped, with --pages-as-heap=yes.
    Pages,
};

/// The unit of massif's time axis (--time-unit).
enum class RecordTimeUnit {
    Instructions,
    Milliseconds,
    Bytes,
};

/**
 * Everything a recording runs with: the program and its surroundings, and
 * massif's options. The defaults are valgrind's own, and options left at their
 * defaults stay off the command line, so that it reads as a user would type it.
 */
struct RecordOptions
{
    QString program;
    QStringList arguments;
    /// Empty: the current folder.
    QString workingDirectory;
    /// NAME=VALUE entries added to the environment the program inherits.
    QStringList environment;

    RecordMeasure measure = RecordMeasure::Heap;
    int detailedFrequency = 10;
    int maxSnapshots = 100;
    int depth = 30;
    double threshold = 1.0;
    double peakInaccuracy = 1.0;
    RecordTimeUnit timeUnit = RecordTimeUnit::Instructions;
    QStringList allocFunctions;
    QStringList ignoreFunctions;
    /// Further valgrind options, already split.
    QStringList extraValgrindOptions;

    /// Empty: massif's default, massif.out.PID in the working folder.
    QString outputFile;

    /// The arguments of valgrind, the program and its arguments last.
    QStringList toArguments() const;

    /// The whole command as a POSIX shell would take it: a change of folder
    /// when one is set, the environment, then valgrind and its arguments.
    QString commandLine() const;

    /// The output file massif writes for a run of process @p pid, absolute.
    QString outputPath(qint64 pid) const;

    bool operator==(const RecordOptions &other) const = default;
};

/// The result of splitArguments: the words, or why the text cannot be split.
struct SplitArguments
{
    QStringList arguments;
    QString error;

    bool isValid() const
    {
        return error.isEmpty();
    }
};

/**
 * Splits @p text into words as a POSIX shell does, without expanding anything:
 * blanks separate words; single quotes keep everything up to the next one;
 * double quotes keep everything but a backslash before $, `, " or \; a
 * backslash outside quotes keeps the next character. $, *, ~ and the like
 * stay as they are, since no shell runs the command.
 */
SplitArguments splitArguments(const QString &text);

/// What the program's command line asks to record.
struct RecordCommandLine
{
    /// Whether --record was given.
    bool requested = false;
    RecordOptions options;
    /// The command line without --record and what belongs to it.
    QStringList remaining;
    QString error;
};

/**
 * Takes `--record [VALGRIND-OPTION...] [--] PROGRAM [ARGUMENT...]` out of
 * @p arguments (the program's own name first). Massif's options fill their
 * fields; other valgrind options are kept as they are. The program is
 * recorded in the current folder.
 */
RecordCommandLine parseRecordCommandLine(const QStringList &arguments);

/// @p argument quoted for a POSIX shell when it needs to be.
QString shellQuote(const QString &argument);

} // namespace Massif

#endif
