/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "recordsettings.h"

#include "recordingsettings.h"

namespace Massif {

// Builds the options from scratch on each call, reading every field from the RecordingSettings
// singleton. The two list fields are kept as single strings and split back into words here.
RecordOptions loadRecordOptions()
{
    const RecordingSettings *settings = RecordingSettings::self();
    RecordOptions options;
    options.program = settings->recordProgram();
    // Kept as the text the user typed; it split once, so it splits again.
    options.arguments = splitArguments(settings->recordArguments()).arguments;
    options.workingDirectory = settings->recordWorkingFolder();
    options.environment = settings->recordEnvironment();
    // The measure is kept as a plain int. qBound clamps a stored value outside 0..Pages before the
    // cast, so a hand-edited -3 becomes 0 and 99 becomes Pages.
    options.measure = RecordMeasure(qBound(0, settings->recordMeasure(), int(RecordMeasure::Pages)));
    options.detailedFrequency = settings->recordDetailedFrequency();
    options.maxSnapshots = settings->recordMaxSnapshots();
    options.depth = settings->recordDepth();
    options.threshold = settings->recordThreshold();
    options.peakInaccuracy = settings->recordPeakInaccuracy();
    // The same clamp as for the measure, with Bytes as the upper bound.
    options.timeUnit = RecordTimeUnit(qBound(0, settings->recordTimeUnit(), int(RecordTimeUnit::Bytes)));
    options.allocFunctions = settings->recordAllocFunctions();
    options.ignoreFunctions = settings->recordIgnoreFunctions();
    // Valgrind options take the same path as the program's arguments: they are stored as one
    // quoted string and split on load.
    options.extraValgrindOptions = splitArguments(settings->recordValgrindOptions()).arguments;
    options.outputFile = settings->recordOutputFile();
    return options;
}

void saveRecordOptions(const RecordOptions &options)
{
    // Shell-quotes each word and joins the words with spaces. This makes a word that holds a
    // space, such as "my file", come back as one word when loadRecordOptions splits the string.
    const auto joined = [](const QStringList &words) {
        QStringList quoted;
        for (const QString &word : words) {
            quoted << shellQuote(word);
        }
        return quoted.join(QLatin1Char(' '));
    };
    RecordingSettings *settings = RecordingSettings::self();
    settings->setRecordProgram(options.program);
    settings->setRecordArguments(joined(options.arguments));
    settings->setRecordWorkingFolder(options.workingDirectory);
    settings->setRecordEnvironment(options.environment);
    settings->setRecordMeasure(int(options.measure));
    settings->setRecordDetailedFrequency(options.detailedFrequency);
    settings->setRecordMaxSnapshots(options.maxSnapshots);
    settings->setRecordDepth(options.depth);
    settings->setRecordThreshold(options.threshold);
    settings->setRecordPeakInaccuracy(options.peakInaccuracy);
    settings->setRecordTimeUnit(int(options.timeUnit));
    settings->setRecordAllocFunctions(options.allocFunctions);
    settings->setRecordIgnoreFunctions(options.ignoreFunctions);
    settings->setRecordValgrindOptions(joined(options.extraValgrindOptions));
    settings->setRecordOutputFile(options.outputFile);
    // Moves the program to the front of the recent list. removeAll first drops any earlier entry,
    // so with recent [a, b, c], recording b gives [b, a, c] and no duplicate.
    QStringList recent = settings->recentRecordedPrograms();
    if (!options.program.isEmpty()) {
        recent.removeAll(options.program);
        recent.prepend(options.program);
    }
    // Keeps at most MaxRecentPrograms entries, dropping the oldest. The cut also runs when the
    // program is empty.
    settings->setRecentRecordedPrograms(recent.mid(0, MaxRecentPrograms));
    settings->save();
}

QStringList recentRecordedPrograms()
{
    return RecordingSettings::self()->recentRecordedPrograms();
}

} // namespace Massif
