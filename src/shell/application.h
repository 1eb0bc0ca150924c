/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_APPLICATION_H
#define MASSIF_APPLICATION_H

namespace Massif {

/**
 * The quillmap program from its command line to its end: the application,
 * its command line, the main window (or the windows of a restored session)
 * and the event loop. Returns the program's exit status.
 */
int runApplication(int argc, char **argv);

} // namespace Massif

#endif
