/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// valgrind's xtree memory file in callgrind's form: every list of costs has
// one value per event, no call refers to a missing function, a function
// holds at least its own costs, and without a "totals:" line each event's
// total is what the functions hold themselves.

#include "callgrindxtree.h"
#include "filedata.h"
#include "fuzzinput.h"

#include <QtNumeric>

#include <limits>

using namespace Massif;

int fuzzCallgrind(const uint8_t *bytes, size_t size)
{
    const QByteArray input = fuzzBytes(bytes, size);
    const FuzzParse parsed = fuzzParse(input);
    const CallgrindXtree *xtree = parsed.data ? parsed.data->callgrindXtree() : nullptr;
    if (!xtree) {
        return 0;
    }
    const qsizetype events = xtree->events.size();
    QList<quint64> selfSums(events, 0);
    for (const CallgrindXtree::Function &function : xtree->functions) {
        if (function.self.size() != events || function.inclusive.size() != events) {
            fuzzFailure("function " + function.name + " lacks a cost of some event");
        }
        for (qsizetype i = 0; i < events; ++i) {
            if (function.inclusive.at(i) < function.self.at(i)) {
                fuzzFailure("function " + function.name + " holds less than its own costs");
            }
            // The reader adds costs up to the largest number, not round.
            if (qAddOverflow(selfSums[i], function.self.at(i), &selfSums[i])) {
                selfSums[i] = std::numeric_limits<quint64>::max();
            }
        }
    }
    const qsizetype functions = xtree->functions.size();
    for (const CallgrindXtree::Call &call : xtree->calls) {
        if (call.caller < 0 || call.caller >= functions || call.callee < 0 || call.callee >= functions) {
            fuzzFailure("a call refers to a missing function");
        }
        if (call.inclusive.size() != events) {
            fuzzFailure("a call lacks a cost of some event");
        }
    }
    const bool totalsGiven = input.startsWith("totals:") || input.startsWith("summary:") || input.contains("\ntotals:") || input.contains("\nsummary:");
    for (qsizetype i = 0; i < events && !totalsGiven; ++i) {
        if (xtree->events.at(i).total != selfSums.at(i)) {
            fuzzFailure("event " + xtree->events.at(i).name.toUtf8() + " totals " + QByteArray::number(xtree->events.at(i).total) + ", its functions " +
                        QByteArray::number(selfSums.at(i)));
        }
    }
    return 0;
}
