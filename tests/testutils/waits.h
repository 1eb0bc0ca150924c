/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef QUILLMAP_TESTUTILS_WAITS_H
#define QUILLMAP_TESTUTILS_WAITS_H

// Waits on what a test needs to have happened, rather than for a fixed time.

#include <QCoreApplication>
#include <QEvent>
#include <QTest>
#include <QWidget>

/**
 * Destroys the objects whose deleteLater() has been called, and delivers
 * what they queued before going. Several rounds: a deletion may post more.
 */
inline void flushDeferredDeletes()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

/**
 * Waits until @p widget has been laid out for what it shows now (a wrapping
 * text changed, say): its window is at least as large as its contents ask,
 * and the widget has the height that its width asks for. False after
 * @p timeout milliseconds.
 */
[[nodiscard]] inline bool waitUntilLaidOut(const QWidget *widget, int timeout = 5000)
{
    // The layout requests already posted get their turn first.
    QCoreApplication::processEvents();
    return QTest::qWaitFor(
        [widget] {
            const QWidget *window = widget->window();
            const QSize needed = window->minimumSizeHint();
            return window->width() >= needed.width() && window->height() >= needed.height() && widget->height() == widget->heightForWidth(widget->width());
        },
        timeout);
}

#endif
