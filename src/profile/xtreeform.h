/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_XTREEFORM_H
#define MASSIF_XTREEFORM_H

#include "xtreeevent.h"

#include <QByteArray>

#include <optional>

namespace Massif {

class FileData;

/**
 * The event a tree root of an xtree memory file names, as in
 * "curB : currently allocated Bytes", with its total; none for any other label.
 */
std::optional<XtreeEvent> xtreeEventOfRoot(const QByteArray &label, quint64 total);

/**
 * Recognises valgrind's xtree memory file in massif's form: "desc:
 * xtree.produce_report" and a tree per snapshot whose root names an event.
 * Such a file has no time. Its events go to FileData::setXtreeEvents(), one for
 * each snapshot. peak() and peakTree() become the snapshot of the curB event
 * (the first one when the file lacks it), so that the views open on what the
 * program held at its end; markedPeak() becomes null, since there is no peak
 * over time. Any other file is left as it is. Returns whether it was one.
 */
bool recogniseXtreeForm(FileData *data);

} // namespace Massif

#endif
