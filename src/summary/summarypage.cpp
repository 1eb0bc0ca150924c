/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "summarypage.h"

#include "sparkline.h"

#include "filedata.h"
#include "formatting.h"
#include "growthanalysis.h"
#include "labelpieces.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KLocalizedString>

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

using namespace Massif;

namespace {

// Links use the form "scheme:index". itemAt() splits a link back into scheme and path. A snapshot
// index points into the file's snapshot list. Item and sparkline indices point into m_links and
// m_sparklines as the latest html() call filled them.
const QString SnapshotScheme = QStringLiteral("snapshot");
const QString ItemScheme = QStringLiteral("item");
const QString SparklineScheme = QStringLiteral("sparkline");
// Massif's own default for --threshold, in per cent.
constexpr double DefaultThreshold = 1.0;
// The same logical size goes into each sparkline's img tag and into Sparkline::image(), so the tag
// and the picture agree.
const QSize SparklineSize(96, 18);

QString shareText(quint64 part, quint64 whole)
{
    // A zero whole gives 0 % instead of a division by zero. For example, part 250 of whole 1000
    // gives 25.0, shown with one decimal in the user's locale.
    const double percent = whole ? 100.0 * double(part) / double(whole) : 0.0;
    return i18nc("@info share in per cent", "%1 %", QLocale().toString(percent, 'f', 1));
}

QString costText(quint64 bytes)
{
    // The formatted cost is escaped because callers put it straight into HTML.
    return formatCost(bytes).toHtmlEscaped();
}

QString section(const QString &title, const QString &body)
{
    // Only the title is escaped. The body is taken as finished HTML, so callers escape their own
    // plain text.
    return QStringLiteral("<h3>%1</h3>%2").arg(title.toHtmlEscaped(), body);
}

QString paragraph(const QString &html)
{
    // Takes HTML as given: plain text must be escaped before it is passed in.
    return QStringLiteral("<p>%1</p>").arg(html);
}

/// The name of an allocation site as the allocators table shows it: function and location.
QString siteName(const LabelPieces &key, const QByteArray &label)
{
    // Massif's threshold entry merges many places, so it has no single function or location to
    // show.
    if (isThresholdSummary(label)) {
        return i18nc("@info site", "below massif's threshold");
    }
    const QString function = QString::fromUtf8(shortenTemplates(siteFunction(key)));
    const QString location = QString::fromUtf8(key.location);
    // Without a location the name is the function alone.
    return location.isEmpty() ? function : i18nc("@info site: function (location)", "%1 (%2)", function, location);
}

/// A value of massif's options as the file's description gives them, or @p fallback.
double optionValue(const QString &description, const QString &option, double fallback)
{
    // The option name is escaped for the pattern, and the value may hold only digits and dots. For
    // example, "--threshold=0.5" in the description gives 0.5.
    const QRegularExpression pattern(QStringLiteral("--%1=([0-9.]+)").arg(QRegularExpression::escape(option)));
    const QRegularExpressionMatch match = pattern.match(description);
    bool ok = false;
    // No match leaves ok false. So does a captured value that does not convert, such as "1.2.3".
    // Both give the fallback.
    const double value = match.hasMatch() ? match.captured(1).toDouble(&ok) : fallback;
    return ok ? value : fallback;
}

} // namespace

// The file data is read again on every html() call. A null pointer is allowed: html() then shows
// only the no-snapshots text.
SummaryPage::SummaryPage(const FileData *data) : m_data(data)
{
}

void SummaryPage::setColors(const Colors &colors)
{
    m_colors = colors;
}

void SummaryPage::setProgramRunning(bool running)
{
    m_programRunning = running;
}

void SummaryPage::setGrowth(const GrowthAnalysis *growth)
{
    // Used by suspectsSection() only while no range is set. A null pointer makes the page work the
    // analysis out itself.
    m_growth = growth;
}

void SummaryPage::setRange(const Range *range)
{
    // The range is copied, so the caller's Range need not outlive the call. A null pointer clears
    // the range.
    m_hasRange = range != nullptr;
    m_range = range ? *range : Range();
}

QString SummaryPage::html()
{
    // The sections append to both lists as they build, so they are emptied first. Link and image
    // indices therefore refer to this build only.
    m_links.clear();
    m_sparklines.clear();
    // This check guards every section below: they call constFirst() and constLast() on the
    // snapshot list without checking it themselves.
    if (!m_data || m_data->snapshots().isEmpty()) {
        return paragraph(i18nc("@info", "The file holds no snapshots.").toHtmlEscaped());
    }
    QString page;
    // The sections are built in page order, so item and sparkline indices rise from the top of the
    // page down.
    page += runSection();
    page += peakSection();
    page += endSection();
    page += overheadSection();
    page += topSitesSection();
    page += suspectsSection();
    return QStringLiteral("<html><body>%1</body></html>").arg(page);
}

QList<std::pair<QUrl, QImage>> SummaryPage::images(qreal devicePixelRatio) const
{
    QList<std::pair<QUrl, QImage>> images;
    // There is one image per series that the last html() collected, named "sparkline:i" to match
    // the img src in its row. Without a valid colour the line is drawn dark red.
    for (qsizetype i = 0; i < m_sparklines.size(); ++i) {
        const Sparkline line(m_sparklines.at(i), m_colors.sparkline.isValid() ? m_colors.sparkline : QColor(Qt::darkRed));
        images.append({QUrl(SparklineScheme + QLatin1Char(':') + QString::number(i)), line.image(SparklineSize, devicePixelRatio)});
    }
    return images;
}

ModelItem SummaryPage::itemAt(const QUrl &link) const
{
    bool ok = false;
    // A path that does not parse, or a negative number, gives the empty pair. So does a number
    // past the end of the list its scheme refers to.
    const qsizetype number = link.path().toLongLong(&ok);
    if (!ok || number < 0 || !m_data) {
        return {nullptr, nullptr};
    }
    if (link.scheme() == SnapshotScheme && number < m_data->snapshots().size()) {
        return {nullptr, m_data->snapshots().at(number)};
    }
    if (link.scheme() == ItemScheme && number < m_links.size()) {
        return m_links.at(number);
    }
    return {nullptr, nullptr};
}

QString SummaryPage::snapshotLink(const SnapshotItem *snapshot, const QString &text) const
{
    // indexOf() gives -1 for a snapshot that is not in the list. itemAt() rejects that path as
    // negative.
    const qsizetype index = m_data->snapshots().indexOf(snapshot);
    return QStringLiteral("<a href=\"%1:%2\">%3</a>").arg(SnapshotScheme).arg(index).arg(text.toHtmlEscaped());
}

QString SummaryPage::itemLink(const ModelItem &item, const QString &text)
{
    // An empty pair gets no link, only its escaped text.
    if (!item.first && !item.second) {
        return text.toHtmlEscaped();
    }
    // The item's position in m_links becomes the link path, so the first linked item of a build is
    // "item:0".
    m_links.append(item);
    return QStringLiteral("<a href=\"%1:%2\">%3</a>").arg(ItemScheme).arg(m_links.size() - 1).arg(text.toHtmlEscaped());
}

QString SummaryPage::muted(const QString &html) const
{
    // Without a valid colour the HTML passes unchanged. The input is expected to be escaped
    // already.
    if (!m_colors.muted.isValid()) {
        return html;
    }
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(m_colors.muted.name(), html);
}

QString SummaryPage::timeText(double time) const
{
    const QString unit = m_data->timeUnit();
    const QString value = formatTime(time);
    // These are massif's three time units: instructions executed, milliseconds and bytes. Any
    // other unit is shown as it stands after the value.
    if (unit == QLatin1String("i")) {
        return i18nc("@info time in instructions executed", "%1 instructions", value);
    }
    if (unit == QLatin1String("ms")) {
        return i18nc("@info time in milliseconds", "%1 ms", value);
    }
    if (unit == QLatin1String("B")) {
        return i18nc("@info time in bytes allocated and freed", "%1 bytes allocated", value);
    }
    return i18nc("@info time: value unit", "%1 %2", value, unit);
}

QString SummaryPage::runSection() const
{
    const QList<SnapshotItem *> snapshots = m_data->snapshots();
    // A snapshot counts as detailed when it carries a heap tree.
    const auto detailed = std::count_if(snapshots.cbegin(), snapshots.cend(), [](const SnapshotItem *snapshot) {
        return snapshot->heapTree() != nullptr;
    });
    const QString options = m_data->description().trimmed();
    QString rows;
    const auto row = [&rows](const QString &label, const QString &html) {
        rows += QStringLiteral("<tr><td><b>%1</b>&nbsp;&nbsp;</td><td>%2</td></tr>").arg(label.toHtmlEscaped(), html);
    };
    row(i18nc("@label", "Command:"), QStringLiteral("<tt>%1</tt>").arg(m_data->command().toHtmlEscaped()));
    // Massif writes "(none)" when it was run without options, so that text and an empty
    // description both read as the defaults.
    row(i18nc("@label", "Massif options:"),
        options.isEmpty() || options == QLatin1String("(none)") ? i18nc("@info", "none (the defaults)").toHtmlEscaped()
                                                                : QStringLiteral("<tt>%1</tt>").arg(options.toHtmlEscaped()));
    row(i18nc("@label", "Time unit:"), m_data->timeUnit().toHtmlEscaped());
    // The length is the last snapshot's time as it stands, not its distance from the first
    // snapshot.
    row(i18nc("@label", "Length of the run:"), timeText(snapshots.constLast()->time()).toHtmlEscaped());
    row(i18nc("@label", "Snapshots:"),
        i18ncp("@info snapshots, %2 of them detailed", "%1 snapshot, %2 detailed", "%1 snapshots, %2 detailed", snapshots.size(), qint64(detailed))
            .toHtmlEscaped());
    return section(i18nc("@title", "The Run"), QStringLiteral("<table>%1</table>").arg(rows));
}

QString SummaryPage::peakSection()
{
    const SnapshotItem *peak = m_data->peak();
    if (!peak) {
        return {};
    }
    const QList<SnapshotItem *> snapshots = m_data->snapshots();
    const double start = snapshots.constFirst()->time();
    const double length = snapshots.constLast()->time() - start;
    // This is the peak's position between the first and last snapshots. A run of zero length
    // counts as the end. For example, first 0, last 200 and peak 50 give 0.25, shown as 25 % with
    // no decimals.
    const double into = length > 0 ? (peak->time() - start) / length : 1.0;

    // The arguments are already HTML (an escaped cost, a link, an escaped time), so the message
    // itself may carry markup such as the bold.
    QString body = paragraph(i18nc("@info peak: cost, snapshot link, time, share of the run",
                                   "<b>%1</b> at %2, after %3 (%4 of the run).",
                                   costText(peak->cost()),
                                   snapshotLink(peak, i18nc("@info", "snapshot #%1", peak->number())),
                                   timeText(peak->time()).toHtmlEscaped(),
                                   QLocale().toString(100.0 * into, 'f', 0) + QStringLiteral("&nbsp;%")));
    body += paragraph(i18nc("@info the peak split up",
                            "Heap %1, extra heap (allocator overhead) %2, stacks %3.",
                            costText(peak->memHeap()),
                            costText(peak->memHeapExtra()),
                            costText(peak->memStacks())));
    // A notice is plain text: it is escaped, then muted.
    const QString notice = peakTreeNotice(m_data);
    if (!notice.isEmpty()) {
        body += paragraph(muted(notice.toHtmlEscaped()));
    }
    return section(i18nc("@title", "Peak"), body);
}

QString SummaryPage::endSection()
{
    const QList<SnapshotItem *> snapshots = m_data->snapshots();
    // html() has made sure the list is not empty.
    const SnapshotItem *last = snapshots.constLast();
    const SnapshotItem *peak = m_data->peak();
    QString body = paragraph(i18nc("@info memory held: cost, snapshot link, share of the peak",
                                   "<b>%1</b> at %2, the last snapshot: %3 of the peak.",
                                   costText(last->cost()),
                                   snapshotLink(last, i18nc("@info", "snapshot #%1", last->number())),
                                   shareText(last->cost(), peak ? peak->cost() : 0)));
    // When nothing is held, neither the exit wording nor the sites table follows.
    if (last->cost() == 0) {
        body += paragraph(i18nc("@info", "Everything was given back by then.").toHtmlEscaped());
        return section(i18nc("@title", "Held at the Last Snapshot"), body);
    }
    // The file cannot tell whether massif wrote it at the program's exit or
    // was asked for it while the program ran.
    if (m_programRunning) {
        body += paragraph(i18nc("@info", "The program is still running: this is what it holds now, not what it leaves behind.").toHtmlEscaped());
    } else {
        body += paragraph(i18nc("@info", "If massif wrote this file when the program exited, this memory was never freed.").toHtmlEscaped());
    }
    // Searches from the end for the latest snapshot with a heap tree. It may be the last snapshot
    // itself. When no snapshot has a tree, no table is shown.
    const auto lastTree = std::find_if(snapshots.crbegin(), snapshots.crend(), [](const SnapshotItem *snapshot) {
        return snapshot->heapTree() != nullptr;
    });
    if (lastTree != snapshots.crend()) {
        if (*lastTree != last) {
            // Its sites may hold more or less than the last snapshot: their own total says how far they stand for it.
            body += paragraph(muted(i18nc("@info snapshot link, its heap",
                                          "The last snapshot has no heap tree. At %1, the last with one, the heap was %2, held by:",
                                          snapshotLink(*lastTree, i18nc("@info", "snapshot #%1", (*lastTree)->number())),
                                          costText((*lastTree)->memHeap()))));
        }
        // Shares in this table are of that snapshot's heap alone, not its total cost with extra
        // heap and stacks.
        body += sitesTable(sitesOf(*lastTree), (*lastTree)->memHeap());
    }
    return section(i18nc("@title", "Held at the Last Snapshot"), body);
}

QString SummaryPage::overheadSection() const
{
    const SnapshotItem *peak = m_data->peak();
    if (!peak) {
        return {};
    }
    const QString title = i18nc("@title", "Allocator Overhead");
    // This is a literal match on the description: only this exact spelling of the option takes
    // this branch.
    if (m_data->description().contains(QLatin1String("--pages-as-heap=yes"))) {
        return section(title, paragraph(i18nc("@info", "Not measured: massif counted mapped pages, not heap blocks.").toHtmlEscaped()));
    }
    const quint64 extra = peak->memHeapExtra();
    // The base holds the same three parts the peak section splits the peak into.
    const quint64 total = peak->memHeap() + extra + peak->memStacks();
    QString body = paragraph(i18nc("@info extra heap at the peak: cost, share",
                                   "Extra heap at the peak: <b>%1</b>, %2 of heap, extra heap and stacks together.",
                                   costText(extra),
                                   shareText(extra, total)));
    // The remark follows from one tenth up. For example, extra 200 of a total of 1000 gives 0.2,
    // which is at least 0.1. The zero check keeps an empty peak from drawing the remark.
    if (total > 0 && double(extra) >= LargeOverhead * double(total)) {
        // 8 is the fallback when the description gives no --heap-admin; it is massif's default.
        const double admin = optionValue(m_data->description(), QStringLiteral("heap-admin"), 8);
        body += paragraph(i18nc("@info %1 bytes per block of --heap-admin",
                                "That is a large share. It comes from many small blocks: each costs the allocator its bookkeeping and the "
                                "rounding up to its alignment. Massif counts the bookkeeping as <tt>--heap-admin</tt> bytes per block "
                                "(here %1); set it to your allocator's to measure the overhead more closely, or allocate fewer, larger blocks.",
                                QLocale().toString(admin)));
    }
    return section(title, body);
}

QString SummaryPage::topSitesSection()
{
    const SnapshotItem *tree = m_data->peakTree();
    if (!tree) {
        return {};
    }
    // The table comes first, so the note about which snapshot holds the sites is put in front of
    // it afterwards.
    QString body = sitesTable(sitesOf(tree), tree->memHeap());
    if (tree != m_data->peak()) {
        body = paragraph(muted(i18nc("@info snapshot link",
                                     "As %1, the largest snapshot with a heap tree, holds them.",
                                     snapshotLink(tree, i18nc("@info", "snapshot #%1", tree->number()))))) +
            body;
    }
    // The threshold note, if any, follows the table.
    body += thresholdNote();
    return section(i18nc("@title", "Top Sites at the Peak"), body);
}

QString SummaryPage::thresholdNote() const
{
    const SnapshotItem *tree = m_data->peakTree();
    // With no heap there is no share to compute and nothing to warn about.
    if (!tree || tree->memHeap() == 0) {
        return {};
    }
    // Massif's summary entry tells how many places it hid and below which share.
    static const QRegularExpression summary(QStringLiteral("in ([0-9]+) places?,.*threshold \\(([0-9.]+)%\\)"));
    quint64 hiddenBytes = 0;
    qint64 hiddenPlaces = 0;
    qint64 namedPlaces = 0;
    // The threshold from the options, or massif's default, is replaced by the percentage of any
    // summary entry. The last such entry wins.
    double threshold = optionValue(m_data->description(), QStringLiteral("threshold"), DefaultThreshold);
    // Only the root's direct children are counted. Each one that is not a threshold entry counts
    // as one named place.
    for (const TreeLeafItem *child : tree->heapTree()->children()) {
        if (!isThresholdSummary(child->label())) {
            ++namedPlaces;
            continue;
        }
        hiddenBytes += child->cost();
        const QRegularExpressionMatch match = summary.match(QString::fromUtf8(child->label()));
        if (match.hasMatch()) {
            hiddenPlaces += match.captured(1).toLongLong();
            threshold = match.captured(2).toDouble();
        }
    }
    // The warning shows when the hidden places outnumber the named ones, or hold at least half the
    // heap. For example, 3 named and 12 hidden warns. 10 named and 4 hidden with 30 % of the heap
    // does not.
    if (hiddenPlaces <= namedPlaces && double(hiddenBytes) < MostlyBelowThreshold * double(tree->memHeap())) {
        return {};
    }
    const QString text = i18nc("@info %1 places hidden, %2 all places, %3 the threshold in per cent, %4 their share of the heap",
                               "Massif's threshold of %3 % hides %1 of the %2 places that allocate at the peak, with %4 of its heap. "
                               "Run massif with a lower <tt>--threshold</tt>, such as <tt>--threshold=0.1</tt>, to see them.",
                               hiddenPlaces,
                               hiddenPlaces + namedPlaces,
                               QLocale().toString(threshold),
                               shareText(hiddenBytes, tree->memHeap()));
    // The message keeps its tt markup, so it goes into the paragraph unescaped. It is coloured
    // only when the warning colour is valid.
    return paragraph(m_colors.warning.isValid() ? QStringLiteral("<span style=\"color:%1\">%2</span>").arg(m_colors.warning.name(), text) : text);
}

QString SummaryPage::suspectsSection()
{
    const QString title = m_hasRange
        ? i18nc("@title growth suspects within a time range, %1 and %2 times", "Growth Suspects from %1 to %2", timeText(m_range.from), timeText(m_range.to))
        : i18nc("@title", "Growth Suspects");
    std::optional<GrowthAnalysis> worked;
    // The analysis worked out ahead covers the whole run, so a set range ignores it. The optional
    // keeps a newly worked-out analysis alive for as long as growth points into it.
    const GrowthAnalysis *growth = m_hasRange ? nullptr : m_growth;
    if (!growth) {
        worked = m_hasRange ? GrowthAnalysis::of(m_data, m_range.from, m_range.to) : GrowthAnalysis::of(m_data);
        growth = &*worked;
    }

    if (growth->tooFewSnapshots()) {
        const QString text = i18ncp("@info",
                                    "With %1 detailed snapshot, growth cannot be judged: it takes %2. Run massif with "
                                    "<tt>--detailed-freq=1</tt> for a heap tree in every snapshot.",
                                    "With %1 detailed snapshots, growth cannot be judged: it takes %2. Run massif with "
                                    "<tt>--detailed-freq=1</tt> for a heap tree in every snapshot.",
                                    growth->detailed.size(),
                                    GrowthAnalysis::MinimumDetailed);
        return section(title, paragraph(text));
    }
    if (growth->suspects.isEmpty()) {
        return section(title,
                       paragraph(i18ncp("@info",
                                        "No site kept growing over the %1 detailed snapshot.",
                                        "No site kept growing over the %1 detailed snapshots.",
                                        growth->detailed.size())
                                     .toHtmlEscaped()));
    }

    QString rows;
    // At most ListedSuspects rows. The rest are only counted below the table.
    const qsizetype shown = std::min<qsizetype>(growth->suspects.size(), ListedSuspects);
    for (qsizetype i = 0; i < shown; ++i) {
        const GrowthSuspect &suspect = growth->suspects.at(i);
        const SiteSeries &site = growth->sites.at(suspect.site);
        // A site with no item gets an empty label.
        const QByteArray label = site.peak.first ? site.peak.first->label() : QByteArray();
        // Each row appends its series before the img tag is written. The tag's index, size minus
        // one, therefore matches the order images() draws them in.
        m_sparklines.append(site.bytes);
        rows += QStringLiteral("<tr><td valign=\"top\">%1.&nbsp;</td><td valign=\"top\"><img src=\"%2:%3\" width=\"%4\" height=\"%5\">&nbsp;</td>"
                               "<td>%6 &nbsp;<b>+%7</b><br/>%8</td></tr>")
                    .arg(i + 1)
                    .arg(SparklineScheme)
                    .arg(m_sparklines.size() - 1)
                    .arg(SparklineSize.width())
                    .arg(SparklineSize.height())
                    .arg(itemLink(site.peak, siteName(site.key, label)), costText(suspect.grownBytes), muted(suspect.reason.toHtmlEscaped()));
    }
    QString body = QStringLiteral("<table cellspacing=\"2\">%1</table>").arg(rows);
    if (growth->suspects.size() > shown) {
        body += paragraph(muted(i18ncp("@info", "And %1 more.", "And %1 more.", growth->suspects.size() - shown).toHtmlEscaped()));
    }
    return section(title, body);
}

QString SummaryPage::sitesTable(const QList<Site> &sites, quint64 whole)
{
    // No sites give no table at all, not an empty one.
    if (sites.isEmpty()) {
        return {};
    }
    QString rows;
    // Expects sites sorted by bytes, as sitesOf() returns them, so the first ListedSites rows are
    // the largest. Shares are of @p whole.
    const qsizetype shown = std::min<qsizetype>(sites.size(), ListedSites);
    for (qsizetype i = 0; i < shown; ++i) {
        const Site &site = sites.at(i);
        rows += QStringLiteral("<tr><td align=\"right\">%1&nbsp;&nbsp;</td><td align=\"right\">%2&nbsp;&nbsp;</td><td>%3</td></tr>")
                    .arg(costText(site.bytes), shareText(site.bytes, whole), itemLink(site.item, site.name));
    }
    return QStringLiteral("<table>%1</table>").arg(rows);
}

QList<SummaryPage::Site> SummaryPage::sitesOf(const SnapshotItem *snapshot)
{
    QList<Site> sites;
    // A null snapshot, or one without a heap tree, gives an empty list.
    const TreeLeafItem *root = snapshot ? snapshot->heapTree() : nullptr;
    if (!root) {
        return sites;
    }
    // As the allocators table: one site whatever the code address, named by its largest node.
    QHash<LabelPieces, qsizetype> byKey;
    for (const TreeLeafItem *child : root->children()) {
        const QByteArray label = child->label();
        const LabelPieces key = siteKey(label);
        const auto found = byKey.constFind(key);
        if (found == byKey.cend()) {
            byKey.insert(key, sites.size());
            // The first child with a key creates the site and gives it its name.
            sites.append({{child, snapshot}, child->cost(), siteName(key, label)});
            continue;
        }
        Site &site = sites[*found];
        site.bytes += child->cost();
        // Later children with the same key add their bytes, and the link moves to the largest
        // node. For example, children of 300 and 500 bytes make one site of 800 bytes linked to
        // the 500-byte node.
        if (child->cost() > site.item.first->cost()) {
            site.item.first = child;
        }
    }
    // The stable sort keeps the tree's order among sites with equal totals.
    std::stable_sort(sites.begin(), sites.end(), [](const Site &a, const Site &b) {
        return a.bytes > b.bytes;
    });
    return sites;
}
