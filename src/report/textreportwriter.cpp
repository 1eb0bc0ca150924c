/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "textreportwriter.h"
#include "xtreereporttext.h"

#include "formatting.h"

#include <KLocalizedString>

#include <algorithm>

using namespace Massif;

// Xtree files get their own layout. It starts with the same aligned summary, then the events
// table. Callgrind's form follows with its ranked functions table and a note on the missing
// stacks; massif's form follows with the tree and the sites table.
QByteArray TextReportWriter::writeXtree(const Report &report)
{
    QString out;
    const auto rows = XtreeReportText::summaryRows(report);
    // Width is the longest title plus its colon, and each title is padded to width + 2. Titles
    // "File" and "Command" give width 8, so "File:" is padded to 10 characters and every value
    // starts in column 10.
    qsizetype width = 0;
    for (const auto &row : rows) {
        width = std::max(width, row.first.size() + 1);
    }
    for (const auto &row : rows) {
        out += QString(row.first + QLatin1Char(':')).leftJustified(width + 2) + row.second + QLatin1Char('\n');
    }
    // Each section is a blank line, its heading, then its lines indented by two spaces.
    const auto section = [&out](const QString &heading, const QStringList &lines) {
        out += QLatin1Char('\n') + heading + QLatin1Char('\n');
        for (const QString &line : lines) {
            out += QLatin1String("  ") + line + QLatin1Char('\n');
        }
    };
    section(XtreeReportText::eventsHeading(), XtreeReportText::alignedLines(XtreeReportText::eventRows(report)));
    if (report.xtree.callgrindForm) {
        section(XtreeReportText::functionsHeading(report),
                XtreeReportText::alignedLines(QList<QStringList> {XtreeReportText::functionColumns(report)} + XtreeReportText::functionRows(report)));
        out += QLatin1Char('\n') + XtreeReportText::stacksNote() + QLatin1Char('\n');
    } else {
        section(XtreeReportText::treeHeading(report), XtreeReportText::treeLines(report));
        section(XtreeReportText::sitesHeading(report),
                XtreeReportText::alignedLines(QList<QStringList> {XtreeReportText::siteColumns(report)} + XtreeReportText::siteRows(report)));
    }
    return out.toUtf8();
}

// An xtree report never reaches the heap layout below. Every other report gets the summary, the
// held entries, the tree, the top sites and the growth suspects, plus the baseline comparison when
// there is one.
QByteArray TextReportWriter::write(const Report &report) const
{
    if (report.xtree.present) {
        return writeXtree(report);
    }
    QString out;
    const QList<SummaryRow> rows = summaryRows(report);
    qsizetype width = 0;
    for (const auto &row : rows) {
        width = std::max(width, row.title.size() + 1);
    }
    // The held lines start where the summary values start, so they read as a continuation of the
    // last summary row.
    const QString indent(width + 2, QLatin1Char(' '));
    for (const auto &row : rows) {
        out += QString(row.title + QLatin1Char(':')).leftJustified(width + 2) + row.value + QLatin1Char('\n');
    }
    const QStringList held = heldLines(report);
    for (const QString &line : held) {
        out += indent + line + QLatin1Char('\n');
    }

    out += QLatin1Char('\n') + treeHeading(report) + QLatin1Char('\n');
    const QStringList tree = treeLines(report);
    for (const QString &line : tree) {
        out += QLatin1String("  ") + line + QLatin1Char('\n');
    }

    out += QLatin1Char('\n') + sitesHeading(report) + QLatin1Char('\n');
    // Sizes and places are made in a first pass so their widest entries are known before any line
    // is written.
    QStringList sizes;
    qsizetype sizeWidth = 0;
    qsizetype placeWidth = 0;
    QStringList places;
    for (const Report::Site &site : report.topSites) {
        sizes.append(formatCost(site.peakBytes));
        places.append(i18nc("@info where a site peaked", "at %1", snapshotPlace(site.peakSnapshot, report.timeUnit)));
        sizeWidth = std::max(sizeWidth, sizes.last().size());
        placeWidth = std::max(placeWidth, places.last().size());
    }
    // Rank numbers are padded to the digit count of the last rank: with 12 sites, rankWidth is 2
    // and the first line begins "   1.".
    const int rankWidth = QString::number(report.topSites.size()).size();
    for (qsizetype i = 0; i < report.topSites.size(); ++i) {
        // A positive field width in arg pads on the left. Sizes are right-aligned and places
        // left-aligned, so the function names start in one column.
        out += QStringLiteral("  %1. %2  %3  %4\n")
                   .arg(i + 1, rankWidth)
                   .arg(sizes.at(i).rightJustified(sizeWidth), places.at(i).leftJustified(placeWidth), siteFunction(report.topSites.at(i)));
    }

    out += QLatin1Char('\n') + growthHeading(report) + QLatin1Char('\n');
    const QList<Report::GrowthSuspect> suspects = shownSuspects(report);
    QStringList grown;
    qsizetype grownWidth = 0;
    for (const Report::GrowthSuspect &suspect : suspects) {
        grown.append(QLatin1Char('+') + formatCost(suspect.grownBytes));
        grownWidth = std::max(grownWidth, grown.last().size());
    }
    const int suspectRankWidth = QString::number(suspects.size()).size();
    // The reason goes below its site, under the function.
    const QString reasonIndent(2 + suspectRankWidth + 2 + grownWidth + 2, QLatin1Char(' '));
    for (qsizetype i = 0; i < suspects.size(); ++i) {
        out += QStringLiteral("  %1. %2  %3\n").arg(i + 1, suspectRankWidth).arg(grown.at(i).rightJustified(grownWidth), growthSuspectFunction(suspects.at(i)));
        out += reasonIndent + suspects.at(i).reason + QLatin1Char('\n');
    }

    // Both comparison sections appear only when the report has a baseline.
    if (report.hasBaseline) {
        out += QLatin1Char('\n') + treeChangesHeading(report) + QLatin1Char('\n');
        const QStringList changes = treeChangeLines(report);
        for (const QString &line : changes) {
            out += QLatin1String("  ") + line + QLatin1Char('\n');
        }
        out += QLatin1Char('\n') + siteChangesHeading(report) + QLatin1Char('\n');
        const QStringList sites = siteChangeLines(report);
        for (const QString &line : sites) {
            out += QLatin1String("  ") + line + QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}
