/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "parserun.h"
#include "allocatorfolding.h"
#include "filedata.h"
#include "profiledebug.h"
#include "snapshotitem.h"
#include "treestorage.h"

#include <KLocalizedString>

#include <QDebug>
#include <QIODevice>
#include <QRegularExpression>

using namespace Massif;

namespace {

// Compared with exact equality in parseSnapshot(), so a separator with trailing spaces or a
// carriage return fails as a malformed line.
constexpr QByteArrayView separatorLine("#-----------");

// The number after the prefix; false when the line lacks the prefix or the number is malformed.
template<typename Number, typename Convert>
bool numberAfter(QByteArrayView line, QByteArrayView prefix, Number *number, Convert convert)
{
    // The prefix is checked first; convert() gets only the bytes after it. For example,
    // "mem_heap_B=1024" with prefix "mem_heap_B=" gives 1024. On failure *number may still be
    // written, and every caller ignores it then.
    if (!line.startsWith(prefix)) {
        return false;
    }
    bool ok = false;
    *number = convert(line.sliced(prefix.size()), &ok);
    return ok;
}

bool unsignedAfter(QByteArrayView line, QByteArrayView prefix, quint64 *number)
{
    // Base 10 is given explicitly, so "0x10" is rejected rather than read as hexadecimal.
    return numberAfter(line, prefix, number, [](QByteArrayView digits, bool *ok) {
        return digits.toULongLong(ok, 10);
    });
}

// Owned by the file from the start, so that it outlives every snapshot.
TreeStorage *addStorage(FileData *data)
{
    // The raw pointer is taken before the unique_ptr is moved into the file, which then owns the
    // storage.
    auto storage = std::make_unique<TreeStorage>();
    TreeStorage *const added = storage.get();
    data->addTreeStorage(std::move(storage));
    return added;
}

} // namespace

// Members are initialised in declaration order: m_storage and m_lines exist before m_trees, which
// is given pointers to both.
ParseRun::ParseRun(QIODevice *device, FileData *data, const QStringList &allocators, QAtomicInt *shouldStop, Progress progress)
    : m_device(device)
    , m_data(data)
    , m_shouldStop(shouldStop)
    , m_progress(std::move(progress))
    , m_storage(addStorage(data))
    , m_lines(device)
    , m_trees(&m_lines, m_storage, allocators)
{
}

ParseRun::~ParseRun() = default;

void ParseRun::setText(QByteArrayView text)
{
    m_lines.setText(text);
}

void ParseRun::resumeAtSnapshot(int linesBefore, bool allocatorFolded, int expectedSnapshots)
{
    // Skips the header states. Line numbers continue from linesBefore, so errors in a piece report
    // the file's own line numbers.
    m_state = ExpectSnapshot;
    m_expectedSnapshots = expectedSnapshots;
    m_lines.setLineNumber(linesBefore);
    m_allocatorFolded = allocatorFolded;
    // None of this run's snapshots were read before a fold that already happened; otherwise
    // m_snapshotsBeforeFold stays -1 until parseHeapTreeRoot() meets a first fold.
    if (allocatorFolded) {
        m_snapshotsBeforeFold = 0;
    }
}

bool ParseRun::endedCleanly() const
{
    // m_state is ExpectSnapshot only after the whole header, or between records. Ending inside a
    // record, or after anything LineReader flagged irregular, is not clean.
    return m_error == NoError && !m_endedEarly && !m_lines.irregular() && m_state == ExpectSnapshot && m_lines.atEnd();
}

void ParseRun::run()
{
    while (!m_lines.atEnd()) {
        // The stop request is checked once per main-loop line. Handlers such as parseSnapshot()
        // and the tree reader read further lines without checking it.
        if (m_shouldStop && m_shouldStop->loadRelaxed()) {
            m_error = Stopped;
            return;
        }
        // Byte progress needs a progress callback and a nonzero size. For example, pos 2,500,000
        // of size 10,000,000 gives 250,000,000 / 10,000,000 = 25 percent.
        const qint64 size = m_device && m_progress ? m_device->size() : 0;
        if (size != 0) {
            const qint64 percent = m_device->pos() * 100;
            m_progress(static_cast<int>(static_cast<double>(percent) / static_cast<double>(size)));
        }
        const QByteArrayView line = m_lines.readLine();
        // On a failed read the line is not handed to handleLine(), so bytes from a failing device
        // are never parsed.
        const bool accepted = !m_lines.readFailed() && handleLine(line);
        // Whatever the lines read so far looked like, a failed device is the cause.
        if (m_lines.readFailed()) {
            m_error = ReadFailed;
            return;
        }
        // A handler set this when the input ended inside a record; the loop leaves so that
        // endEarly() drops the partial snapshot.
        if (m_endedEarly) {
            break;
        }
        if (!accepted) {
            // A cut last line inside the snapshots ends the run early instead of reporting an
            // invalid line.
            if (isCutLastLine()) {
                m_endedEarly = true;
                break;
            }
            // The error text is the offending line, which fail() copied: the
            // main-loop line may be a stale view once a handler read further.
            // Only the start: a binary file's first line can be megabytes long.
            qCWarning(QUILLMAP_PROFILE) << "invalid line" << m_lines.lineNumber() << m_errorText.left(200);
            m_error = InvalidLine;
            return;
        }
    }
    // States after ExpectSnapshot lie inside a record. The header states are lower, so a file
    // ending within its header is not treated as ended early.
    if (m_state > ExpectSnapshot) {
        m_endedEarly = true;
    }
    if (m_endedEarly) {
        endEarly();
    }
}

// A last line without its line feed that does not parse inside the snapshots
// is where the file was cut, not a malformed line.
bool ParseRun::isCutLastLine() const
{
    // Header lines always fail as errors. An over-long line is a real error even at the end, and
    // atEnd() ensures nothing follows the line.
    return m_state >= ExpectSnapshot && !m_lines.lastLineTerminated() && !m_lines.lineTooLong() && m_lines.atEnd();
}

void ParseRun::commitSnapshot()
{
    // get() is used before release(), while the pointer is still owned here; afterwards the file
    // holds it.
    if (m_pendingIsPeak) {
        m_data->setMarkedPeak(m_pendingSnapshot.get());
        m_pendingIsPeak = false;
    }
    m_data->addSnapshot(m_pendingSnapshot.release());
}

void ParseRun::endEarly()
{
    // Dropping the pending record also clears m_currentSnapshot, so no later handler writes into
    // the freed snapshot.
    m_pendingSnapshot.reset();
    m_currentSnapshot = nullptr;
    // A piece's end is not the file's: that piece is read again from the device.
    if (m_lines.readsText()) {
        return;
    }
    m_data->setWarning(
        i18nc("@info",
              "The file ends early, in line %1, inside a snapshot record. That snapshot is left out; the complete snapshots before it are shown.",
              m_lines.lastLineNumber()));
}

bool ParseRun::fail(QByteArrayView line)
{
    // Copied because the view may point into the line buffer, which later reads overwrite.
    m_errorText = line.toByteArray();
    return false;
}

bool ParseRun::handleLine(QByteArrayView line)
{
    // An over-long line fails in every state, before any handler sees it.
    if (m_lines.lineTooLong()) {
        return fail(line);
    }
    switch (m_state) {
    case ExpectDescription:
        return parseDescription(line);
    case ExpectCommand:
        return parseCommand(line);
    case ExpectTimeUnit:
        return parseTimeUnit(line);
    case ExpectSnapshot:
        return parseSnapshot(line);
    case ExpectTime:
        return parseTime(line);
    case ExpectMemHeap:
        return parseMemHeap(line);
    case ExpectMemHeapExtra:
        return parseMemHeapExtra(line);
    case ExpectMemStacks:
        return parseMemStacks(line);
    case ExpectHeapTree:
        return parseHeapTree(line);
    case ExpectHeapTreeRoot:
        return parseHeapTreeRoot(line);
    }
    // Reached only for a state value outside the enum.
    return fail(line);
}

bool ParseRun::parseDescription(QByteArrayView line)
{
    static constexpr QByteArrayView prefix("desc: ");
    if (!line.startsWith(prefix)) {
        return fail(line);
    }
    m_data->setDescription(QString::fromUtf8(line.sliced(prefix.size())));
    m_state = ExpectCommand;
    // Only with a device reporting size 0 is the snapshot count needed as the divisor of progress;
    // in text mode m_device is null and this is skipped.
    if (m_device && m_device->size() == 0) {
        m_expectedSnapshots = expectedSnapshots(m_data->description());
    }
    return true;
}

int ParseRun::expectedSnapshots(const QString &description)
{
    // For example, "--max-snapshots=200" gives 200. A number too large for int fails toInt() and
    // gives 0, which snapshotProgress() treats as having no scale.
    const QRegularExpression maxSnapshots(QStringLiteral("--max-snapshots=([0-9]+)"));
    const QRegularExpressionMatch match = maxSnapshots.match(description);
    if (!match.hasMatch()) {
        return 100;
    }
    bool ok = false;
    const int expected = match.captured(1).toInt(&ok);
    return ok ? expected : 0;
}

int ParseRun::snapshotProgress(quint32 number, int expectedSnapshots)
{
    // A maximum snapshot count of 0 gives no scale; the number alone is shown then.
    const quint32 divisor = expectedSnapshots > 0 ? quint32(expectedSnapshots) : 100u;
    // For example, snapshot 50 of 200 gives 5000 / 200 = 25. With expectedSnapshots 0 the divisor
    // is 100, so snapshot 37 shows 37.
    return static_cast<int>(quint32(number * 100u) / divisor);
}

bool ParseRun::parseCommand(QByteArrayView line)
{
    static constexpr QByteArrayView prefix("cmd: ");
    if (!line.startsWith(prefix)) {
        return fail(line);
    }
    m_data->setCommand(QString::fromUtf8(line.sliced(prefix.size())));
    m_state = ExpectTimeUnit;
    return true;
}

bool ParseRun::parseTimeUnit(QByteArrayView line)
{
    static constexpr QByteArrayView prefix("time_unit: ");
    if (!line.startsWith(prefix)) {
        return fail(line);
    }
    m_data->setTimeUnit(QString::fromUtf8(line.sliced(prefix.size())));
    m_state = ExpectSnapshot;
    return true;
}

bool ParseRun::parseSnapshot(QByteArrayView line)
{
    // A record header is three lines: separator, "snapshot=N", separator. This call consumes all
    // three.
    if (line != separatorLine) {
        return fail(line);
    }
    line = m_lines.readLine();
    // The input ended between header lines. Returning true with m_endedEarly set makes run() break
    // rather than report an error.
    if (m_lines.reachedEnd()) {
        m_endedEarly = true;
        return true;
    }
    if (m_lines.lineTooLong()) {
        return fail(line);
    }
    quint32 number = 0;
    // The number must fit in 32 bits and be written in decimal.
    const bool numberOk = numberAfter(line, QByteArrayView("snapshot="), &number, [](QByteArrayView digits, bool *ok) {
        return digits.toUInt(ok, 10);
    });
    if (!numberOk) {
        return fail(line);
    }
    line = m_lines.readLine();
    if (m_lines.reachedEnd()) {
        m_endedEarly = true;
        return true;
    }
    if (m_lines.lineTooLong() || line != separatorLine) {
        return fail(line);
    }

    // The pending snapshot is filled through m_currentSnapshot by the handlers that follow, in the
    // fixed order time, mem_heap_B, mem_heap_extra_B, mem_stacks_B, heap_tree; any other order
    // fails.
    m_pendingSnapshot = std::make_unique<SnapshotItem>();
    m_pendingIsPeak = false;
    m_currentSnapshot = m_pendingSnapshot.get();
    m_currentSnapshot->setNumber(number);
    m_state = ExpectTime;

    if (m_progress && m_device && m_device->size() == 0) {
        m_progress(snapshotProgress(number, m_expectedSnapshots));
    }
    return true;
}

bool ParseRun::parseTime(QByteArrayView line)
{
    double time = 0.0;
    const bool ok = numberAfter(line, QByteArrayView("time="), &time, [](QByteArrayView digits, bool *ok) {
        return digits.toDouble(ok);
    });
    if (!ok) {
        return fail(line);
    }
    m_currentSnapshot->setTime(time);
    m_state = ExpectMemHeap;
    return true;
}

bool ParseRun::parseMemHeap(QByteArrayView line)
{
    quint64 bytes = 0;
    if (!unsignedAfter(line, QByteArrayView("mem_heap_B="), &bytes)) {
        return fail(line);
    }
    m_currentSnapshot->setMemHeap(bytes);
    m_state = ExpectMemHeapExtra;
    return true;
}

bool ParseRun::parseMemHeapExtra(QByteArrayView line)
{
    quint64 bytes = 0;
    if (!unsignedAfter(line, QByteArrayView("mem_heap_extra_B="), &bytes)) {
        return fail(line);
    }
    m_currentSnapshot->setMemHeapExtra(bytes);
    m_state = ExpectMemStacks;
    return true;
}

bool ParseRun::parseMemStacks(QByteArrayView line)
{
    quint64 bytes = 0;
    if (!unsignedAfter(line, QByteArrayView("mem_stacks_B="), &bytes)) {
        return fail(line);
    }
    m_currentSnapshot->setMemStacks(bytes);
    m_state = ExpectHeapTree;
    return true;
}

bool ParseRun::parseHeapTree(QByteArrayView line)
{
    static constexpr QByteArrayView prefix("heap_tree=");
    if (!line.startsWith(prefix)) {
        return fail(line);
    }
    const QByteArrayView word = line.sliced(prefix.size());
    // An empty tree has no tree lines, so the record is complete here and is committed at once.
    if (word == QByteArrayView("empty")) {
        m_state = ExpectSnapshot;
        commitSnapshot();
    } else if (word == QByteArrayView("detailed")) {
        m_state = ExpectHeapTreeRoot;
    } else if (word == QByteArrayView("peak")) {
        // Marked once the snapshot is complete: a cut one must not stay the peak.
        m_pendingIsPeak = true;
        m_state = ExpectHeapTreeRoot;
    } else {
        return fail(line);
    }
    return true;
}

bool ParseRun::parseHeapTreeRoot(QByteArrayView line)
{
    // read() consumes every line of the tree itself, pulling them through m_lines.
    const bool ok = m_trees.read(line, m_currentSnapshot);
    if (m_trees.folded() && !m_allocatorFolded) {
        // The snapshot being read is not among them yet.
        m_snapshotsBeforeFold = m_data->snapshots().size();
        m_allocatorFolded = true;
    }
    // Reset before checking the result, so after success, failure or a cut tree the run is between
    // records.
    m_state = ExpectSnapshot;
    if (!ok) {
        // The main loop reports the malformed tree line.
        m_errorText = m_trees.errorText();
        return false;
    }
    if (m_trees.endedEarly()) {
        m_endedEarly = true;
        return true;
    }
    // Only snapshots read after a fold are regrouped here.
    if (m_allocatorFolded && m_currentSnapshot->heapTree()) {
        AllocatorFolding::regroupRoot(m_currentSnapshot->heapTree());
    }
    commitSnapshot();
    return true;
}
