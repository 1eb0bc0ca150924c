/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_HELPDIALOG_H
#define MASSIF_HELPDIALOG_H

#include <QDialog>

class QTextBrowser;

namespace Massif {

/**
 * The program's built-in help: the views, the chart's mouse interactions and
 * the keyboard shortcuts, read from the program's resources.
 */
class HelpDialog : public QDialog
{
    Q_OBJECT
public:
    explicit HelpDialog(QWidget *parent = nullptr);

    /// Where the help text is, among the program's resources.
    static QUrl source();

private:
    QTextBrowser *m_browser;
};

} // namespace Massif

#endif
