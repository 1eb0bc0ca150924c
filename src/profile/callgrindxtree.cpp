/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "callgrindxtree.h"

namespace Massif {

int CallgrindXtree::eventIndex(const QString &name) const
{
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i).name == name) {
            return int(i);
        }
    }
    return -1;
}

} // namespace Massif
