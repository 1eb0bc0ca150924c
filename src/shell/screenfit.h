/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef SCREENFIT_H
#define SCREENFIT_H

class QWidget;

/// Shrinks and moves @p window into its screen's available area where it reaches beyond it.
void keepOnScreen(QWidget *window);

#endif
