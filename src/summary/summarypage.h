/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef SUMMARYPAGE_H
#define SUMMARYPAGE_H

#include "modelitem.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <utility>

namespace Massif {
class FileData;
struct GrowthAnalysis;
} // namespace Massif

/**
 * The summary of one parsed file as an HTML page: the run, the peak, what the
 * last snapshot holds, the allocator overhead, the top sites and the sites
 * that keep growing. Every snapshot or site it names is a link whose target
 * itemAt() gives; the growth sparklines are images the page refers to by URL.
 */
class SummaryPage
{
public:
    /// Colours of the page, from the palette of whoever shows it.
    struct Colors
    {
        QColor muted;
        QColor warning;
        QColor sparkline;
    };

    /// A time range to limit the growth suspects to.
    struct Range
    {
        double from = 0.0;
        double to = 0.0;
    };

    explicit SummaryPage(const Massif::FileData *data);

    void setColors(const Colors &colors);
    /// The program is still running: the last snapshot is not the end of the run.
    void setProgramRunning(bool running);
    /// The analysis of the whole run, when worked out ahead; otherwise the page works it out.
    void setGrowth(const Massif::GrowthAnalysis *growth);
    /// Limits the growth suspects to @p range; none for the whole run.
    void setRange(const Range *range);

    /// Builds the page anew; the links and images refer to this build.
    QString html();

    /// The images the page shows, by the URL it names them with.
    QList<std::pair<QUrl, QImage>> images(qreal devicePixelRatio = 1.0) const;

    /// What a link of the page stands for; an empty pair for any other URL.
    Massif::ModelItem itemAt(const QUrl &link) const;

    /// The share below which the extra heap at the peak passes without a remark.
    static constexpr double LargeOverhead = 0.1;
    /// The share of the heap below massif's threshold above which the page warns.
    static constexpr double MostlyBelowThreshold = 0.5;
    /// How many sites a list names at most.
    static constexpr int ListedSites = 5;
    static constexpr int ListedSuspects = 10;

private:
    struct Site
    {
        Massif::ModelItem item;
        quint64 bytes = 0;
        QString name;
    };

    QString runSection() const;
    QString peakSection();
    QString endSection();
    QString overheadSection() const;
    QString topSitesSection();
    QString suspectsSection();
    QString thresholdNote() const;

    QString snapshotLink(const Massif::SnapshotItem *snapshot, const QString &text) const;
    QString itemLink(const Massif::ModelItem &item, const QString &text);
    QString sitesTable(const QList<Site> &sites, quint64 whole);
    QString timeText(double time) const;
    QString muted(const QString &html) const;

    /// The sites directly below the root of @p snapshot's tree, merged by function and location, most bytes first.
    static QList<Site> sitesOf(const Massif::SnapshotItem *snapshot);

    const Massif::FileData *const m_data;
    const Massif::GrowthAnalysis *m_growth = nullptr;
    bool m_hasRange = false;
    Range m_range;
    bool m_programRunning = false;
    Colors m_colors;
    QList<Massif::ModelItem> m_links;
    QList<QList<quint64>> m_sparklines;
};

#endif
