/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "flamegraphsvgwriter.h"

#include "colorcontrast.h"
#include "flamegraphlayout.h"
#include "flamegraphpainter.h"

#include <QSaveFile>
#include <QXmlStreamWriter>

namespace Massif {

namespace {

// Font size written on the root element and used to place each label's baseline.
constexpr int FontSize = 12;
// A generous average advance of a sans-serif face at that size: the
// viewer's font is unknown, so text is cut by count rather than measured.
constexpr double CharWidth = 7.0;
// Frames whose scaled width is under a tenth of a pixel are dropped along with their subtrees.
constexpr double MinimumWidth = 0.1;
// Shares the painter's title line height, so saved and printed graphs leave the same room.
constexpr int TitleHeight = FlameGraphPainter::TitleHeight;

QString number(double value)
{
    // Fixed two decimals, e.g. 12.3456 becomes "12.35"; QString::number does not use the locale,
    // so no decimal comma slips into an attribute.
    return QString::number(value, 'f', 2);
}

// XML 1.0 has no way to write most control characters, even escaped.
QString xmlSafe(QString text)
{
    // Works on its own copy of the text: control characters other than tab, newline and carriage
    // return, and the non-characters U+FFFE and U+FFFF, become the replacement character.
    for (QChar &c : text) {
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r')) {
            c = QChar::ReplacementCharacter;
        } else if (c.unicode() == 0xfffe || c.unicode() == 0xffff) {
            c = QChar::ReplacementCharacter;
        }
    }
    return text;
}

QString elided(const QString &text, double width)
{
    // Characters that fit after 6 pixels of padding: a 100-pixel box holds (100 - 6) / 7 = 13.
    const int room = int((width - 6.0) / CharWidth);
    if (room < 3) {
        return QString();
    }
    if (text.size() <= room) {
        return text;
    }
    // Longer text keeps room - 2 characters plus "..", e.g. 11 characters and ".." for a room of
    // 13.
    return text.left(room - 2) + QLatin1String("..");
}

} // namespace

FlameGraphSvgWriter::FlameGraphSvgWriter(const FlameGraphLayout &layout) : m_layout(layout)
{
}

bool FlameGraphSvgWriter::write(QIODevice *device) const
{
    // The painter serves only for geometry and colours here, so the file matches what the view
    // would show; it never paints.
    FlameGraphPainter geometry(m_layout);
    geometry.setRowHeight(m_rowHeight);
    geometry.setColorByCost(m_colorByCost);
    // A zoom index past the frames falls back to the root.
    geometry.setZoomFrame(m_zoomFrame < m_layout.frameCount() ? m_zoomFrame : 0);

    const int top = m_title.isEmpty() ? 0 : TitleHeight;
    const QSizeF canvas(m_width, geometry.graphHeight());
    // E.g. a title of 28 plus a graph of 90 makes a 118-pixel document.
    const int height = top + geometry.graphHeight();

    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("svg"));
    xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
    xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    xml.writeAttribute(QStringLiteral("width"), QString::number(m_width));
    xml.writeAttribute(QStringLiteral("height"), QString::number(height));
    // The viewBox equals the size, so one user unit is one pixel.
    xml.writeAttribute(QStringLiteral("viewBox"), QStringLiteral("0 0 %1 %2").arg(m_width).arg(height));
    xml.writeAttribute(QStringLiteral("font-family"), QStringLiteral("sans-serif"));
    xml.writeAttribute(QStringLiteral("font-size"), QString::number(FontSize));

    // Background behind everything, covering the whole document.
    xml.writeStartElement(QStringLiteral("rect"));
    xml.writeAttribute(QStringLiteral("width"), QStringLiteral("100%"));
    xml.writeAttribute(QStringLiteral("height"), QStringLiteral("100%"));
    xml.writeAttribute(QStringLiteral("fill"), m_background.name());
    xml.writeEndElement();

    if (!m_title.isEmpty()) {
        xml.writeStartElement(QStringLiteral("text"));
        xml.writeAttribute(QStringLiteral("x"), number(m_width / 2.0));
        xml.writeAttribute(QStringLiteral("y"), QString::number(TitleHeight - 10));
        xml.writeAttribute(QStringLiteral("text-anchor"), QStringLiteral("middle"));
        // Black is SVG's own default.
        if (m_text != QColor(Qt::black)) {
            xml.writeAttribute(QStringLiteral("fill"), m_text.name());
        }
        xml.writeAttribute(QStringLiteral("font-size"), QString::number(FlameGraphPainter::TitleFontSize));
        xml.writeCharacters(xmlSafe(m_title));
        xml.writeEndElement();
    }

    const auto writeFrame = [&](int index) {
        // Frame boxes come in graph coordinates and are moved down past the title line.
        QRectF rect = geometry.frameRect(index, canvas);
        rect.translate(0, top);
        const QColor fill = m_layout.isMatched(index) ? FlameGraphPainter::matchColor() : geometry.frameColor(index);
        xml.writeStartElement(QStringLiteral("g"));
        // A title element inside the group is shown by SVG viewers as the tooltip of the frame.
        xml.writeTextElement(QStringLiteral("title"), xmlSafe(m_layout.plainToolTip(index)));
        xml.writeStartElement(QStringLiteral("rect"));
        xml.writeAttribute(QStringLiteral("x"), number(rect.x()));
        xml.writeAttribute(QStringLiteral("y"), number(rect.y()));
        xml.writeAttribute(QStringLiteral("width"), number(rect.width()));
        // One pixel less in height leaves a gap between rows, as on screen.
        xml.writeAttribute(QStringLiteral("height"), number(rect.height() - 1));
        xml.writeAttribute(QStringLiteral("fill"), fill.name());
        xml.writeEndElement();
        const QString text = xmlSafe(elided(m_layout.displayText(index), rect.width()));
        if (!text.isEmpty()) {
            xml.writeStartElement(QStringLiteral("text"));
            xml.writeAttribute(QStringLiteral("x"), number(rect.x() + 3));
            // Baseline near the box middle: for a box at y 28, 18 high, it is 28 + 9 + 6 - 2 = 41.
            xml.writeAttribute(QStringLiteral("y"), number(rect.y() + rect.height() / 2.0 + FontSize / 2.0 - 2));
            xml.writeAttribute(QStringLiteral("fill"), textColorOn(fill).name());
            xml.writeCharacters(text);
            xml.writeEndElement();
        }
        xml.writeEndElement();
    };

    if (m_layout.frameCount() > 0) {
        const int zoom = geometry.zoomFrame();
        QList<int> ancestors;
        // Ancestors are collected from the zoom frame upwards and prepended, so they are written
        // root first.
        for (int ancestor = m_layout.frame(zoom).parent; ancestor >= 0; ancestor = m_layout.frame(ancestor).parent) {
            ancestors.prepend(ancestor);
        }
        for (int ancestor : std::as_const(ancestors)) {
            writeFrame(ancestor);
        }
        const double zoomWidth = m_layout.frame(zoom).width;
        for (int i = zoom; i < m_layout.frame(zoom).end;) {
            // E.g. a frame 0.00005 of the zoom width on a 1200-wide page is 0.06 pixels, so it and
            // its subtree are left out.
            if (m_layout.frame(i).width / zoomWidth * m_width < MinimumWidth) {
                i = m_layout.frame(i).end;
                continue;
            }
            writeFrame(i);
            ++i;
        }
    }

    xml.writeEndElement();
    xml.writeEndDocument();
    // Reports only errors of the XML stream itself, such as a failing device.
    return !xml.hasError();
}

bool FlameGraphSvgWriter::write(const QString &fileName)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failure
    // leaves any earlier file untouched.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        m_errorString = file.errorString();
        return false;
    }
    if (!write(&file)) {
        m_errorString = file.errorString();
        // Discards the partial output instead of committing it.
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        m_errorString = file.errorString();
        return false;
    }
    // A successful write leaves no stale message from an earlier failure.
    m_errorString.clear();
    return true;
}

} // namespace Massif
