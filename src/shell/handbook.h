/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_HANDBOOK_H
#define MASSIF_HANDBOOK_H

#include <QUrl>

class KXmlGuiWindow;
class QWidget;

namespace Massif {

/**
 * Where Help > Quillmap Handbook (F1) leads: the installed handbook in the
 * help centre, its installed HTML pages in the default browser where no help
 * centre is installed, and the built-in help where no handbook is installed
 * (a program run from its build tree).
 */
class Handbook
{
public:
    enum class Viewer {
        HelpCentre,
        Browser,
        BuiltIn,
    };

    struct Target
    {
        Viewer viewer = Viewer::BuiltIn;
        QUrl url;
    };

    /// Looked up in the data folders of XDG_DATA_DIRS (and beside the
    /// program, for an installation in a prefix of its own) at each call.
    static Target locate();

    /// Makes the window's standard handbook action open the target.
    static void connectAction(KXmlGuiWindow *window);

    static void open(QWidget *window);
};

} // namespace Massif

#endif
