/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "chartexport.h"

#include "chartimage.h"
#include "memorychart.h"

#include <QImageWriter>

namespace Massif {

bool saveChart(FileData *data, const QString &fileName, const QSize &size)
{
    // Drawn, never shown, in the default style: a report looks the same wherever it is made.
    MemoryChart chart(data);
    chart.resize(size);
    return saveChartImage(&chart, fileName, size);
}

bool isChartSuffix(const QString &suffix)
{
    const QByteArray format = suffix.toLower().toLatin1();
    return format == "svg" || QImageWriter::supportedImageFormats().contains(format);
}

} // namespace Massif
