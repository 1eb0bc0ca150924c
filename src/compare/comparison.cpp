/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "comparison.h"
#include "costchange.h"

#include "eventunit.h"
#include "filedata.h"
#include "formatting.h"
#include "snapshotitem.h"

#include <KLocalizedString>

#include <QLocale>

#include <algorithm>

using namespace Massif;

// A peak without a tree of its own is compared by its size, and by the tree that stands for it.
static const TreeLeafItem *treeOf(const FileData *file, const SnapshotItem *snapshot)
{
    // A peak snapshot that carries no heap tree of its own borrows the heap tree of the file's
    // peak tree, so it can still be compared function by function. Any other snapshot gives its
    // own tree, which may be null, and a null snapshot gives null.
    if (snapshot && !snapshot->heapTree() && file && snapshot == file->peak() && file->peakTree()) {
        return file->peakTree()->heapTree();
    }
    return snapshot ? snapshot->heapTree() : nullptr;
}

// The tree comparison and the site comparison are built from the same pair of trees that treeOf
// picks for each side. A null file or snapshot on either side gives an empty tree there.
Comparison::Comparison(const FileData *baselineFile, const SnapshotItem *baseline, const FileData *currentFile, const SnapshotItem *current)
    : m_baselineFile(baselineFile)
    , m_currentFile(currentFile)
    , m_baseline(baseline)
    , m_current(current)
    , m_tree(treeOf(baselineFile, baseline), treeOf(currentFile, current))
    , m_sites(treeOf(baselineFile, baseline), treeOf(currentFile, current))
    , m_event(eventOfSnapshot(currentFile, current))
{
    // The current side's event is preferred; when it has none, the baseline's is used. This way a
    // single xtree side is enough to format every value in its unit. For two massif files, m_event
    // stays empty.
    if (!m_event) {
        m_event = eventOfSnapshot(baselineFile, baseline);
    }
}

QString Comparison::formatValue(quint64 value) const
{
    // Without an event, values are costs and are formatted as sizes.
    return m_event ? formatEventValue(value, m_event->unit) : formatCost(value);
}

QString Comparison::formatValueChange(qint64 change) const
{
    // Bytes, or no event at all, go through the size formatting. Other units are shown as signed
    // block counts.
    if (!m_event || m_event->unit == XtreeEvent::Unit::Bytes) {
        return formatChange(change);
    }
    // The magnitude is taken by unsigned subtraction from zero, so even the most negative qint64
    // negates without overflow: for a change of -5, quint64(0) - quint64(-5) gives 5.
    const QString count = formatBlockCount(change < 0 ? quint64(0) - quint64(change) : quint64(change));
    return change < 0 ? i18nc("@item negative change of a count", "-%1", count) : i18nc("@item positive change of a count", "+%1", count);
}

// An empty string means the pair may be compared; otherwise the text says why not. The checks run
// in order: a callgrind-form xtree on either side, then two differing events, then a block-count
// event against a massif run.
QString Comparison::refusal(const FileData *baselineFile, const SnapshotItem *baseline, const FileData *currentFile, const SnapshotItem *current)
{
    if ((baselineFile && baselineFile->callgrindXtree()) || (currentFile && currentFile->callgrindXtree())) {
        return i18nc("@info",
                     "An xtree file in callgrind's form holds a call graph, without the whole stacks that a comparison needs. Valgrind writes "
                     "them in massif's form for a file name with .ms: --xtree-memory-file=NAME.ms.");
    }
    // The first entry is the baseline's event and the second is the current side's; either is
    // empty for a massif file or a null input.
    const std::optional<XtreeEvent> events[2] = {eventOfSnapshot(baselineFile, baseline), eventOfSnapshot(currentFile, current)};
    if (events[0] && events[1]) {
        if (events[0]->name != events[1]->name) {
            return i18nc("@info %1 and %2 xtree events",
                         "Two xtree files compare by the same event only: here %1 against %2. Choose the same event on both sides.",
                         events[0]->displayName(),
                         events[1]->displayName());
        }
        // Two xtree sides with the same event name are always accepted, whatever the unit.
        return {};
    }
    // From here on, at most one side has an event. An event in bytes can stand against a massif
    // run, but one in blocks cannot.
    const std::optional<XtreeEvent> &event = events[0] ? events[0] : events[1];
    if (event && event->unit == XtreeEvent::Unit::Blocks) {
        return i18nc("@info %1 an xtree event",
                     "%1 is a count of blocks, which a massif run does not measure: it compares with the run's bytes only by an event in bytes, such as "
                     "Currently allocated bytes.",
                     event->displayName());
    }
    return {};
}

Comparison Comparison::ofPeaks(const FileData *baselineFile, const FileData *currentFile)
{
    // A null file gives a null snapshot on its side, which the constructor and treeOf accept.
    return Comparison(baselineFile, baselineFile ? baselineFile->peak() : nullptr, currentFile, currentFile ? currentFile->peak() : nullptr);
}

// This is a linear search that returns the first snapshot with that number. It returns null for a
// null file or when no snapshot matches.
const SnapshotItem *Comparison::snapshotByNumber(const FileData *file, quint32 number)
{
    if (!file) {
        return nullptr;
    }
    const QList<SnapshotItem *> snapshots = file->snapshots();
    for (const SnapshotItem *snapshot : snapshots) {
        if (snapshot->number() == number) {
            return snapshot;
        }
    }
    return nullptr;
}

qint64 Comparison::change() const
{
    // A missing snapshot counts as a cost of zero, so a one-sided comparison shows the whole other
    // cost as the change.
    const quint64 baseline = m_baseline ? m_baseline->cost() : 0;
    const quint64 current = m_current ? m_current->cost() : 0;
    return costChange(baseline, current);
}

QString Comparison::formatChange(qint64 change)
{
    const QString size = formatCost(change < 0 ? quint64(0) - quint64(change) : quint64(change));
    return change < 0 ? i18nc("@item negative change of a size", "-%1", size) : i18nc("@item positive change of a size", "+%1", size);
}

QString Comparison::formatPercent(double percent)
{
    // The sign comes from the text and not from the number, so -0.04 prints as "-0.0%" and 0
    // prints as "+0.0%".
    const QString number = QLocale::system().toString(std::abs(percent), 'f', 1);
    return percent < 0 ? i18nc("@item negative change in percent", "-%1%", number) : i18nc("@item positive change in percent", "+%1%", number);
}

QColor Comparison::changeColor(qint64 change, quint64 largest)
{
    // With no change, or nothing to scale against, the result is a light grey; hue -1 makes the
    // colour achromatic.
    if (change == 0 || largest == 0) {
        return QColor::fromHsv(-1, 0, 225);
    }
    // The size is the change relative to the largest change, capped at 1. For a change of 50
    // against a largest of 200, size is 0.25 and saturation is 40 + int(53.75) = 93. Growth is red
    // (hue 0) and shrinkage is blue (hue 220).
    const double size = std::min(1.0, double(change < 0 ? quint64(0) - quint64(change) : quint64(change)) / double(largest));
    // Even a small change shows, faintly.
    const int saturation = 40 + int(size * 215.0);
    return QColor::fromHsv(change > 0 ? 0 : 220, saturation, 235);
}

QString Comparison::summary() const
{
    const quint64 baselineCost = m_baseline ? m_baseline->cost() : 0;
    const quint64 currentCost = m_current ? m_current->cost() : 0;
    const qint64 difference = change();
    // The percent is added only when the baseline is nonzero, which avoids a division by zero. For
    // a baseline of 200 and a difference of 50, it reads "+…, +25.0%".
    const QString changeText = baselineCost ? i18nc("@info:status change of the heap: size, percent",
                                                    "%1, %2",
                                                    formatValueChange(difference),
                                                    formatPercent(double(difference) * 100.0 / double(baselineCost)))
                                            : formatValueChange(difference);
    // Both snapshots must be present, and each must be its file's peak, or its file must be
    // unknown, for the text to say "Peak".
    const bool peaks =
        m_baseline && m_current && (!m_baselineFile || m_baselineFile->peak() == m_baseline) && (!m_currentFile || m_currentFile->peak() == m_current);
    QString heap;
    // The wording is chosen in order: an xtree event first, then peaks, then plain snapshot
    // numbers.
    if (m_event) {
        // An xtree tree has no peak and no time: it is its event.
        heap = i18nc("@info:status %1 xtree event, %2 baseline value, %3 current value, %4 change",
                     "%1 %2 -> %3 (%4)",
                     m_event->displayName(),
                     formatValue(baselineCost),
                     formatValue(currentCost),
                     changeText);
    } else if (peaks) {
        heap = i18nc(
            "@info:status %1 baseline cost, %2 current cost, %3 change", "Peak %1 -> %2 (%3)", formatCost(baselineCost), formatCost(currentCost), changeText);
    } else {
        heap = i18nc("@info:status snapshot numbers %1 and %3, costs %2 and %4, %5 change",
                     "Snapshot #%1 %2 -> snapshot #%3 %4 (%5)",
                     m_baseline ? QString::number(m_baseline->number()) : QStringLiteral("-"),
                     formatCost(baselineCost),
                     m_current ? QString::number(m_current->number()) : QStringLiteral("-"),
                     formatCost(currentCost),
                     changeText);
    }
    // The count comes from the site comparison at GrowthThreshold; the text that follows states
    // the 10%.
    const int grown = m_sites.grownSites(GrowthThreshold);
    QString text = i18nc("@info:status heap change; sites that grew",
                         "%1; %2",
                         heap,
                         i18ncp("@info:status", "%1 site grew by more than 10%", "%1 sites grew by more than 10%", grown));
    const QStringList differences = measuringDifferences();
    // The warning is added only when the runs differ in how they were measured.
    if (!differences.isEmpty()) {
        text = i18nc("@info:status %1 summary, %2 list of differences",
                     "%1; warning: the runs were measured differently (%2)",
                     text,
                     differences.join(i18nc("@info:status separator of a list", ", ")));
    }
    return text;
}

namespace {

// A massif option's values as the description gives them, in order.
QStringList optionValues(const FileData *file, const QString &option)
{
    QStringList values;
    const QString prefix = option + QLatin1Char('=');
    // Words are split on single spaces; each word starting with "option=" adds what follows the
    // "=". For example, "--alloc-fn=a --alloc-fn=b" gives a and b.
    const QStringList words = file->description().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        if (word.startsWith(prefix)) {
            values.append(word.mid(prefix.size()));
        }
    }
    return values;
}

// The last value of a yes/no option, as massif takes it, or its default.
QString switchValue(const FileData *file, const QString &option, const QString &defaultValue)
{
    const QStringList values = optionValues(file, option);
    // When an option is given more than once, the last value wins; an absent option takes the
    // default.
    return values.isEmpty() ? defaultValue : values.last();
}

} // namespace

bool Comparison::timeUnitsDiffer() const
{
    // This is false unless both files are known.
    return m_baselineFile && m_currentFile && m_baselineFile->timeUnit() != m_currentFile->timeUnit();
}

QStringList Comparison::measuringDifferences() const
{
    QStringList differences;
    // A file compared with itself, or with nothing, has no differences.
    if (!m_baselineFile || !m_currentFile || m_baselineFile == m_currentFile) {
        return differences;
    }
    if (timeUnitsDiffer()) {
        differences.append(
            i18nc("@info:status %1 and %2 time units such as i, ms, B", "time unit %1 and %2", m_baselineFile->timeUnit(), m_currentFile->timeUnit()));
    }
    // What each option changes: what the total counts, or which functions allocate.
    const std::pair<QString, QString> switches[] = {{QStringLiteral("--heap"), QStringLiteral("yes")},
                                                    {QStringLiteral("--stacks"), QStringLiteral("no")},
                                                    {QStringLiteral("--pages-as-heap"), QStringLiteral("no")}};
    for (const auto &[option, defaultValue] : switches) {
        // Comparing resolved values means that an explicit default, such as --heap=yes, matches a
        // run that omits the option.
        const QString before = switchValue(m_baselineFile, option, defaultValue);
        const QString after = switchValue(m_currentFile, option, defaultValue);
        if (before != after) {
            differences.append(i18nc("@info:status %1 massif option, %2 and %3 its values", "%1=%2 and %1=%3", option, before, after));
        }
    }
    for (const QString &option : {QStringLiteral("--alloc-fn"), QStringLiteral("--ignore-fn")}) {
        QStringList before = optionValues(m_baselineFile, option);
        QStringList after = optionValues(m_currentFile, option);
        // These options are compared as sets: sorting and removing duplicates makes their order
        // and any repeats irrelevant.
        before.sort();
        after.sort();
        before.removeDuplicates();
        after.removeDuplicates();
        if (before != after) {
            differences.append(i18nc("@info:status %1 massif option", "other %1 functions", option));
        }
    }
    return differences;
}
