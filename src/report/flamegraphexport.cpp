/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "flamegraphexport.h"

#include "filedata.h"
#include "flamegraphlayout.h"
#include "flamegraphsvgwriter.h"
#include "formatting.h"

#include <KLocalizedString>

#include <QBuffer>

namespace Massif {

QByteArray flameGraphSvg(const FileData &data, const SnapshotItem *snapshot, const std::optional<XtreeEvent> &event)
{
    FlameGraphLayout layout;
    // Blocks are counted and freed stacks said to be so, as in the tab.
    layout.setEvent(event);
    layout.setSnapshot(snapshot);
    FlameGraphSvgWriter writer(layout);
    QString title = layout.displayText(0);
    if (event) {
        // An xtree file has no peak: its trees are events.
        title = i18nc("@label %1 event name, %2 what it measures, %3 its total",
                      "%1 (%2): %3",
                      event->name,
                      event->displayName(),
                      formatEventValue(event->total, event->unit));
    } else if (snapshot == data.peak()) {
        title = i18nc("@label %1: snapshot and its cost", "%1 (peak)", title);
    } else if (snapshot == data.peakTree()) {
        title = i18nc("@label %1: snapshot and its cost, %2: why it stands for the peak", "%1. %2", title, peakTreeNotice(&data));
    }
    writer.setTitle(title);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!writer.write(&buffer)) {
        return {};
    }
    return buffer.data();
}

} // namespace Massif
