/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef MASSIF_XTREEREPORTTEXT_H
#define MASSIF_XTREEREPORTTEXT_H

#include "report.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace Massif {

/**
 * The words and figures of an xtree memory file's report, the same for the
 * text and the Markdown writer: values in their event's unit (a count of
 * blocks is never a size), profile text made safe to print.
 */
class XtreeReportText
{
public:
    /// Title and value of each summary line.
    static QList<std::pair<QString, QString>> summaryRows(const Report &report);

    static QString eventsHeading();
    static QStringList eventColumns();
    /// Short name, what it measures (and that its stacks are where memory was freed), total.
    static QList<QStringList> eventRows(const Report &report);

    static QString treeHeading(const Report &report);
    /// The chosen event's tree drawn in aligned lines; empty without one.
    static QStringList treeLines(const Report &report);

    static QString sitesHeading(const Report &report);
    static QStringList siteColumns(const Report &report);
    static QList<QStringList> siteRows(const Report &report);

    static QString functionsHeading(const Report &report);
    static QStringList functionColumns(const Report &report);
    static QList<QStringList> functionRows(const Report &report);

    /// Why the callgrind form has no tree, and the option that gives one.
    static QString stacksNote();

    /// Cells in columns, right-aligned but the last, as the other report sections are.
    static QStringList alignedLines(const QList<QStringList> &rows);

    /// @p value in the unit of @p event, e.g. "6.0 KiB" or "4,000 blocks".
    static QString valueText(const XtreeEvent &event, quint64 value);
};

} // namespace Massif

#endif
