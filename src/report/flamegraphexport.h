/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_FLAMEGRAPHEXPORT_H
#define MASSIF_FLAMEGRAPHEXPORT_H

#include "xtreeevent.h"

#include <QByteArray>

#include <optional>

namespace Massif {

class FileData;
class SnapshotItem;

/**
 * The flame graph of @p snapshot of @p data as an SVG, drawn by the flame
 * graph tab's own writer and titled as the tab's header. For an xtree file,
 * @p event is the event whose tree the snapshot holds: the title names it,
 * and every frame's text and tooltip gives its costs in the event's unit.
 */
QByteArray flameGraphSvg(const FileData &data, const SnapshotItem *snapshot, const std::optional<XtreeEvent> &event);

} // namespace Massif

#endif
