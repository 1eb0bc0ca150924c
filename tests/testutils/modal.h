/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef QUILLMAP_TESTUTILS_MODAL_H
#define QUILLMAP_TESTUTILS_MODAL_H

// Dialogs and menus run their own event loop: a test answers them from inside it.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

/**
 * Runs @p handler on the next popup menu or modal dialog that shows (a popup
 * first, as it stands above a dialog), from inside its event loop, until the
 * handler returns true. The watch ends with @p context at the latest.
 */
inline void handleNextWindowUntil(QObject *context, const std::function<bool(QWidget *)> &handler)
{
    auto *timer = new QTimer(context);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, handler] {
        QWidget *widget = QApplication::activePopupWidget();
        if (!widget) {
            widget = QApplication::activeModalWidget();
        }
        if (widget && widget->isVisible() && handler(widget)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

/// Runs @p handler once, on the next popup menu or modal dialog that shows.
inline void handleNextModal(const std::function<void(QWidget *)> &handler, QObject *context = qApp)
{
    handleNextWindowUntil(context, [handler](QWidget *widget) {
        handler(widget);
        return true;
    });
}

#endif
