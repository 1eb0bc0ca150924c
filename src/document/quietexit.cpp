/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "quietexit.h"

#include <KConfigWatcher>
#include <KSharedConfig>

#include <QCoreApplication>

namespace {

// The standard shortcuts keep a watcher of the configuration that is released
// only among the libraries' static data; on its way it enters itself again in
// a per-thread list whose storage the application has cleaned up already, and
// Qt warns "QThreadStorage: Thread … exited after QThreadStorage … destroyed".
// Nothing reads that list any more by then.
void releaseQuietly()
{
    if (const KConfigWatcher::Ptr watcher = KConfigWatcher::create(KSharedConfig::openConfig())) {
        QObject::disconnect(watcher.data(), &QObject::destroyed, nullptr, nullptr);
    }
}

} // namespace

void Massif::releaseShortcutWatcherAtExit()
{
    static bool registered = false;
    if (!registered) {
        registered = true;
        // Run as the application is destroyed, before the static data goes.
        qAddPostRoutine(releaseQuietly);
    }
}
