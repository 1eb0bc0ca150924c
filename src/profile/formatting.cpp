/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "formatting.h"
#include "filedata.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KFormat>
#include <KLocalizedString>

#include <QLocale>

#include <atomic>
#include <cmath>
#include <limits>

namespace Massif {

namespace {

// Both options in one word, so that a reader never sees the precision of one
// setting with the shortening of another. Parse and layout threads format
// too, while the GUI thread may change the options.
constexpr quint64 shortenBit = quint64(1) << 32;

// Precision keeps its 32-bit pattern in the low half and the shortening flag takes bit 32, so
// precision 1 with shortening packs as 0x100000001.
constexpr quint64 packOptions(const FormattingOptions &options)
{
    return quint64(quint32(options.precision)) | (options.shortenTemplates ? shortenBit : 0);
}

// Starts from the default options, so formatting before the first setFormattingOptions() uses
// precision 1 and no shortening.
std::atomic<quint64> currentOptions {packOptions(FormattingOptions())};

} // namespace

void setFormattingOptions(const FormattingOptions &options)
{
    // Relaxed order is enough: the whole state is this one word, and no other data is published
    // with it.
    currentOptions.store(packOptions(options), std::memory_order_relaxed);
}

FormattingOptions formattingOptions()
{
    const quint64 packed = currentOptions.load(std::memory_order_relaxed);
    FormattingOptions options;
    // Going back through quint32 and then qint32 restores a negative precision, e.g. -1 packed as
    // 0xffffffff reads back as -1.
    options.precision = qint32(quint32(packed & 0xffffffffu));
    options.shortenTemplates = (packed & shortenBit) != 0;
    return options;
}

QString formatCost(quint64 cost)
{
    return formatCost(cost, formattingOptions().precision);
}

QString formatCost(quint64 cost, int precision)
{
    // formatByteSize takes a double, so a cost above 2^53 is rounded before it is formatted.
    const KFormat format(QLocale::system());
    return format.formatByteSize(static_cast<double>(cost), precision);
}

QString formatBlockCount(quint64 count)
{
    // The count picks the singular or plural form, while %2 shows the locale's grouped digits
    // instead of the raw number.
    return i18ncp("@item a count of heap blocks", "%2 block", "%2 blocks", count, QLocale::system().toString(qulonglong(count)));
}

QString formatEventValue(quint64 value, XtreeEvent::Unit unit)
{
    return formatEventValue(value, unit, formattingOptions().precision);
}

QString formatEventValue(quint64 value, XtreeEvent::Unit unit, int precision)
{
    // Only the Blocks unit is shown as a count; any other unit is shown as a byte size.
    return unit == XtreeEvent::Unit::Blocks ? formatBlockCount(value) : formatCost(value, precision);
}

QString formatTime(double time)
{
    const QLocale locale = QLocale::system();
    // Massif's times are whole instructions, bytes or milliseconds; up to 2^53 a double holds them exactly.
    if (std::isfinite(time) && time == std::floor(time) && std::abs(time) < 9007199254740992.0) {
        return locale.toString(static_cast<qint64>(time));
    }
    return locale.toString(time, 'g', 15);
}

QByteArray shortenTemplates(const QByteArray &identifier)
{
    return shortenTemplates(identifier, formattingOptions().shortenTemplates);
}

QByteArray shortenTemplates(const QByteArray &identifier, bool shorten)
{
    // With shortening off or an empty identifier, the input comes back as it is.
    if (!shorten || identifier.isEmpty()) {
        return identifier;
    }
    QByteArray result = identifier;
    qint32 depth = 0;
    qint32 start = 0;
    // depth counts nested '<'; start holds the outermost one. When the matching '>' brings depth
    // back to 0, everything between is removed, and i resumes after the "<>" that is left. For
    // example, "std::vector<std::pair<int,int>>::push_back" becomes "std::vector<>::push_back". A
    // '<' that is never closed leaves the rest unchanged.
    for (qint32 i = 0; i < result.size(); ++i) {
        const char c = result.at(i);
        if (c == '<') {
            if (depth == 0) {
                start = i;
            }
            ++depth;
        } else if (c == '>') {
            --depth;
            if (depth == 0) {
                result.remove(start + 1, i - start - 1);
                i = start + 1;
                depth = 0;
                start = 0;
            }
        }
    }
    return result;
}

QByteArray displayLabel(const QByteArray &label)
{
    const LabelPieces pieces = splitLabelPieces(label);
    // Only the function is shortened; the address piece is dropped.
    QByteArray result = shortenTemplates(pieces.function);
    if (!pieces.location.isEmpty()) {
        result += " (" + pieces.location + ')';
    }
    return result;
}

bool isThresholdSummary(const QByteArray &label)
{
    // Massif writes "in 1 place, below massif's threshold" for a single place.
    return label.contains("below massif's threshold");
}

LabelPieces siteKey(const QByteArray &label)
{
    // Every threshold summary gets the same empty key, so all of them group as one site.
    if (isThresholdSummary(label)) {
        return LabelPieces();
    }
    LabelPieces pieces = splitLabelPieces(label);
    if (!pieces.function.startsWith("???")) {
        pieces.address.clear();
    }
    return pieces;
}

QByteArray siteFunction(const LabelPieces &key)
{
    if (key.address.isEmpty()) {
        return key.function;
    }
    return key.address + ": " + key.function;
}

QString labelPiecesRows(const LabelPieces &pieces)
{
    QString rows;
    if (!pieces.function.isEmpty()) {
        // Escaped because template names contain '<' and '>', which the tooltip would otherwise
        // read as tags.
        rows += i18n("<dt>function:</dt><dd>%1</dd>\n", QString::fromUtf8(pieces.function).toHtmlEscaped());
    }
    if (!pieces.location.isEmpty()) {
        rows += i18n("<dt>location:</dt><dd>%1</dd>\n", QString::fromUtf8(pieces.location).toHtmlEscaped());
    }
    if (!pieces.address.isEmpty()) {
        rows += i18n("<dt>address:</dt><dd>%1</dd>\n", QString::fromUtf8(pieces.address).toHtmlEscaped());
    }
    return rows;
}

QString wrapTooltip(const QString &rows)
{
    return QLatin1String("<html><head><style>dt{font-weight:bold;} dd {font-family:monospace;}</style></head><body><dl>\n") + rows +
        QLatin1String("</dl></body></html>");
}

// Share in percent, truncated to two decimals. An empty snapshot has no
// meaningful share; it and out-of-range quotients show as 0.
static double costShare(quint64 cost, quint64 total)
{
    // An empty snapshot has no share. For example, cost 1234 of 5000 scales to 2468 and shows
    // 24.68; 1 of 3 scales to 3333.33, truncated to 33.33.
    if (total == 0) {
        return 0.0;
    }
    const double scaled = static_cast<double>(cost) / static_cast<double>(total) * 10000.0;
    if (!std::isfinite(scaled) || scaled > std::numeric_limits<qint32>::max()) {
        return 0.0;
    }
    return static_cast<qint32>(scaled) / 100.0;
}

QString nodeTooltip(const TreeLeafItem *node, const SnapshotItem *snapshot, const QByteArray &label)
{
    // A null node or snapshot shows as cost 0, share 0 and snapshot #0.
    const quint64 cost = node ? node->cost() : 0;
    const quint64 snapshotCost = snapshot ? snapshot->cost() : 0;
    const quint32 number = snapshot ? snapshot->number() : 0;
    QString rows = i18n("<dt>cost:</dt><dd>%1, i.e. %2% of snapshot #%3</dd>", formatCost(cost), costShare(cost, snapshotCost), number);
    rows += labelPiecesRows(splitLabelPieces(label));
    return wrapTooltip(rows);
}

QString peakTreeNotice(const FileData *data, QString (*format)(quint64))
{
    const SnapshotItem *peak = data ? data->peak() : nullptr;
    // There is no notice without a peak, or when the peak has its own tree.
    if (!peak || peak->heapTree()) {
        return {};
    }
    const SnapshotItem *shown = data->peakTree();
    if (!shown) {
        return i18nc("@info", "The peak, snapshot #%1 (%2), has no heap tree; no snapshot of the file has one.", peak->number(), format(peak->cost()));
    }
    return i18nc("@info",
                 "The peak, snapshot #%1 (%2), has no heap tree; shown: snapshot #%3 (%4), the largest with one.",
                 peak->number(),
                 format(peak->cost()),
                 shown->number(),
                 format(shown->cost()));
}

} // namespace Massif
