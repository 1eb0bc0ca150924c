/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "reportwriter.h"
#include "costchange.h"

#include "comparison.h"
#include "formatting.h"
#include "growthanalysis.h"
#include "jsonreportwriter.h"
#include "markdownreportwriter.h"
#include "plaintext.h"
#include "textreportwriter.h"

#include <KLocalizedString>

#include <QLocale>

#include <cmath>

#include <functional>

#include <algorithm>

using namespace Massif;

ReportWriter::~ReportWriter() = default;

// Builds the writer for the format given, one per enum value; the caller owns the result, which is
// null only for a value outside the enum.
std::unique_ptr<ReportWriter> ReportWriter::create(Format format)
{
    switch (format) {
    case Text:
        return std::make_unique<TextReportWriter>();
    case Markdown:
        return std::make_unique<MarkdownReportWriter>();
    case Json:
        return std::make_unique<JsonReportWriter>();
    }
    return nullptr;
}

// Matches the name exactly and case-sensitively; on an unknown name it returns false and leaves
// *format as it was.
bool ReportWriter::formatFromName(const QString &name, Format *format)
{
    if (name == QLatin1String("text")) {
        *format = Text;
    } else if (name == QLatin1String("markdown")) {
        *format = Markdown;
    } else if (name == QLatin1String("json")) {
        *format = Json;
    } else {
        return false;
    }
    return true;
}

// A site below the threshold, or one with no function, is shown only as "below threshold", and its
// location is dropped; otherwise the location, when known, follows the function in parentheses.
QString ReportWriter::siteFunction(const Report::Site &site)
{
    if (site.belowThreshold || site.function.isEmpty()) {
        return i18n("below threshold");
    }
    QString text = readableText(shortenTemplates(site.function));
    if (!site.location.isEmpty()) {
        text += QLatin1String(" (") + readableText(site.location) + QLatin1Char(')');
    }
    return text;
}

QString ReportWriter::nodeText(const QByteArray &label)
{
    return readableText(displayLabel(label));
}

// Below 1000 bytes only the formatted cost is shown. From 1000 up, the exact count is added with
// the system locale's grouping, so 1500 becomes the formatted cost followed by "(1,500 B)" in an
// English locale.
QString ReportWriter::bytesText(quint64 bytes)
{
    // Below a kilobyte the size already is the exact count.
    if (bytes < 1000) {
        return formatCost(bytes);
    }
    return i18nc("@info size and exact byte count", "%1 (%2 B)", formatCost(bytes), QLocale::system().toString(bytes));
}

QString ReportWriter::timeText(double time)
{
    // Uses 15 significant digits instead of the default six, so a large time such as 123456789 is
    // printed in full rather than as 1.23457e+08.
    return QString::number(time, 'g', 15);
}

QString ReportWriter::snapshotPlace(const Report::Snapshot &snapshot, const QString &timeUnit)
{
    return i18nc("@info snapshot number, its time and the time unit", "#%1, time %2 %3", snapshot.number, timeText(snapshot.time), readableText(timeUnit));
}

// When the report has a tree notice and the chosen snapshot is not the peak, the name says the
// chosen snapshot stands in for the peak because the peak has no tree; otherwise it is named by
// the user's snapshot choice.
QString ReportWriter::chosenName(const Report &report)
{
    if (!report.treeNotice.isEmpty() && report.chosen.number != report.peak.number) {
        return i18nc(
            "@info %2: the peak snapshot's number", "#%1 (the largest with a heap tree; the peak, #%2, has none)", report.chosen.number, report.peak.number);
    }
    return snapshotName(report.chosen, report.options.snapshot);
}

// The peak and the last choices each add a word to the number. A numbered choice, like any other
// value, falls through to the bare "#n".
QString ReportWriter::snapshotName(const Report::Snapshot &snapshot, ReportOptions::SnapshotChoice choice)
{
    switch (choice) {
    case ReportOptions::PeakSnapshot:
        return i18nc("@info", "#%1 (the peak)", snapshot.number);
    case ReportOptions::LastSnapshot:
        return i18nc("@info", "#%1 (the last)", snapshot.number);
    case ReportOptions::NumberedSnapshot:
        break;
    }
    return i18nc("@info", "#%1", snapshot.number);
}

QString ReportWriter::changeText(qint64 change)
{
    return Comparison::formatChange(change);
}

// Four cases: both sizes zero give 0%, only the current size gives "new", only the baseline gives
// "gone", and otherwise the percent is relative to the baseline. The sizes are converted to double
// first, so shrinking does not wrap: 300 -> 200 gives -33.33..., and 200 -> 300 gives +50.
QString ReportWriter::changePercentText(quint64 baselineBytes, quint64 currentBytes)
{
    if (baselineBytes == 0) {
        return currentBytes == 0 ? Comparison::formatPercent(0.0) : i18nc("@info a site or tree entry only the current run has", "new");
    }
    if (currentBytes == 0) {
        return i18nc("@info a site or tree entry only the baseline has", "gone");
    }
    return Comparison::formatPercent((double(currentBytes) - double(baselineBytes)) * 100.0 / double(baselineBytes));
}

// A moved entry names where it used to be. That is the location part of its baseline label, or the
// whole display label when that label has no location part.
QString ReportWriter::nodeChangeText(const Report::NodeChange &node)
{
    QString text = nodeText(node.label);
    if (node.moved && !node.baselineLabel.isEmpty()) {
        const LabelPieces pieces = splitLabelPieces(node.baselineLabel);
        text = i18nc("@info tree entry whose source line changed; %2 is its old location",
                     "%1, moved from %2",
                     text,
                     readableText(pieces.location.isEmpty() ? displayLabel(node.baselineLabel) : pieces.location));
    }
    return text;
}

// Copies the three fields into a plain Site so that a change is formatted by exactly the same
// rules as a site, including the below-threshold case.
QString ReportWriter::siteChangeFunction(const Report::SiteChange &site)
{
    Report::Site plain;
    plain.function = site.function;
    plain.location = site.location;
    plain.belowThreshold = site.belowThreshold;
    return siteFunction(plain);
}

// Always two decimals, so 12.5 becomes "12.50%" and the share columns line up.
QString ReportWriter::shareText(double share)
{
    return QString::number(share, 'f', 2) + QLatin1Char('%');
}

// Builds the summary rows in a fixed order; warning rows appear only when there is a warning, and
// the baseline rows only when the report has a baseline.
QList<ReportWriter::SummaryRow> ReportWriter::summaryRows(const Report &report)
{
    QList<SummaryRow> rows;
    rows.append({i18nc("@label", "File"), readableText(report.source), true});
    if (!report.warning.isEmpty()) {
        rows.append({i18nc("@label", "Warning"), readableText(report.warning), false});
    }
    rows.append({i18nc("@label", "Command"), readableText(report.command), true});
    rows.append({i18nc("@label", "Massif options"), readableText(report.description), true});
    rows.append({i18nc("@label", "Time unit"), readableText(report.timeUnit), true});
    rows.append({i18nc("@label", "Snapshots"),
                 i18ncp("@info", "%2, %1 with a heap tree", "%2, %1 with a heap tree", report.detailedCount, report.snapshotCount),
                 false});
    rows.append({i18nc("@label", "Peak"),
                 i18nc("@info size at snapshot", "%1 at snapshot %2", bytesText(report.peak.cost()), snapshotPlace(report.peak, report.timeUnit)),
                 false});
    rows.append({i18nc("@label", "Peak parts"),
                 i18nc("@info the parts of the peak",
                       "heap %1, extra heap %2, stacks %3",
                       formatCost(report.peak.heap),
                       formatCost(report.peak.extraHeap),
                       formatCost(report.peak.stacks)),
                 false});
    // The overhead share is the extra heap over heap plus extra heap: for a heap of 900 and an
    // extra heap of 100, it is 10.00%.
    rows.append({i18nc("@label allocator overhead", "Overhead"),
                 i18nc("@info the extra heap at the peak and its share of all the heap",
                       "%1 of allocator overhead (extra heap) at the peak, %2 of heap and extra heap",
                       formatCost(report.peak.extraHeap),
                       shareText(Report::share(report.peak.extraHeap, report.peak.heap + report.peak.extraHeap))),
                 false});
    rows.append({i18nc("@label", "Growth suspects"), growthSummary(report), false});
    // The file cannot tell whether its last snapshot was taken at the exit: "held", not "leaked".
    rows.append({i18nc("@label", "Last snapshot"),
                 i18nc("@info snapshot, the bytes it holds and their share of the peak",
                       "%1, holding %2, %3 of the peak",
                       snapshotPlace(report.last, report.timeUnit),
                       bytesText(report.last.cost()),
                       shareText(Report::share(report.last.cost(), report.peak.cost()))),
                 false});
    // The allocators row appears only when custom allocators were given.
    if (!report.options.allocators.isEmpty()) {
        rows.append({i18nc("@label", "Custom allocators"), readableText(report.options.allocators.join(QLatin1String(", "))), true});
    }
    if (report.hasBaseline) {
        const Report::Baseline &baseline = report.baseline;
        rows.append({i18nc("@label", "Baseline"), readableText(baseline.source), true});
        if (!baseline.warning.isEmpty()) {
            rows.append({i18nc("@label", "Baseline warning"), readableText(baseline.warning), false});
        }
        rows.append({i18nc("@label", "Baseline peak"),
                     i18nc("@info size at snapshot", "%1 at snapshot %2", bytesText(baseline.peak.cost()), snapshotPlace(baseline.peak, baseline.timeUnit)),
                     false});
        rows.append({i18nc("@label", "Change"), readableText(baseline.summary), false});
    }
    return rows;
}

namespace {

// Lines of number columns, aligned to the right, and a last column of text
// (the tree's drawing and label), aligned to the left.
class AlignedLines
{
public:
    // Convenience form for the usual three columns: share, size and text.
    void add(const QString &share, const QString &size, const QString &text)
    {
        add(QStringList {share, size, text});
    }

    // The width list grows to the widest row seen. Each column keeps the longest cell it has held,
    // so the widths are known only after every row has been added.
    void add(const QStringList &cells)
    {
        m_rows.append(cells);
        if (m_widths.size() < cells.size()) {
            m_widths.resize(cells.size());
        }
        for (qsizetype i = 0; i < cells.size(); ++i) {
            m_widths[i] = std::max(m_widths[i], cells.at(i).size());
        }
    }

    // Each cell but the last is right-justified to its column's width and followed by two spaces.
    // The last cell is appended as is, so labels of any length never pad the other columns. With
    // widths 6 and 3, the row "1.5%", "10", "x" becomes "  1.5%   10  x".
    QStringList lines() const
    {
        QStringList result;
        for (const QStringList &row : m_rows) {
            QString line;
            for (qsizetype i = 0; i + 1 < row.size(); ++i) {
                line += row.at(i).rightJustified(m_widths.at(i)) + QLatin1String("  ");
            }
            result.append(line + row.last());
        }
        return result;
    }

private:
    QList<QStringList> m_rows;
    QList<qsizetype> m_widths;
};

QString omittedText(int count, double minShare)
{
    return i18ncp("@info", "(%1 more below %2%)", "(%1 more below %2%)", count, QString::number(minShare, 'g', 6));
}

} // namespace

// Shares here are of the last snapshot's total, not of the peak's. All the entries left out are
// summed into one trailing line.
QStringList ReportWriter::heldLines(const Report &report)
{
    // The lines are collected first and aligned at the end, because a column's width depends on
    // every row.
    AlignedLines lines;
    const quint64 total = report.last.cost();
    for (const Report::Node &node : report.heldAtEnd) {
        lines.add(shareText(Report::share(node.bytes, total)), formatCost(node.bytes), nodeText(node.label));
    }
    if (report.heldAtEndOmitted > 0) {
        lines.add(shareText(Report::share(report.heldAtEndOmittedBytes, total)),
                  formatCost(report.heldAtEndOmittedBytes),
                  omittedText(report.heldAtEndOmitted, report.options.minShare));
    }
    return lines.lines();
}

// A snapshot without a tree gets a one-line notice with its size. Otherwise the plural form
// follows the depth (%1), which is why depth comes first among the arguments.
QString ReportWriter::treeHeading(const Report &report)
{
    if (!report.chosen.hasTree) {
        return i18nc("@info",
                     "Snapshot %1, time %2 %3: %4; it has no heap tree (not a detailed snapshot).",
                     chosenName(report),
                     timeText(report.chosen.time),
                     readableText(report.timeUnit),
                     bytesText(report.chosen.cost()));
    }
    return i18ncp("@info",
                  "Heap tree of snapshot %2, time %3 %4: %5\n(down to %1 level; entries below %6% of the snapshot left out)",
                  "Heap tree of snapshot %2, time %3 %4: %5\n(down to %1 levels; entries below %6% of the snapshot left out)",
                  report.options.depth,
                  chosenName(report),
                  timeText(report.chosen.time),
                  readableText(report.timeUnit),
                  bytesText(report.chosen.cost()),
                  QString::number(report.options.minShare, 'g', 6));
}

// Returns no lines when the chosen snapshot has no tree, so callers can print the heading alone.
QStringList ReportWriter::treeLines(const Report &report)
{
    if (!report.chosen.hasTree) {
        return {};
    }
    AlignedLines lines;
    const quint64 total = report.chosen.cost();
    const double minShare = report.options.minShare;
    // prefix: the drawing of the levels above; last: whether the node closes its list.
    std::function<void(const Report::Node &, const QString &)> addChildren = [&](const Report::Node &node, const QString &prefix) {
        const qsizetype count = node.children.size() + (node.omittedChildren > 0 ? 1 : 0);
        for (qsizetype i = 0; i < count; ++i) {
            const bool last = i == count - 1;
            const QString branch = prefix + (last ? QStringLiteral("└─ ") : QStringLiteral("├─ "));
            if (i < node.children.size()) {
                const Report::Node &child = node.children.at(i);
                lines.add(shareText(Report::share(child.bytes, total)), formatCost(child.bytes), branch + nodeText(child.label));
                // Under a child that is not last, the prefix gains "│  " so the vertical line runs
                // on to its later siblings; under the last child it gains blanks.
                addChildren(child, prefix + (last ? QStringLiteral("   ") : QStringLiteral("│  ")));
            } else {
                lines.add(
                    shareText(Report::share(node.omittedBytes, total)), formatCost(node.omittedBytes), branch + omittedText(node.omittedChildren, minShare));
            }
        }
    };
    // The root is drawn without a branch, and every share, the root's included, is taken of the
    // chosen snapshot's total.
    lines.add(shareText(Report::share(report.tree.bytes, total)), formatCost(report.tree.bytes), nodeText(report.tree.label));
    addChildren(report.tree, QString());
    return lines.lines();
}

// A zero site count is explained as no snapshot having a heap tree. Otherwise the heading gives
// how many sites are shown out of how many there are.
QString ReportWriter::sitesHeading(const Report &report)
{
    if (report.siteCount == 0) {
        return i18nc("@info", "No allocation sites: no snapshot has a heap tree.");
    }
    return i18ncp("@info",
                  "Top allocation site (%1 of %2), by its peak:",
                  "Top allocation sites (%1 of %2), by their peak:",
                  int(report.topSites.size()),
                  report.siteCount);
}

// Reports not judged when fewer snapshots with a tree exist than GrowthAnalysis::MinimumDetailed
// requires, and none when the list is empty. Otherwise it names the first suspect in the list and
// its growth, with the count as the plural argument.
QString ReportWriter::growthSummary(const Report &report)
{
    if (!report.growthJudged) {
        return i18nc("@info", "not judged: %1 snapshots with a heap tree, %2 needed", report.detailedCount, int(GrowthAnalysis::MinimumDetailed));
    }
    if (report.growthSuspects.isEmpty()) {
        return i18nc("@info no site kept growing", "none");
    }
    const Report::GrowthSuspect &first = report.growthSuspects.first();
    return i18ncp("@info %2: a function, %3: a size",
                  "one, %2, grown by %3",
                  "%1, the most grown %2, by %3",
                  int(report.growthSuspects.size()),
                  growthSuspectFunction(first),
                  formatCost(first.grownBytes));
}

QString ReportWriter::growthHeading(const Report &report)
{
    if (!report.growthJudged) {
        return i18nc("@info", "No growth suspects: too few snapshots with a heap tree to judge growth.");
    }
    if (report.growthSuspects.isEmpty()) {
        return i18nc("@info", "No growth suspects: no site kept growing to the last snapshot.");
    }
    // The first count is the suspects shown, capped by topSites; the second is all of them.
    return i18ncp("@info",
                  "Growth suspect (%1 of %2), by the bytes it grew by:",
                  "Growth suspects (%1 of %2), by the bytes they grew by:",
                  int(shownSuspects(report).size()),
                  int(report.growthSuspects.size()));
}

// Takes at most topSites suspects. A negative topSites is clamped to zero, which gives an empty
// list, and a value above the count gives the whole list.
QList<Report::GrowthSuspect> ReportWriter::shownSuspects(const Report &report)
{
    return report.growthSuspects.mid(0, std::max(0, report.options.topSites));
}

// Suspects carry no threshold flag, so they only fall back to "below threshold" when their
// function is empty.
QString ReportWriter::growthSuspectFunction(const Report::GrowthSuspect &suspect)
{
    Report::Site plain;
    plain.function = suspect.function;
    plain.location = suspect.location;
    return siteFunction(plain);
}

// Without a tree on either compared snapshot, the heading is just a notice. Otherwise it states
// the change in total size from the baseline snapshot to the chosen one.
QString ReportWriter::treeChangesHeading(const Report &report)
{
    const Report::Baseline &baseline = report.baseline;
    if (!baseline.hasTree) {
        return i18nc("@info",
                     "Neither snapshot %1 of the baseline nor snapshot %2 has a heap tree to compare.",
                     snapshotName(baseline.compared, report.options.baselineSnapshot),
                     chosenName(report));
    }
    return i18ncp("@info",
                  "Heap tree changes from snapshot %2 of the baseline to snapshot %3: %4\n(down to %1 level; changes below %5% of the larger "
                  "snapshot left out)",
                  "Heap tree changes from snapshot %2 of the baseline to snapshot %3: %4\n(down to %1 levels; changes below %5% of the larger "
                  "snapshot left out)",
                  report.options.depth,
                  snapshotName(baseline.compared, report.options.baselineSnapshot),
                  chosenName(report),
                  changeText(costChange(baseline.compared.cost(), report.chosen.cost())),
                  QString::number(report.options.minShare, 'g', 6));
}

// Rows have five columns: change, percent, baseline size followed by "->", current size, and the
// drawn label. Keeping the same column count in every row keeps the alignment consistent.
QStringList ReportWriter::treeChangeLines(const Report &report)
{
    const Report::Baseline &baseline = report.baseline;
    if (!baseline.hasTree) {
        return {};
    }
    AlignedLines lines;
    const auto addLine = [&lines](const Report::NodeChange &node, const QString &text) {
        lines.add({changeText(node.change()),
                   changePercentText(node.baselineBytes, node.currentBytes),
                   formatCost(node.baselineBytes) + QLatin1String(" ->"),
                   formatCost(node.currentBytes),
                   text});
    };
    // Same drawing as treeLines. The summary of omitted children gives only its total change and
    // leaves the percent and size columns empty, which then pad as blanks.
    std::function<void(const Report::NodeChange &, const QString &)> addChildren = [&](const Report::NodeChange &node, const QString &prefix) {
        const qsizetype count = node.children.size() + (node.omittedChildren > 0 ? 1 : 0);
        for (qsizetype i = 0; i < count; ++i) {
            const bool last = i == count - 1;
            const QString branch = prefix + (last ? QStringLiteral("└─ ") : QStringLiteral("├─ "));
            if (i < node.children.size()) {
                const Report::NodeChange &child = node.children.at(i);
                addLine(child, branch + nodeChangeText(child));
                addChildren(child, prefix + (last ? QStringLiteral("   ") : QStringLiteral("│  ")));
            } else {
                lines.add({changeText(node.omittedChange),
                           QString(),
                           QString(),
                           QString(),
                           branch +
                               i18ncp("@info",
                                      "(%1 more changed by less than %2%, or not at all)",
                                      "(%1 more changed by less than %2%, or not at all)",
                                      node.omittedChildren,
                                      QString::number(report.options.minShare, 'g', 6))});
            }
        }
    };
    // The root comes first without a branch, so the whole-tree change heads the listing.
    addLine(baseline.tree, nodeChangeText(baseline.tree));
    addChildren(baseline.tree, QString());
    return lines.lines();
}

// Three cases: no sites at all, sites none of which changed, or the largest changes shown out of
// the changed ones and out of all the sites.
QString ReportWriter::siteChangesHeading(const Report &report)
{
    const Report::Baseline &baseline = report.baseline;
    if (baseline.siteCount == 0) {
        return i18nc("@info", "No allocation sites to compare: neither snapshot has a heap tree.");
    }
    if (baseline.changedSiteCount == 0) {
        return i18ncp("@info",
                      "Allocation sites of the compared snapshots: none of the %1 changed.",
                      "Allocation sites of the compared snapshots: none of the %1 changed.",
                      baseline.siteCount);
    }
    return i18ncp("@info",
                  "Largest site change (%1 of %2 changed, %3 sites in all), by its size:",
                  "Largest site changes (%1 of %2 changed, %3 sites in all), by their size:",
                  int(baseline.topSites.size()),
                  baseline.changedSiteCount,
                  baseline.siteCount);
}

// Sites are numbered from 1 in list order. The number is its own right-justified column, so "9."
// and "10." line up at the dot.
QStringList ReportWriter::siteChangeLines(const Report &report)
{
    AlignedLines lines;
    const QList<Report::SiteChange> &sites = report.baseline.topSites;
    for (qsizetype i = 0; i < sites.size(); ++i) {
        const Report::SiteChange &site = sites.at(i);
        lines.add({QString::number(i + 1) + QLatin1Char('.'),
                   changeText(site.change()),
                   changePercentText(site.baselineBytes, site.currentBytes),
                   formatCost(site.baselineBytes) + QLatin1String(" ->"),
                   formatCost(site.currentBytes),
                   siteChangeFunction(site)});
    }
    return lines.lines();
}
