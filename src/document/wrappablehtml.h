/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef WRAPPABLEHTML_H
#define WRAPPABLEHTML_H

#include <QClipboard>
#include <QString>

#include <limits>

class KMessageWidget;

/// An error's text between two tags is cut after this many characters.
constexpr int MaxErrorTextChars = 1000;

/**
 * @p html with a zero-width space in every run of more than 40 visible
 * characters and each text between tags cut to @p maxTextChars. Tags and
 * character entities are kept whole.
 */
QString wrappableHtml(const QString &html, int maxTextChars = std::numeric_limits<int>::max());

/**
 * Text copied from @p message without the break points wrappableHtml() put
 * in: whoever pastes it gets the text as the file holds it.
 */
void dropBreakPoints(const KMessageWidget *message, QClipboard::Mode mode);

#endif
