/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef QUIETEXIT_H
#define QUIETEXIT_H

namespace Massif {

/**
 * Has the configuration watcher of the standard shortcuts released quietly
 * when the application ends. Called by whatever makes standard actions (the
 * tabs, the main window); once is enough.
 */
void releaseShortcutWatcherAtExit();

} // namespace Massif

#endif
