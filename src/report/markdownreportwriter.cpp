/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "markdownreportwriter.h"
#include "xtreereporttext.h"

#include "formatting.h"

#include <KLocalizedString>

#include <algorithm>

using namespace Massif;

namespace {

// The run resets on any character other than a backtick, so "a``b`" gives 2.
qsizetype longestBacktickRun(const QString &text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Text of the profile in a table cell, shown as it is: a code span, whose
// contents Markdown does not interpret, with a fence longer than any run of
// backticks inside. Only "|" still needs its backslash, for the table.
QString codeCell(const QString &text)
{
    // An empty cell stays empty, because a fence with nothing inside would not form a code span.
    if (text.isEmpty()) {
        return QString();
    }
    // The fence is one longer than the longest inner run, so "a``b" is wrapped in three backticks
    // and the inner pair cannot close it.
    const QString fence(longestBacktickRun(text) + 1, QLatin1Char('`'));
    QString body = text;
    // The pipe is escaped even inside the span, because table cells are split before code spans
    // are parsed.
    body.replace(QLatin1Char('|'), QLatin1String("\\|"));
    // Pads both sides with a space. A backtick at either end would otherwise merge with the fence,
    // and one space is stripped from each side of a padded span, so the original text survives;
    // "`x" becomes "`` `x ``" and renders as "`x".
    if (body.startsWith(QLatin1Char('`')) || body.endsWith(QLatin1Char('`')) || body.startsWith(QLatin1Char(' '))) {
        body = QLatin1Char(' ') + body + QLatin1Char(' ');
    }
    return fence + body + fence;
}

// Our own words in a table cell: nothing in them is markup.
QString plainCell(QString text)
{
    // Backslashes every character that could start markup, so "a_b" becomes "a\_b" and "&" cannot
    // begin an entity.
    static const QString special = QStringLiteral("\\`*_[]<>|&~!#");
    QString result;
    for (const QChar c : text) {
        if (special.contains(c)) {
            result += QLatin1Char('\\');
        }
        result += c;
    }
    return result;
}

// A code block that no line of its contents can close.
QString codeBlock(const QStringList &lines)
{
    // A fenced block needs at least three backticks, and the fence must beat the longest run
    // inside. Contents holding "````" therefore get a fence of five.
    const QString fence(std::max<qsizetype>(3, longestBacktickRun(lines.join(QLatin1Char('\n'))) + 1), QLatin1Char('`'));
    return fence + QLatin1String("text\n") + lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + fence + QLatin1Char('\n');
}

} // namespace

namespace {

// A table of our words in the first row and figures below, the last column text: the profile's when @p lastFromProfile.
QString xtreeTable(const QStringList &columns, const QList<QStringList> &rows, bool lastFromProfile)
{
    // Every column but the last is right-aligned for figures; the last, textual column is
    // left-aligned.
    QString out = QLatin1String("|");
    QString rule = QLatin1String("|");
    for (qsizetype i = 0; i < columns.size(); ++i) {
        out += QLatin1Char(' ') + plainCell(columns.at(i)) + QLatin1String(" |");
        // Three columns give "|---:|---:|---|".
        rule += i + 1 < columns.size() ? QLatin1String("---:|") : QLatin1String("---|");
    }
    out += QLatin1Char('\n') + rule + QLatin1Char('\n');
    for (const QStringList &row : rows) {
        out += QLatin1Char('|');
        for (qsizetype i = 0; i < row.size(); ++i) {
            // Only the last cell of a row can be profile text; every other cell is our own words
            // and is escaped.
            const bool profile = lastFromProfile && i + 1 == row.size();
            out += QLatin1Char(' ') + (profile ? codeCell(row.at(i)) : plainCell(row.at(i))) + QLatin1String(" |");
        }
        out += QLatin1Char('\n');
    }
    return out;
}

} // namespace

// Writes the summary and events table first. The callgrind form then ends with the functions table
// and the stacks note, and the massif form goes on to the tree and sites.
QByteArray MarkdownReportWriter::writeXtree(const Report &report)
{
    QString out = QLatin1String("## ") + plainCell(i18nc("@title", "Memory report")) + QLatin1String("\n\n");
    out += QLatin1String("| | |\n|---|---|\n");
    const auto rows = XtreeReportText::summaryRows(report);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        // File and command are the profile's text; the kind is ours.
        const bool fromProfile = i + 1 < rows.size();
        out += QLatin1String("| ") + plainCell(rows.at(i).first) + QLatin1String(" | ") +
            (fromProfile ? codeCell(rows.at(i).second) : plainCell(rows.at(i).second)) + QLatin1String(" |\n");
    }
    QList<QStringList> events = XtreeReportText::eventRows(report);
    out += QLatin1String("\n### ") + plainCell(XtreeReportText::eventsHeading()) + QLatin1String("\n\n");
    out += xtreeTable(XtreeReportText::eventColumns(), events, false);
    if (report.xtree.callgrindForm) {
        out += QLatin1String("\n### ") + plainCell(XtreeReportText::functionsHeading(report)) + QLatin1String("\n\n");
        out += xtreeTable(XtreeReportText::functionColumns(report), XtreeReportText::functionRows(report), true);
        out += QLatin1Char('\n') + plainCell(XtreeReportText::stacksNote()) + QLatin1Char('\n');
        return out.toUtf8();
    }
    // The heading's first line heads the section; the rest says what it shows.
    const QStringList heading = XtreeReportText::treeHeading(report).split(QLatin1Char('\n'));
    // split always returns at least one element, so first() has something to take even when the
    // heading has no newline.
    out += QLatin1String("\n### ") + plainCell(heading.first()) + QLatin1String("\n\n");
    if (heading.size() > 1) {
        // The remaining heading lines are joined with spaces into a single paragraph under the
        // section heading.
        out += plainCell(heading.mid(1).join(QLatin1Char(' '))) + QLatin1String("\n\n");
    }
    const QStringList tree = XtreeReportText::treeLines(report);
    // With no tree lines the heading is still written, but the empty code block is left out.
    if (!tree.isEmpty()) {
        out += codeBlock(tree);
    }
    out += QLatin1String("\n### ") + plainCell(XtreeReportText::sitesHeading(report)) + QLatin1String("\n\n");
    out += xtreeTable(XtreeReportText::siteColumns(report), XtreeReportText::siteRows(report), true);
    return out.toUtf8();
}

// Xtree reports take their own path. Otherwise every section heading is written even when its
// table or block is empty, and the two comparison sections appear only with a baseline.
QByteArray MarkdownReportWriter::write(const Report &report) const
{
    if (report.xtree.present) {
        return writeXtree(report);
    }
    QString out = QLatin1String("## ") + plainCell(i18nc("@title", "Memory report")) + QLatin1String("\n\n");
    out += QLatin1String("| | |\n|---|---|\n");
    const QList<SummaryRow> rows = summaryRows(report);
    for (const SummaryRow &row : rows) {
        // Profile values become code spans and shown as typed; our own values are escaped instead.
        out += QLatin1String("| ") + plainCell(row.title) + QLatin1String(" | ") + (row.fromProfile ? codeCell(row.value) : plainCell(row.value)) +
            QLatin1String(" |\n");
    }
    const QStringList held = heldLines(report);
    if (!held.isEmpty()) {
        // The held-at-end block appears only when there are lines, and it has no heading of its
        // own.
        out += QLatin1Char('\n') + plainCell(i18nc("@info", "Held at the last snapshot by:")) + QLatin1String("\n\n") + codeBlock(held);
    }

    out += QLatin1String("\n### ") + plainCell(treeHeading(report)) + QLatin1String("\n\n");
    const QStringList tree = treeLines(report);
    if (!tree.isEmpty()) {
        out += codeBlock(tree);
    }

    out += QLatin1String("\n### ") + plainCell(sitesHeading(report)) + QLatin1String("\n\n");
    if (!report.topSites.isEmpty()) {
        out += sitesTable(report);
    }
    out += QLatin1String("\n### ") + plainCell(growthHeading(report)) + QLatin1String("\n\n");
    if (!report.growthSuspects.isEmpty()) {
        out += growthTable(report);
    }
    if (report.hasBaseline) {
        out += QLatin1String("\n### ") + plainCell(treeChangesHeading(report)) + QLatin1String("\n\n");
        const QStringList changes = treeChangeLines(report);
        if (!changes.isEmpty()) {
            out += codeBlock(changes);
        }
        out += QLatin1String("\n### ") + plainCell(siteChangesHeading(report)) + QLatin1String("\n\n");
        if (!report.baseline.topSites.isEmpty()) {
            out += siteChangesTable(report);
        }
    }
    return out.toUtf8();
}

// Gives each site a rounded figure and the exact byte count. A below-threshold site's function
// text is our own words, so it is escaped rather than put in a code span.
QString MarkdownReportWriter::sitesTable(const Report &report)
{
    QString out;
    out += QLatin1String("| # | ") + plainCell(i18nc("@title:column", "Peak")) + QLatin1String(" | ") + plainCell(i18nc("@title:column", "Bytes")) +
        QLatin1String(" | ") + plainCell(i18nc("@title:column", "Snapshot")) + QLatin1String(" | ") + plainCell(i18nc("@title:column", "Function")) +
        QLatin1String(" |\n|---:|---:|---:|---|---|\n");
    for (qsizetype i = 0; i < report.topSites.size(); ++i) {
        const Report::Site &site = report.topSites.at(i);
        // The multi-argument arg substitutes all places in one pass, so a "%2" inside a function
        // name is not replaced again.
        out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 |\n")
                   .arg(QString::number(i + 1),
                        plainCell(formatCost(site.peakBytes)),
                        QString::number(site.peakBytes),
                        plainCell(snapshotPlace(site.peakSnapshot, report.timeUnit)),
                        site.belowThreshold ? plainCell(siteFunction(site)) : codeCell(siteFunction(site)));
    }
    return out;
}

// Rows come from shownSuspects, not from growthSuspects, so the "#" numbering follows the shown
// list. Growth gets a "+" in the rounded column, and the raw count follows it.
QString MarkdownReportWriter::growthTable(const Report &report)
{
    QString out = QLatin1String("| # | ") + plainCell(i18nc("@title:column", "Grown")) + QLatin1String(" | ") + plainCell(i18nc("@title:column", "Bytes")) +
        QLatin1String(" | ") + plainCell(i18nc("@title:column bytes at the last detailed snapshot", "Last")) + QLatin1String(" | ") +
        plainCell(i18nc("@title:column", "Function")) + QLatin1String(" | ") + plainCell(i18nc("@title:column why a site is a growth suspect", "Why")) +
        QLatin1String(" |\n|---:|---:|---:|---:|---|---|\n");
    const QList<Report::GrowthSuspect> suspects = shownSuspects(report);
    for (qsizetype i = 0; i < suspects.size(); ++i) {
        const Report::GrowthSuspect &suspect = suspects.at(i);
        out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 |\n")
                   .arg(QString::number(i + 1),
                        plainCell(QLatin1Char('+') + formatCost(suspect.grownBytes)),
                        QString::number(suspect.grownBytes),
                        plainCell(formatCost(suspect.lastBytes)),
                        codeCell(growthSuspectFunction(suspect)),
                        plainCell(suspect.reason));
    }
    return out;
}

// The "Bytes" column holds the exact signed change, while the change, baseline and current columns
// are rounded for reading.
QString MarkdownReportWriter::siteChangesTable(const Report &report)
{
    QString out = QLatin1String("| # | ") + plainCell(i18nc("@title:column", "Change")) + QLatin1String(" | ") +
        plainCell(i18nc("@title:column change in percent", "%")) + QLatin1String(" | ") + plainCell(i18nc("@title:column", "Baseline")) + QLatin1String(" | ") +
        plainCell(i18nc("@title:column", "Current")) + QLatin1String(" | ") + plainCell(i18nc("@title:column", "Bytes")) + QLatin1String(" | ") +
        plainCell(i18nc("@title:column", "Function")) + QLatin1String(" |\n|---:|---:|---:|---:|---:|---:|---|\n");
    const QList<Report::SiteChange> &sites = report.baseline.topSites;
    for (qsizetype i = 0; i < sites.size(); ++i) {
        const Report::SiteChange &site = sites.at(i);
        const QString function = siteChangeFunction(site);
        out += QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 |\n")
                   .arg(QString::number(i + 1),
                        plainCell(changeText(site.change())),
                        plainCell(changePercentText(site.baselineBytes, site.currentBytes)),
                        plainCell(formatCost(site.baselineBytes)),
                        plainCell(formatCost(site.currentBytes)),
                        QString::number(site.change()),
                        site.belowThreshold ? plainCell(function) : codeCell(function));
    }
    return out;
}
