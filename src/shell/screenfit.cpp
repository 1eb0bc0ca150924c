/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "screenfit.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

void keepOnScreen(QWidget *window)
{
    // A size saved on a larger screen, or grown by a page that could not
    // shrink, would put the docks out of reach.
    const QScreen *current = window->screen();
    if (!current) {
        return;
    }
    const QRect available = current->availableGeometry();
    const QSize bounded = window->size().boundedTo(available.size());
    if (bounded != window->size()) {
        window->resize(bounded);
    }
    if (!available.contains(window->geometry())) {
        QRect placed = window->geometry();
        placed.moveRight(std::min(placed.right(), available.right()));
        placed.moveBottom(std::min(placed.bottom(), available.bottom()));
        placed.moveLeft(std::max(placed.left(), available.left()));
        placed.moveTop(std::max(placed.top(), available.top()));
        window->move(placed.topLeft());
    }
}
