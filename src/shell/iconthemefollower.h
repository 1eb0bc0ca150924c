/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef ICONTHEMEFOLLOWER_H
#define ICONTHEMEFOLLOWER_H

#include <QObject>

/**
 * Keeps the Breeze icons readable on the colour scheme: Breeze Dark's icons
 * on a dark scheme, Breeze's on a light one, also when the scheme changes
 * while the program runs. Outside Plasma the icons that QIcon::fromTheme
 * gives are not recoloured from the palette, and Breeze's dark glyphs vanish
 * on a dark toolbar. Another icon theme that the user chose is left alone.
 */
class IconThemeFollower : public QObject
{
    Q_OBJECT
public:
    /// Chooses the icon theme for the application's palette now and at each change; the first call makes the one follower.
    static void follow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit IconThemeFollower(QObject *parent);
    void choose() const;

    /// The theme for light schemes, as the program started with it; empty when it is not Breeze.
    QString m_lightTheme;
};

#endif
