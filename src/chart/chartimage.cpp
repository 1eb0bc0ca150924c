/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "chartimage.h"

#include "memorychart.h"

#include <KLocalizedString>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace {

// Paper colours for the time of one drawing, then the chart's own again.
class ColoursForSaving
{
public:
    ColoursForSaving(MemoryChart *chart, ChartImageColours colours) : m_chart(chart), m_wasPaper(chart->hasPaperColours())
    {
        m_chart->setPaperColours(colours == ChartImageColours::Paper);
    }
    ~ColoursForSaving()
    {
        m_chart->setPaperColours(m_wasPaper);
    }
    Q_DISABLE_COPY(ColoursForSaving)

private:
    MemoryChart *const m_chart;
    const bool m_wasPaper;
};

} // namespace

bool saveChartImage(MemoryChart *chart, const QString &fileName, const QSize &size, ChartImageColours colours)
{
    const ColoursForSaving saving(chart, colours);
    const QSize logicalSize = size.isEmpty() ? chart->size() : size;
    if (logicalSize.isEmpty()) {
        return false;
    }
    const QRect target(QPoint(0, 0), logicalSize);
    // The chart measures its fonts against the device; ours at the widget's resolution.
    const int dpi = chart->logicalDpiX();
    const QString suffix = QFileInfo(fileName).suffix();

    if (suffix == QLatin1String("svg")) {
        QBuffer svg;
        svg.open(QIODevice::WriteOnly);
        QSvgGenerator generator;
        generator.setOutputDevice(&svg);
        generator.setSize(logicalSize);
        generator.setViewBox(target);
        generator.setResolution(dpi);
        generator.setTitle(i18n("Memory consumption of %1", chart->programName()));
        QPainter painter;
        if (!painter.begin(&generator)) {
            return false;
        }
        painter.fillRect(target, chart->backgroundColour());
        chart->paint(&painter, target);
        if (!painter.end()) {
            return false;
        }
        // The SVG writer copies text as it is, and labels from a profile may
        // hold control characters, which make the XML unreadable: they become
        // U+FFFD. In UTF-8 no other character has bytes below 0x20.
        const QByteArray &bytes = svg.buffer();
        QByteArray readable;
        readable.reserve(bytes.size());
        for (const char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                readable += "\xEF\xBF\xBD";
            } else {
                readable += c;
            }
        }
        // An SVG file that cannot be written is a failure like any other.
        QFile file(fileName);
        return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(readable) == readable.size() && file.flush();
    }

    // Sharp on a high-resolution screen when the size is the widget's own;
    // exactly the pixels asked for otherwise.
    const qreal ratio = size.isEmpty() ? chart->devicePixelRatioF() : 1.0;
    QImage image(logicalSize * ratio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) {
        return false;
    }
    image.setDevicePixelRatio(ratio);
    const int dotsPerMeter = qRound(dpi / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(chart->backgroundColour());
    {
        QPainter painter(&image);
        chart->paint(&painter, target);
    }
    return image.save(fileName, suffix.isEmpty() ? "png" : nullptr);
}
