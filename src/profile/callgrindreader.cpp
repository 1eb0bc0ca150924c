/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "callgrindreader.h"

#include "linereader.h"
#include "profiledebug.h"

#include <QIODevice>
#include <QtNumeric>

#include <limits>

namespace Massif {

namespace {

// More than any tool writes (xtree six, callgrind's cache simulation thirteen):
// every function keeps a cost per event, so this bounds their memory.
constexpr qsizetype MaxEvents = 32;

// Costs add up to at most the largest number rather than wrap round, so that
// a damaged file cannot make a function hold less than its own lines.
void addCost(quint64 &sum, quint64 cost)
{
    // On overflow the sum sticks at the largest quint64 instead of wrapping.
    if (qAddOverflow(sum, cost, &sum)) {
        sum = std::numeric_limits<quint64>::max();
    }
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A whole decimal or "0x" hexadecimal number, without sign.
bool readNumber(QByteArrayView text, quint64 *value)
{
    int base = 10;
    // "0x" counts as a prefix only when a digit follows it. "0x" alone stays decimal and fails on
    // the 'x'.
    if (text.size() > 2 && text.at(0) == '0' && (text.at(1) == 'x' || text.at(1) == 'X')) {
        base = 16;
        text = text.sliced(2);
    }
    // An empty number is refused.
    if (text.isEmpty()) {
        return false;
    }
    quint64 result = 0;
    for (const char c : text) {
        int digit = 0;
        if (isDigit(c)) {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        // Refuses the digit when result * base + digit would pass the quint64 maximum; the test is
        // rearranged so that it cannot overflow itself.
        if (result > (std::numeric_limits<quint64>::max() - quint64(digit)) / quint64(base)) {
            return false;
        }
        result = result * quint64(base) + quint64(digit);
    }
    *value = result;
    return true;
}

// The next word, separated by spaces or tabs; @p text keeps what follows.
QByteArrayView nextWord(QByteArrayView *text)
{
    qsizetype start = 0;
    while (start < text->size() && (text->at(start) == ' ' || text->at(start) == '\t')) {
        ++start;
    }
    qsizetype end = start;
    // Only spaces and tabs separate words. Callers take an empty word as the end of the line.
    while (end < text->size() && text->at(end) != ' ' && text->at(end) != '\t') {
        ++end;
    }
    const QByteArrayView word = text->sliced(start, end - start);
    *text = text->sliced(end);
    return word;
}

} // namespace

bool CallgrindReader::isCallgrindFormat(QByteArrayView firstBytes)
{
    // A plain prefix test on the first bytes; the tool that wrote the file is checked later, from
    // its creator line.
    return firstBytes.startsWith(QByteArrayView("# callgrind format"));
}

CallgrindReader::CallgrindReader(QIODevice *device, QAtomicInt *shouldStop)
    : m_device(device), m_shouldStop(shouldStop), m_result(std::make_unique<CallgrindXtree>())
{
}

CallgrindReader::~CallgrindReader() = default;

std::unique_ptr<CallgrindXtree> CallgrindReader::takeResult()
{
    return std::move(m_result);
}

CallgrindReader::Error CallgrindReader::read()
{
    LineReader lines(m_device);
    while (!lines.atEnd()) {
        // Stop is checked before each line, so a stop request ends the read within one line.
        if (m_shouldStop && m_shouldStop->loadRelaxed()) {
            return Stopped;
        }
        QByteArrayView line = lines.readLine();
        if (lines.readFailed()) {
            return ReadFailed;
        }
        m_lineNumber = lines.lineNumber();
        // Accepts files with CRLF line ends.
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        // A line too long for the reader counts as invalid, like one that does not parse.
        if (lines.lineTooLong() || !handleLine(line)) {
            // Another tool's file says what it is before its data: refused as such, not as broken.
            if (!m_inData && !m_creator.startsWith("xtree")) {
                return NotXtree;
            }
            // Keeps up to 1024 bytes of the bad line for the caller; the log gets 200 of them.
            m_errorText = line.left(1024).toByteArray();
            qCWarning(QUILLMAP_PROFILE) << "invalid line" << m_lineNumber << m_errorText.left(200);
            return InvalidLine;
        }
    }
    // Even a file without data lines must say it was written by xtree.
    if (!m_creator.startsWith("xtree")) {
        return NotXtree;
    }
    if (m_callPending || m_eventNames.isEmpty()) {
        // A call without its cost, or a file that never said what it measures.
        m_errorText = QByteArray();
        qCWarning(QUILLMAP_PROFILE) << "invalid line" << m_lineNumber << "(end of file)";
        return InvalidLine;
    }
    // Inclusive costs and events are only built after the whole file was read without error.
    finish();
    return NoError;
}

bool CallgrindReader::handleLine(QByteArrayView line)
{
    if (line.isEmpty() || line.startsWith('#')) {
        return true;
    }
    const char first = line.at(0);
    // Cost lines start with a position: a digit, a relative "+" or "-", or "*" for the same
    // position.
    if (isDigit(first) || first == '+' || first == '-' || first == '*') {
        if (!startData()) {
            return false;
        }
        QList<quint64> costs;
        // Positions come first, then costs. A line with fewer costs than events is accepted, and
        // the missing ones add nothing.
        if (!readPositions(&line, false) || !readCosts(line, &costs)) {
            return false;
        }
        // A cost line before any "fn=" has no function to charge.
        if (m_function < 0) {
            return false;
        }
        if (m_callPending) {
            m_callPending = false;
            // Packs the caller index into the high 32 bits and the callee into the low ones:
            // caller 3 and callee 5 give 0x0000000300000005. Repeated calls of the same pair merge
            // into one Call.
            const quint64 key = (quint64(quint32(m_function)) << 32) | quint32(m_callee);
            auto it = m_callOf.constFind(key);
            if (it == m_callOf.constEnd()) {
                CallgrindXtree::Call call;
                call.caller = m_function;
                call.callee = m_callee;
                call.inclusive.fill(0, m_eventNames.size());
                it = m_callOf.insert(key, int(m_result->calls.size()));
                m_result->calls.append(call);
            }
            CallgrindXtree::Call &call = m_result->calls[it.value()];
            addCost(call.count, m_callCount);
            for (qsizetype i = 0; i < costs.size(); ++i) {
                addCost(call.inclusive[i], costs.at(i));
            }
            // After its cost line a call is done. The callee file goes back to the current file
            // until the next "cfi=" or "cfl=".
            m_callee = -1;
            m_calleeFile = m_file;
        } else {
            // A cost line outside a call is the function's own cost. self has one slot per event
            // and readCosts allows no more costs than that, so self[i] is in range.
            QList<quint64> &self = m_result->functions[m_function].self;
            for (qsizetype i = 0; i < costs.size(); ++i) {
                addCost(self[i], costs.at(i));
            }
        }
        return true;
    }
    const qsizetype equals = line.indexOf('=');
    const qsizetype colon = line.indexOf(':');
    // A colon before any "=" makes a header line such as "events: curB totB". In "fn=a::b" the "="
    // comes first, so that is a key=value line.
    if (colon > 0 && (equals < 0 || colon < equals)) {
        return handleHeader(line.first(colon), line.sliced(colon + 1).trimmed());
    }
    // An "=" at position 0 or none at all is invalid, as is any key=value line before the header
    // ends.
    if (equals <= 0 || !startData() || m_callPending) {
        // Nothing may stand between a call and its cost.
        return false;
    }
    const QByteArrayView key = line.first(equals);
    const QByteArrayView value = line.sliced(equals + 1);
    QByteArray name;
    // Object names are read only to keep the compressed name table consistent; they are not stored
    // in the result.
    if (key == "ob" || key == "cob") {
        return readName(&m_objects, value, &name);
    }
    if (key == "fl") {
        if (!readName(&m_files, value, &name)) {
            return false;
        }
        // "fl=" sets the file of the next "fn=" and the default file of its callees.
        m_file = name;
        m_calleeFile = name;
        return true;
    }
    if (key == "fi" || key == "fe") {
        // Inlined code: its lines, not its function, come from that file.
        return readName(&m_files, value, &name);
    }
    if (key == "cfi" || key == "cfl") {
        if (!readName(&m_files, value, &name)) {
            return false;
        }
        m_calleeFile = name;
        return true;
    }
    if (key == "fn") {
        if (!readName(&m_functionNames, value, &name)) {
            return false;
        }
        // A function is identified by file and name together.
        m_function = functionIndex(m_file, name);
        m_calleeFile = m_file;
        return true;
    }
    if (key == "cfn") {
        if (!readName(&m_functionNames, value, &name)) {
            return false;
        }
        // The callee is looked up in the file that "cfi=", "cfl=" or the caller's file gave it.
        m_callee = functionIndex(m_calleeFile, name);
        return true;
    }
    if (key == "calls") {
        QByteArrayView rest = value;
        // "calls=<count> <target positions>" needs a callee and a caller already named. Anything
        // left after the positions is refused.
        if (m_callee < 0 || m_function < 0 || !readNumber(nextWord(&rest), &m_callCount) || !readPositions(&rest, true) || !rest.trimmed().isEmpty()) {
            return false;
        }
        // The next cost line is then the call's inclusive cost, not the caller's own.
        m_callPending = true;
        return true;
    }
    // Jumps say nothing about memory.
    return key == "jump" || key == "jcnd";
}

bool CallgrindReader::handleHeader(QByteArrayView key, QByteArrayView value)
{
    if (key == "events") {
        // Events can be declared only once, and only before the data, because every function's
        // cost list is sized by them.
        if (m_inData || !m_eventNames.isEmpty()) {
            return false;
        }
        QByteArrayView rest = value;
        for (QByteArrayView word = nextWord(&rest); !word.isEmpty(); word = nextWord(&rest)) {
            if (m_eventNames.size() == MaxEvents) {
                return false;
            }
            m_eventNames.append(word.toByteArray());
        }
        // An "events:" line with no names is refused.
        return !m_eventNames.isEmpty();
    }
    if (key == "event") {
        // "event: curB : currently allocated Bytes"
        const qsizetype colon = value.indexOf(':');
        // The short name is what precedes the second colon. The title after it may be absent.
        const QByteArrayView name = (colon < 0 ? value : value.first(colon)).trimmed();
        if (name.isEmpty()) {
            return false;
        }
        m_eventTitles.insert(name.toByteArray(), colon < 0 ? QByteArray() : value.sliced(colon + 1).trimmed().toByteArray());
        return true;
    }
    if (key == "positions") {
        if (m_inData) {
            return false;
        }
        QByteArrayView rest = value;
        m_positionCount = 0;
        for (QByteArrayView word = nextWord(&rest); !word.isEmpty(); word = nextWord(&rest)) {
            // At most two position kinds, each "line" or "instr"; any other word is refused.
            if ((word != "line" && word != "instr") || m_positionCount == 2) {
                return false;
            }
            ++m_positionCount;
        }
        return m_positionCount > 0;
    }
    if (key == "totals" || key == "summary") {
        QList<quint64> totals;
        if (m_eventNames.isEmpty() || !readCosts(value, &totals)) {
            return false;
        }
        // The last of them wins; valgrind writes "totals:" alone.
        m_totals = totals;
        // Once set, these totals replace the summed self costs as each event's total in finish().
        m_hasTotals = true;
        return true;
    }
    if (key == "creator") {
        // Kept for startData and read(), which refuse a file whose creator does not start with
        // "xtree".
        m_creator = value.toByteArray();
    } else if (key == "cmd") {
        m_result->command = QString::fromUtf8(value);
    } else if (key == "pid") {
        quint64 pid = 0;
        // A pid that does not parse or does not fit qint64 is ignored without failing the file.
        if (readNumber(value, &pid) && pid <= quint64(std::numeric_limits<qint64>::max())) {
            m_result->pid = qint64(pid);
        }
    }
    // version, part, desc and whatever else a writer adds.
    return true;
}

bool CallgrindReader::startData()
{
    if (m_inData) {
        return true;
    }
    // The header ends here: a file of another tool is refused before its data is read.
    if (!m_creator.startsWith("xtree") || m_eventNames.isEmpty()) {
        // Refuses data before an xtree creator and an events line have been seen.
        return false;
    }
    m_inData = true;
    // Every position starts at zero, so a first relative position counts from zero.
    m_positions.fill(0, m_positionCount);
    return true;
}

bool CallgrindReader::readName(QHash<qint64, QByteArray> *names, QByteArrayView value, QByteArray *name) const
{
    // Name compression: "(3) main" defines id 3 and "(3)" alone refers back to it. "fn=" and
    // "cfn=" share one table; "fl=", "fi=", "fe=", "cfi=" and "cfl=" share another. A name without
    // an id is not remembered.
    if (!value.startsWith('(')) {
        *name = value.toByteArray();
        return true;
    }
    const qsizetype close = value.indexOf(')');
    quint64 id = 0;
    // An id must close with ")", be a number, and fit qint64.
    if (close < 0 || !readNumber(value.sliced(1, close - 1), &id) || id > quint64(std::numeric_limits<qint64>::max())) {
        return false;
    }
    const QByteArrayView rest = value.sliced(close + 1);
    if (rest.isEmpty()) {
        const auto it = names->constFind(qint64(id));
        if (it == names->constEnd()) {
            return false;
        }
        *name = it.value();
        return true;
    }
    // Exactly one space must separate the id from the name it defines.
    if (!rest.startsWith(' ')) {
        return false;
    }
    *name = rest.sliced(1).toByteArray();
    names->insert(qint64(id), *name);
    return true;
}

bool CallgrindReader::readPositions(QByteArrayView *line, bool isCallTarget)
{
    for (int i = 0; i < m_positionCount; ++i) {
        const QByteArrayView word = nextWord(line);
        if (word.isEmpty()) {
            // A call's target may leave out trailing positions.
            return isCallTarget && i > 0;
        }
        // A position beyond those kept reads as 0.
        qint64 position = m_positions.value(i);
        quint64 number = 0;
        // "*" repeats the position.
        if (word.startsWith('+') || word.startsWith('-')) {
            // Relative positions stay within what a position may be, however many of them add up.
            constexpr qint64 limit = std::numeric_limits<qint64>::max() / 2;
            // Relative steps are at most the qint32 maximum. Positions are kept within half the
            // qint64 range, so adding one step can never overflow.
            if (!readNumber(word.sliced(1), &number) || number > quint64(std::numeric_limits<qint32>::max())) {
                return false;
            }
            position += word.startsWith('+') ? qint64(number) : -qint64(number);
            if (position > limit || position < -limit) {
                return false;
            }
        } else if (word != "*") {
            // Absolute positions are held to the same half range.
            if (!readNumber(word, &number) || number > quint64(std::numeric_limits<qint64>::max() / 2)) {
                return false;
            }
            position = qint64(number);
        }
        // A call's target is no position of the caller's own.
        if (!isCallTarget && i < m_positions.size()) {
            m_positions[i] = position;
        }
    }
    return true;
}

bool CallgrindReader::readCosts(QByteArrayView line, QList<quint64> *costs)
{
    costs->clear();
    for (QByteArrayView word = nextWord(&line); !word.isEmpty(); word = nextWord(&line)) {
        quint64 cost = 0;
        // Refuses a cost beyond the declared events. With two events, "3 4 5" fails at the third
        // number.
        if (costs->size() == m_eventNames.size() || !readNumber(word, &cost)) {
            return false;
        }
        costs->append(cost);
    }
    return true;
}

int CallgrindReader::functionIndex(const QByteArray &file, const QByteArray &name)
{
    // Joined with a NUL byte so that file "a" with name "bc" and file "ab" with name "c" give
    // different keys. The same name in two files makes two functions.
    const QByteArray key = file + '\0' + name;
    const auto it = m_functionOf.constFind(key);
    if (it != m_functionOf.constEnd()) {
        return it.value();
    }
    CallgrindXtree::Function function;
    function.name = name;
    function.file = file;
    // The events are fixed by now, because startData refuses data before them, so every self list
    // has one slot per event.
    function.self.fill(0, m_eventNames.size());
    m_result->functions.append(function);
    // The new index is the last position of the list just appended to.
    return m_functionOf.insert(key, int(m_result->functions.size() - 1)).value();
}

void CallgrindReader::finish()
{
    const qsizetype eventCount = m_eventNames.size();
    QList<quint64> selfSums(eventCount, 0);
    for (CallgrindXtree::Function &function : m_result->functions) {
        // Inclusive starts as self, then each caller gains every call's inclusive cost. For
        // example, self 10 plus a call to g costing 30 gives 40.
        function.inclusive = function.self;
        for (qsizetype i = 0; i < eventCount; ++i) {
            addCost(selfSums[i], function.self.at(i));
        }
    }
    for (const CallgrindXtree::Call &call : std::as_const(m_result->calls)) {
        // A function calling itself adds nothing to what it already holds.
        if (call.caller == call.callee) {
            continue;
        }
        QList<quint64> &inclusive = m_result->functions[call.caller].inclusive;
        for (qsizetype i = 0; i < eventCount; ++i) {
            addCost(inclusive[i], call.inclusive.at(i));
        }
    }
    for (qsizetype i = 0; i < eventCount; ++i) {
        const QString name = QString::fromUtf8(m_eventNames.at(i));
        // The file's totals line, when there is one, gives each event's total, and a missing entry
        // reads as 0. Without that line, the total is the sum of all self costs.
        const quint64 total = m_hasTotals ? m_totals.value(i) : selfSums.at(i);
        // The title from the event's "event:" line, empty when there was none.
        m_result->events.append(XtreeEvent::fromName(name, QString::fromUtf8(m_eventTitles.value(m_eventNames.at(i))), total));
    }
}

} // namespace Massif
