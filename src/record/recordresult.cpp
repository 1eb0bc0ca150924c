/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "recordresult.h"

#include <KLocalizedString>

#include <csignal>
#include <cstring>

namespace Massif {

// The sentence depends on ending and endedAtOnce(); seconds keep one decimal, so 12345 ms reads
// "12.3 s". Stopped never counts as at once.
QString RecordResult::describe() const
{
    const QString seconds = QString::number(milliseconds / 1000.0, 'f', 1);
    switch (ending) {
    case Ending::Stopped:
        return i18nc("@info", "The recording was stopped after %1 s.", seconds);
    case Ending::Signalled: {
        // For Signalled, status holds the signal number, and strsignal's text, read in the local
        // encoding, is shown beside it.
        const QString name = QString::fromLocal8Bit(strsignal(status));
        return endedAtOnce() ? i18nc("@info", "The program was ended at once by signal %1 (%2).", status, name)
                             : i18nc("@info", "The program was ended by signal %1 (%2) after %3 s.", status, name, seconds);
    }
    case Ending::Failed:
        return endedAtOnce() ? i18nc("@info", "The program ended at once, with status %1.", status)
                             : i18nc("@info", "The program ended with status %1 after %2 s.", status, seconds);
    // Exited leaves the switch for the final return, which also covers a value outside the enum.
    case Ending::Exited:
        break;
    }
    return endedAtOnce() ? i18nc("@info", "The program ended at once, with status 0.") : i18nc("@info", "The program ended after %1 s.", seconds);
}

} // namespace Massif
