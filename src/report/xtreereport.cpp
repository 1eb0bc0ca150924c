/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreereport.h"

#include "callgrindxtree.h"
#include "filedata.h"
#include "formatting.h"
#include "xtreesites.h"

#include <algorithm>

namespace Massif {

namespace {

// Returns the first event whose name matches exactly, or -1. Names are compared in full and
// case-sensitively.
int indexOfEvent(const QList<XtreeEvent> &events, const QString &name)
{
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (events.at(i).name == name) {
            return int(i);
        }
    }
    return -1;
}

} // namespace

// The callgrind form is checked first. A file that is neither form returns a default report, with
// present false and every list empty.
XtreeReport XtreeReport::of(const FileData &data, const QString &event, int top)
{
    XtreeReport report;
    // A negative top becomes 0, so mid(0, 0) below leaves no rows, while the counts still hold
    // every function or site.
    const qsizetype limit = std::max(0, top);
    if (const CallgrindXtree *xtree = data.callgrindXtree()) {
        report.present = true;
        report.callgrindForm = true;
        report.events = xtree->events;
        report.chosenEvent = indexOfEvent(report.events, event);
        report.functionCount = int(xtree->functions.size());
        for (const CallgrindXtree::Function &function : xtree->functions) {
            report.functions.append({function.name, function.file, function.self, function.inclusive});
        }
        // When the event is missing, chosenEvent stays -1 but the ranking uses the first event.
        // value() yields 0 for a function with fewer entries than events.
        const int key = std::max(0, report.chosenEvent);
        // Most first; equal costs keep the file's order.
        std::stable_sort(report.functions.begin(), report.functions.end(), [key](const Function &a, const Function &b) {
            return a.inclusive.value(key) > b.inclusive.value(key);
        });
        // mid keeps the first limit rows, or all of them when limit is larger.
        report.functions = report.functions.mid(0, limit);
        return report;
    }
    if (!data.isXtree()) {
        return report;
    }
    const XtreeSites sites = XtreeSites::of(&data);
    report.present = true;
    report.events = sites.events;
    report.chosenEvent = indexOfEvent(report.events, event);
    report.siteCount = int(sites.sites.size());
    for (const XtreeSites::Site &site : sites.sites) {
        Site row;
        // The below-threshold site keeps an empty function and location, which functionText shows
        // as "below threshold".
        if (!isThresholdSummary(site.label)) {
            row.function = siteFunction(site.key);
            row.location = site.key.location;
        }
        row.values = site.values;
        report.sites.append(row);
    }
    // Ranked the same way as the functions: by the chosen event or else the first one, stably, so
    // ties keep the file's order.
    const int key = std::max(0, report.chosenEvent);
    std::stable_sort(report.sites.begin(), report.sites.end(), [key](const Site &a, const Site &b) {
        return a.values.value(key) > b.values.value(key);
    });
    report.sites = report.sites.mid(0, limit);
    return report;
}

} // namespace Massif
