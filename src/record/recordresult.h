/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_RECORDRESULT_H
#define MASSIF_RECORDRESULT_H

#include <QMetaType>
#include <QString>

namespace Massif {

/// How a recording went wrong, each with a message of its own.
enum class RecordError {
    None,
    ValgrindMissing,
    WorkingFolderMissing,
    ProgramMissing,
    ProgramNotExecutable,
    /// Valgrind ended without running the program; its own text says why.
    ValgrindRefused,
    /// The run went on, but without live updates.
    VgdbMissing,
    PtraceRefused,
    /// The program ended, and massif wrote no file.
    NoOutputFile,
};

/// How a recorded run ended.
struct RecordResult
{
    enum class Ending {
        /// Exited by itself with status 0.
        Exited,
        /// Exited by itself with another status.
        Failed,
        /// Killed by a signal it did not ask for.
        Signalled,
        /// Stopped by the user.
        Stopped,
    };

    Ending ending = Ending::Exited;
    /// The exit status, or the signal for Signalled.
    int status = 0;
    qint64 milliseconds = 0;
    /// The file massif wrote.
    QString file;

    /// A run shorter than this "ended at once".
    static constexpr qint64 AtOnceMilliseconds = 1000;

    bool endedAtOnce() const
    {
        return ending != Ending::Stopped && milliseconds < AtOnceMilliseconds;
    }

    /// One sentence on how the run ended, for the user.
    QString describe() const;
};

} // namespace Massif

Q_DECLARE_METATYPE(Massif::RecordResult)

#endif
