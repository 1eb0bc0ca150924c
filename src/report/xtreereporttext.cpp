/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreereporttext.h"

#include "formatting.h"
#include "plaintext.h"

#include <KLocalizedString>

#include <QLocale>

#include <functional>

namespace Massif {

namespace {

// Always two decimals: a share of 7.5 prints as "7.50%".
QString shareText(double share)
{
    return QString::number(share, 'f', 2) + QLatin1Char('%');
}

// An empty function marks the below-threshold row. Otherwise the location, when there is one,
// follows in parentheses, as in "f (a.c:3)".
QString functionText(const QByteArray &function, const QByteArray &location)
{
    if (function.isEmpty()) {
        return i18n("below threshold");
    }
    QString text = readableText(shortenTemplates(function));
    if (!location.isEmpty()) {
        text += QLatin1String(" (") + readableText(location) + QLatin1Char(')');
    }
    return text;
}

} // namespace

// Each column is as wide as its widest cell across all rows; rows may differ in length, and widths
// grows to the longest row. Every cell but the last is right-aligned and followed by two spaces,
// while the last is left as is. For rows {"1","x"} and {"100","yy"}, widths are 3 and 2, giving "
// 1  x" and "100  yy".
QStringList XtreeReportText::alignedLines(const QList<QStringList> &rows)
{
    QList<qsizetype> widths;
    for (const QStringList &row : rows) {
        widths.resize(std::max(widths.size(), row.size()));
        for (qsizetype i = 0; i < row.size(); ++i) {
            widths[i] = std::max(widths[i], row.at(i).size());
        }
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i + 1 < row.size(); ++i) {
            line += row.at(i).rightJustified(widths.at(i)) + QLatin1String("  ");
        }
        // For an empty row, value(-1) gives an empty string, so the line stays empty.
        lines.append(line + row.value(row.size() - 1));
    }
    return lines;
}

QString XtreeReportText::valueText(const XtreeEvent &event, quint64 value)
{
    return formatEventValue(value, event.unit);
}

// The Warning row appears only when the report carries a warning. The Kind row names the form,
// since the two forms show different sections.
QList<std::pair<QString, QString>> XtreeReportText::summaryRows(const Report &report)
{
    QList<std::pair<QString, QString>> rows;
    rows.append({i18nc("@label", "File"), readableText(report.source)});
    if (!report.warning.isEmpty()) {
        rows.append({i18nc("@label", "Warning"), readableText(report.warning)});
    }
    rows.append({i18nc("@label", "Command"), readableText(report.command)});
    rows.append({i18nc("@label", "Kind"),
                 report.xtree.callgrindForm ? i18nc("@info", "valgrind xtree memory file in callgrind's form: functions and calls, no whole stacks")
                                            : i18nc("@info", "valgrind xtree memory file: one tree per event, at the end of the run, no time")});
    return rows;
}

QString XtreeReportText::eventsHeading()
{
    return i18nc("@title", "Events");
}

QStringList XtreeReportText::eventColumns()
{
    return {i18nc("@title:column", "Event"), i18nc("@title:column", "Total"), i18nc("@title:column", "Meaning")};
}

QList<QStringList> XtreeReportText::eventRows(const Report &report)
{
    QList<QStringList> rows;
    for (const XtreeEvent &event : report.xtree.events) {
        QString meaning = event.displayName();
        // Freed events are marked in the table, since their totals count memory freed, not
        // allocated.
        if (event.freed) {
            meaning = i18nc("@info an event whose stacks are where memory was freed", "%1 (stacks where memory was freed)", meaning);
        }
        rows.append({readableText(event.name), valueText(event, event.total), meaning});
    }
    return rows;
}

QString XtreeReportText::treeHeading(const Report &report)
{
    const XtreeReport &xtree = report.xtree;
    if (xtree.callgrindForm) {
        return i18nc("@title", "Tree");
    }
    // A missing event or a snapshot without a tree gives a message naming the event asked for, not
    // the tree heading.
    if (xtree.chosenEvent < 0 || !report.chosen.hasTree) {
        return i18nc("@info", "The file has no event %1.", readableText(report.options.event));
    }
    const XtreeEvent event = xtree.chosen();
    // The plural form follows %1, the depth. The threshold is printed with up to six significant
    // digits: 0.5 gives "0.5" and 1 gives "1".
    QString heading = i18ncp("@info %2 event name, %3 what it measures, %4 its total",
                             "Tree of event %2 (%3): %4\n(down to %1 level; entries below %5% of the event left out)",
                             "Tree of event %2 (%3): %4\n(down to %1 levels; entries below %5% of the event left out)",
                             report.options.depth,
                             readableText(event.name),
                             event.displayName(),
                             valueText(event, event.total),
                             QString::number(report.options.minShare, 'g', 6));
    if (event.freed) {
        heading += QLatin1Char('\n') + i18nc("@info", "Its stacks are where memory was freed, not where it was allocated.");
    }
    return heading;
}

QStringList XtreeReportText::treeLines(const Report &report)
{
    // The same conditions under which treeHeading prints no tree give no lines here.
    if (report.xtree.callgrindForm || report.xtree.chosenEvent < 0 || !report.chosen.hasTree) {
        return {};
    }
    const XtreeEvent event = report.xtree.chosen();
    // Every share is taken against the chosen snapshot's cost, so the root row is normally 100%.
    const quint64 total = report.chosen.cost();
    const double minShare = report.options.minShare;
    QList<QStringList> rows;
    const auto add = [&](quint64 value, const QString &text) {
        rows.append({shareText(Report::share(value, total)), valueText(event, value), text});
    };
    // It is held in a std::function because the lambda calls itself for each child. One extra row
    // stands for the omitted children. With children A and B and two omitted, A and B get "├─ "
    // and the summary row gets "└─ (2 more below 1%)".
    std::function<void(const Report::Node &, const QString &)> addChildren = [&](const Report::Node &node, const QString &prefix) {
        const qsizetype count = node.children.size() + (node.omittedChildren > 0 ? 1 : 0);
        for (qsizetype i = 0; i < count; ++i) {
            const bool last = i == count - 1;
            const QString branch = prefix + (last ? QStringLiteral("└─ ") : QStringLiteral("├─ "));
            if (i < node.children.size()) {
                const Report::Node &child = node.children.at(i);
                add(child.bytes, branch + readableText(displayLabel(child.label)));
                // Below a last child the prefix grows by blank space; elsewhere "│  " carries the
                // line down to the next sibling.
                addChildren(child, prefix + (last ? QStringLiteral("   ") : QStringLiteral("│  ")));
            } else {
                add(node.omittedBytes,
                    branch + i18ncp("@info", "(%1 more below %2%)", "(%1 more below %2%)", node.omittedChildren, QString::number(minShare, 'g', 6)));
            }
        }
    };
    // The root row has no branch, and its label is shown without displayLabel.
    add(report.tree.bytes, readableText(report.tree.label));
    addChildren(report.tree, QString());
    return alignedLines(rows);
}

QString XtreeReportText::sitesHeading(const Report &report)
{
    const XtreeReport &xtree = report.xtree;
    // The count is every site in the file, not only the rows kept. The name is empty when the
    // event is missing, because chosen() then returns a default event.
    return i18ncp("@info %2 the event the sites are ranked by",
                  "Sites by %2, with every event (%1 site)",
                  "Sites by %2, with every event (%1 sites)",
                  xtree.siteCount,
                  readableText(xtree.chosen().name));
}

QStringList XtreeReportText::siteColumns(const Report &report)
{
    QStringList columns;
    for (const XtreeEvent &event : report.xtree.events) {
        columns.append(readableText(event.name));
    }
    columns.append(i18nc("@title:column", "Site"));
    return columns;
}

QList<QStringList> XtreeReportText::siteRows(const Report &report)
{
    QList<QStringList> rows;
    const QList<XtreeEvent> &events = report.xtree.events;
    for (const XtreeReport::Site &site : report.xtree.sites) {
        QStringList row;
        for (qsizetype i = 0; i < events.size(); ++i) {
            // Each site gets one cell per event, and value(i) gives 0 when the site has fewer
            // values than the file has events.
            row.append(valueText(events.at(i), site.values.value(i)));
        }
        row.append(functionText(site.function, site.location));
        rows.append(row);
    }
    return rows;
}

QString XtreeReportText::functionsHeading(const Report &report)
{
    const XtreeReport &xtree = report.xtree;
    return i18ncp("@info %2 the event the functions are ranked by",
                  "Functions by inclusive %2, self and inclusive for every event (%1 function)",
                  "Functions by inclusive %2, self and inclusive for every event (%1 functions)",
                  xtree.functionCount,
                  readableText(xtree.chosen().name));
}

// Each event gets two columns, self then inclusive, in the same order functionRows fills them.
QStringList XtreeReportText::functionColumns(const Report &report)
{
    QStringList columns;
    for (const XtreeEvent &event : report.xtree.events) {
        columns.append(i18nc("@title:column %1 event name", "%1 self", readableText(event.name)));
        columns.append(i18nc("@title:column %1 event name", "%1 incl.", readableText(event.name)));
    }
    columns.append(i18nc("@title:column", "Function"));
    return columns;
}

QList<QStringList> XtreeReportText::functionRows(const Report &report)
{
    QList<QStringList> rows;
    const QList<XtreeEvent> &events = report.xtree.events;
    for (const XtreeReport::Function &function : report.xtree.functions) {
        QStringList row;
        for (qsizetype i = 0; i < events.size(); ++i) {
            row.append(valueText(events.at(i), function.self.value(i)));
            row.append(valueText(events.at(i), function.inclusive.value(i)));
        }
        row.append(functionText(function.name, function.file));
        rows.append(row);
    }
    return rows;
}

QString XtreeReportText::stacksNote()
{
    return i18nc("@info",
                 "This form of the file holds a call graph, not whole stacks: for the tree, folded stacks and the flame graph, "
                 "run valgrind with --xtree-memory-file=NAME.ms.");
}

} // namespace Massif
