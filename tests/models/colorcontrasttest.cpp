/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "colorcontrast.h"

#include <QTest>

using namespace Massif;

// Data-driven checks of two colour helpers. textColorOn must pick the expected text colour for a
// background, and that pick must itself reach ReadableContrast. readableOn must return a colour
// that reaches ReadableContrast on the given background: unchanged where the row says so,
// otherwise changed in lightness but within 2 degrees of the original hue.
class ColorContrastTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textColorOn_data();
    void textColorOn();
    void readableOn_data();
    void readableOn();
};

void ColorContrastTest::textColorOn_data()
{
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");

    QTest::newRow("white") << QColor(Qt::white) << QColor(Qt::black);
    QTest::newRow("black") << QColor(Qt::black) << QColor(Qt::white);
    // Darker than mid grey by its grey value, yet black reads better on it.
    QTest::newRow("pure red") << QColor(255, 0, 0) << QColor(Qt::black);
    QTest::newRow("breeze blue") << QColor(61, 174, 233) << QColor(Qt::black);
    QTest::newRow("dark blue") << QColor(0, 90, 200) << QColor(Qt::white);
}

void ColorContrastTest::textColorOn()
{
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    // Checking the contrast as well as the exact colour means a change to ReadableContrast that
    // the expected picks no longer meet shows up here.
    QCOMPARE(Massif::textColorOn(background), text);
    QVERIFY(contrastRatio(text, background) >= ReadableContrast);
}

void ColorContrastTest::readableOn_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<bool>("unchanged");

    // Breeze's shades for good and bad news, on its light and dark view backgrounds.
    QTest::newRow("positive on light") << QColor(39, 174, 96) << QColor(255, 255, 255) << false;
    QTest::newRow("negative on light") << QColor(218, 68, 83) << QColor(255, 255, 255) << false;
    // Rows marked true expect readableOn to hand back the very same colour, so the function must
    // leave alone a colour that already reads well.
    QTest::newRow("positive on dark") << QColor(39, 174, 96) << QColor(20, 22, 24) << true;
    QTest::newRow("negative on dark") << QColor(218, 68, 83) << QColor(20, 22, 24) << false;
    QTest::newRow("text on light") << QColor(35, 38, 41) << QColor(255, 255, 255) << true;
    // Extreme pairs: both expect a changed colour that still meets the threshold.
    QTest::newRow("yellow on white") << QColor(255, 255, 0) << QColor(Qt::white) << false;
    QTest::newRow("navy on black") << QColor(0, 0, 128) << QColor(Qt::black) << false;
}

void ColorContrastTest::readableOn()
{
    QFETCH(QColor, color);
    QFETCH(QColor, background);
    QFETCH(bool, unchanged);

    const QColor readable = Massif::readableOn(color, background);
    // On failure, the message names the colour that came back.
    QVERIFY2(contrastRatio(readable, background) >= ReadableContrast, qPrintable(readable.name()));
    if (unchanged) {
        QCOMPARE(readable, color);
        return;
    }
    // Still the same colour, only lighter or darker.
    QVERIFY(readable != color);
    // Every row that reaches this line has a chromatic colour, so hslHue gives a real angle and
    // not the -1 of a grey.
    QVERIFY(std::abs(readable.hslHue() - color.hslHue()) <= 2);
}

QTEST_GUILESS_MAIN(ColorContrastTest)

#include "colorcontrasttest.moc"
