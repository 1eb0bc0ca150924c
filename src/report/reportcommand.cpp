/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "reportcommand.h"

#include "bytesize.h"
#include "callgraphexport.h"
#include "callgrindxtree.h"
#include "chartexport.h"
#include "filedata.h"
#include "flamegraphexport.h"
#include "foldedstacks.h"
#include "formatting.h"
#include "outputfile.h"
#include "parseworker.h"
#include "plaintext.h"
#include "report.h"
#include "snapshotitem.h"

#include <KLocalizedString>

#include <QBuffer>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

using namespace Massif;

namespace {

// Caps each side of the chart. The size pattern below already allows at most five digits, so this
// cap is the tighter bound.
constexpr int maxImageSide = 20000;
const QSize defaultChartSize(1200, 800);

// Prefixes the program's name and flushes at once, so the message shows before anything later
// written to standard output.
void printError(const QString &text)
{
    const QByteArray line = QStringLiteral("quillmap-report: %1\n").arg(text).toUtf8();
    std::fwrite(line.constData(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// A message of several lines, each made safe for the terminal on its own.
QString readableLines(const QString &text)
{
    // Splits the message, passes each line through readableText on its own, and joins the lines
    // again, so the line breaks are kept.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        line = readableText(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// Leaves *value untouched on failure. Text that is not a whole number, or is below the minimum, is
// refused. For example, "-1" fails with minimum 0, while "4" sets 4.
bool parseCount(const QString &text, int minimum, int *value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < minimum) {
        return false;
    }
    *value = number;
    return true;
}

} // namespace

// Only declares the options with their help texts and defaults: text format, peak snapshot, depth
// 4, minimum share 1, top 10 sites, event curB and baseline snapshot peak. setupParser() registers
// them and readOptions() reads them.
ReportCommand::ReportCommand(QObject *parent)
    : QObject(parent)
    , m_formatOption({QStringLiteral("f"), QStringLiteral("format")},
                     i18nc("@info:shell", "Report format: text (the default), markdown or json."),
                     i18nc("@info:shell value name", "format"),
                     QStringLiteral("text"))
    , m_outputOption({QStringLiteral("o"), QStringLiteral("output")},
                     i18nc("@info:shell", "Write the report to this file instead of standard output."),
                     i18nc("@info:shell value name", "file"))
    , m_snapshotOption({QStringLiteral("s"), QStringLiteral("snapshot")},
                       i18nc("@info:shell", "The snapshot whose heap tree is shown and drawn: peak (the default), last, or its number."),
                       i18nc("@info:shell value name", "peak|last|N"),
                       QStringLiteral("peak"))
    , m_depthOption(QStringLiteral("depth"),
                    i18nc("@info:shell", "Levels of the heap tree shown below its root (default 4)."),
                    i18nc("@info:shell value name", "levels"),
                    QStringLiteral("4"))
    , m_minShareOption(QStringLiteral("min-share"),
                       i18nc("@info:shell", "Leave out heap tree entries below this percentage of the snapshot (default 1)."),
                       i18nc("@info:shell value name", "percent"),
                       QStringLiteral("1"))
    , m_topOption(QStringLiteral("top"),
                  i18nc("@info:shell", "Number of allocation sites listed (default 10)."),
                  i18nc("@info:shell value name", "count"),
                  QStringLiteral("10"))
    , m_allocatorOption(
          {QStringLiteral("a"), QStringLiteral("allocator")},
          i18nc("@info:shell", "A custom allocator: a function name or a wildcard pattern whose callers are shown in its place. May be repeated."),
          i18nc("@info:shell value name", "pattern"))
    , m_chartOption(QStringLiteral("chart"),
                    i18nc("@info:shell", "Draw the memory chart into this image file (.svg, .png, …)."),
                    i18nc("@info:shell value name", "file"))
    , m_sizeOption(QStringLiteral("size"), i18nc("@info:shell", "Size of the chart in pixels (default 1200x800)."), i18nc("@info:shell value name", "WxH"))
    , m_callGraphOption(QStringLiteral("callgraph"),
                        i18nc("@info:shell", "Write the call graph of the snapshot to this file: .dot for its description, .svg for the drawing."),
                        i18nc("@info:shell value name", "file"))
    , m_foldedOption(QStringLiteral("folded"),
                     i18nc("@info:shell", "Write the snapshot's heap tree as folded stacks (root;caller;callee bytes), for flame graph tools."),
                     i18nc("@info:shell value name", "file"))
    , m_failIfPeakOption(QStringLiteral("fail-if-peak"),
                         i18nc("@info:shell", "Exit with status 3 when the peak is above this size (such as 64MiB or 1.5GB)."),
                         i18nc("@info:shell value name", "size"))
    , m_flameGraphOption(QStringLiteral("flamegraph"),
                         i18nc("@info:shell", "Draw the snapshot's flame graph into this SVG file, as the flame graph tab saves it."),
                         i18nc("@info:shell value name", "file"))
    , m_eventOption(QStringLiteral("event"),
                    i18nc("@info:shell",
                          "For a valgrind xtree memory file: the event whose tree is shown, folded and drawn, and by which sites are ranked: curB (the "
                          "default), curBk, totB, totBk, totFdB or totFdBk."),
                    i18nc("@info:shell value name", "name"),
                    QStringLiteral("curB"))
    , m_baselineOption(QStringLiteral("baseline"),
                       i18nc("@info:shell", "Compare with this massif file (a path or a URL, plain or compressed): the change and its largest parts."),
                       i18nc("@info:shell value name", "file"))
    , m_baselineSnapshotOption(QStringLiteral("baseline-snapshot"),
                               i18nc("@info:shell", "The snapshot of the baseline compared with the chosen one: peak (the default), last, or its number."),
                               i18nc("@info:shell value name", "peak|last|N"),
                               QStringLiteral("peak"))
    , m_failIfGrowthOption(QStringLiteral("fail-if-growth"),
                           i18nc("@info:shell", "Exit with status 3 when the peak grew by more than this percentage of the baseline's peak."),
                           i18nc("@info:shell value name", "percent"))
    , m_failIfHeldOption(QStringLiteral("fail-if-held-at-end"),
                         i18nc("@info:shell", "Exit with status 3 when the last snapshot holds more than this size, heap and stacks (such as 1MiB)."),
                         i18nc("@info:shell value name", "size"))
    , m_failIfSuspectOption(QStringLiteral("fail-if-growth-suspect"),
                            i18nc("@info:shell", "Exit with status 3 when a growth suspect grew by more than this size (such as 0 or 64KiB)."),
                            i18nc("@info:shell value name", "size"))
{
}

ReportCommand::~ReportCommand() = default;

bool ReportCommand::needsWidgets(int argc, char **argv)
{
    // Scans the raw arguments before any parser exists, because only drawing a chart needs
    // widgets. Both "--chart file" and "--chart=file" count. Scanning stops at "--", since what
    // follows it is positional.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            return false;
        }
        if (std::strcmp(argv[i], "--chart") == 0 || std::strncmp(argv[i], "--chart=", 8) == 0) {
            return true;
        }
    }
    return false;
}

void ReportCommand::setupParser(QCommandLineParser *parser)
{
    parser->addOptions({m_formatOption,
                        m_outputOption,
                        m_snapshotOption,
                        m_depthOption,
                        m_minShareOption,
                        m_topOption,
                        m_allocatorOption,
                        m_chartOption,
                        m_sizeOption,
                        m_callGraphOption,
                        m_foldedOption,
                        m_failIfPeakOption,
                        m_flameGraphOption,
                        m_eventOption,
                        m_baselineOption,
                        m_baselineSnapshotOption,
                        m_failIfGrowthOption,
                        m_failIfHeldOption,
                        m_failIfSuspectOption});
    parser->addPositionalArgument(
        QStringLiteral("file"), i18nc("@info:shell", "The massif file: a path or a URL, plain or compressed."), i18nc("@info:shell", "FILE|URL"));
}

bool ReportCommand::readSizeLimit(const QCommandLineParser &parser, const QCommandLineOption &option, const QString &what, std::optional<quint64> *limit)
{
    // An option that is not given leaves the limit empty and succeeds; only a size that
    // parseByteSize() refuses fails.
    if (!parser.isSet(option)) {
        return true;
    }
    quint64 bytes = 0;
    if (!parseByteSize(parser.value(option), &bytes)) {
        return fail(i18nc("@info:shell %1 names the limit", "%1 is a size such as 500000, 64MiB or 1.5GB; not \"%2\".", what, parser.value(option)));
    }
    *limit = bytes;
    return true;
}

bool ReportCommand::fail(const QString &message)
{
    // Always returns false, so callers can report and fail in one return statement.
    printError(message);
    return false;
}

bool ReportCommand::readOptions(const QCommandLineParser &parser)
{
    const QStringList arguments = parser.positionalArguments();
    // Exactly one positional argument is accepted; both none and several fail with the count
    // found.
    if (arguments.size() != 1) {
        return fail(i18nc("@info:shell", "expected one massif file or URL, got %1; see --help.", arguments.size()));
    }
    m_argument = arguments.first();
    // Relative paths are resolved against the current folder and taken as local files, while text
    // that reads as a URL stays a URL.
    m_url = QUrl::fromUserInput(m_argument, QDir::currentPath(), QUrl::AssumeLocalFile);

    if (!ReportWriter::formatFromName(parser.value(m_formatOption), &m_format)) {
        return fail(i18nc("@info:shell", "unknown format \"%1\": use text, markdown or json.", parser.value(m_formatOption)));
    }
    if (!m_options.setSnapshot(parser.value(m_snapshotOption))) {
        return fail(i18nc("@info:shell", "unknown snapshot \"%1\": use peak, last or a snapshot number.", parser.value(m_snapshotOption)));
    }
    m_options.event = parser.value(m_eventOption);
    if (!parseCount(parser.value(m_depthOption), 0, &m_options.depth)) {
        return fail(i18nc("@info:shell", "the depth must be a whole number of levels, 0 or more, not \"%1\".", parser.value(m_depthOption)));
    }
    if (!parseCount(parser.value(m_topOption), 0, &m_options.topSites)) {
        return fail(i18nc("@info:shell", "the number of sites must be a whole number, 0 or more, not \"%1\".", parser.value(m_topOption)));
    }
    bool ok = false;
    QString share = parser.value(m_minShareOption);
    // A trailing percent sign is allowed: "2.5%" reads as 2.5.
    if (share.endsWith(QLatin1Char('%'))) {
        share.chop(1);
    }
    m_options.minShare = share.toDouble(&ok);
    // The range test is negated rather than written as two "outside" tests, so NaN, for which
    // every comparison is false, is refused too.
    if (!ok || !(m_options.minShare >= 0.0 && m_options.minShare <= 100.0)) {
        return fail(i18nc("@info:shell", "the minimum share must be a percentage from 0 to 100, not \"%1\".", parser.value(m_minShareOption)));
    }
    m_options.allocators = parser.values(m_allocatorOption);

    // "-" means standard output, which is what an empty m_outputFile stands for later.
    if (parser.isSet(m_outputOption) && parser.value(m_outputOption) != QLatin1String("-")) {
        m_outputFile = parser.value(m_outputOption);
    }
    m_chartFile = parser.value(m_chartOption);
    if (parser.isSet(m_chartOption) && !isChartSuffix(QFileInfo(m_chartFile).suffix())) {
        return fail(i18nc("@info:shell",
                          "the chart is written as SVG or as an image by the file name's suffix, such as .svg or .png; \"%1\" has none of them.",
                          m_chartFile));
    }
    m_chartSize = defaultChartSize;
    if (parser.isSet(m_sizeOption)) {
        if (!parser.isSet(m_chartOption)) {
            return fail(i18nc("@info:shell", "--size is the size of the chart; give --chart too."));
        }
        // The pattern is compiled once. When it does not match, the captures are empty and read as
        // 0, but hasMatch() is tested first in the condition. For example, "1200x800" gives 1200
        // by 800, while "0x10" fails on the width.
        static const QRegularExpression sizePattern(QStringLiteral("^([0-9]{1,5})[xX]([0-9]{1,5})$"));
        const QRegularExpressionMatch match = sizePattern.match(parser.value(m_sizeOption));
        const int width = match.captured(1).toInt();
        const int height = match.captured(2).toInt();
        if (!match.hasMatch() || width < 1 || height < 1 || width > maxImageSide || height > maxImageSide) {
            return fail(i18nc("@info:shell",
                              "the chart size is given as WIDTHxHEIGHT in pixels, each from 1 to %1, such as 1200x800; not \"%2\".",
                              maxImageSide,
                              parser.value(m_sizeOption)));
        }
        m_chartSize = QSize(width, height);
    }
    m_callGraphFile = parser.value(m_callGraphOption);
    if (parser.isSet(m_callGraphOption)) {
        // The suffix is compared in lower case, so .DOT and .Svg are accepted as well.
        const QString suffix = QFileInfo(m_callGraphFile).suffix().toLower();
        if (suffix != QLatin1String("dot") && suffix != QLatin1String("gv") && suffix != QLatin1String("svg")) {
            return fail(i18nc(
                "@info:shell", "the call graph is written as dot (.dot, .gv) or SVG (.svg) by the file name's suffix; \"%1\" has neither.", m_callGraphFile));
        }
    }
    m_foldedFile = parser.value(m_foldedOption);
    // The limits are read in order and the first bad one stops reading; readSizeLimit() has
    // already printed why.
    if (!readSizeLimit(parser, m_failIfPeakOption, i18nc("@info:shell", "the peak limit"), &m_peakLimit) ||
        !readSizeLimit(parser, m_failIfHeldOption, i18nc("@info:shell", "the limit of what the last snapshot holds"), &m_heldLimit) ||
        !readSizeLimit(parser, m_failIfSuspectOption, i18nc("@info:shell", "the growth suspect limit"), &m_suspectLimit)) {
        return false;
    }

    m_flameGraphFile = parser.value(m_flameGraphOption);
    if (parser.isSet(m_flameGraphOption) && QFileInfo(m_flameGraphFile).suffix().toLower() != QLatin1String("svg")) {
        return fail(i18nc("@info:shell", "the flame graph is written as SVG, to a file name ending in .svg; not \"%1\".", m_flameGraphFile));
    }
    if (parser.isSet(m_baselineOption)) {
        m_baselineArgument = parser.value(m_baselineOption);
        if (m_baselineArgument.isEmpty()) {
            return fail(i18nc("@info:shell", "--baseline needs a massif file or URL."));
        }
        m_baselineUrl = QUrl::fromUserInput(m_baselineArgument, QDir::currentPath(), QUrl::AssumeLocalFile);
    }
    // Parsed even without --baseline, because the default "peak" must still be valid; the next
    // check refuses an explicit value that has no baseline.
    if (!m_options.setBaselineSnapshot(parser.value(m_baselineSnapshotOption))) {
        return fail(i18nc("@info:shell", "unknown baseline snapshot \"%1\": use peak, last or a snapshot number.", parser.value(m_baselineSnapshotOption)));
    }
    if (parser.isSet(m_baselineSnapshotOption) && !parser.isSet(m_baselineOption)) {
        return fail(i18nc("@info:shell", "--baseline-snapshot chooses a snapshot of the baseline; give --baseline too."));
    }
    if (parser.isSet(m_failIfGrowthOption)) {
        if (!parser.isSet(m_baselineOption)) {
            return fail(i18nc("@info:shell", "--fail-if-growth measures the peak against a baseline; give --baseline too."));
        }
        QString growth = parser.value(m_failIfGrowthOption);
        if (growth.endsWith(QLatin1Char('%'))) {
            growth.chop(1);
        }
        const double limit = growth.toDouble(&ok);
        if (!ok || !std::isfinite(limit) || limit < 0.0) {
            return fail(i18nc("@info:shell",
                              "the growth limit is a percentage of the baseline's peak, 0 or more, such as 5 or 12.5%; not \"%1\".",
                              parser.value(m_failIfGrowthOption)));
        }
        m_growthLimit = limit;
    }
    return true;
}

void ReportCommand::showProgress(int percent)
{
    // Only a reading that takes a while is worth a line, and only for a person watching.
    if (!::isatty(STDERR_FILENO)) {
        return;
    }
    if (percent == m_progressShownValue || (!m_progressShown && QDateTime::currentMSecsSinceEpoch() - m_progressStart < 500)) {
        return;
    }
    m_progressShown = true;
    m_progressShownValue = percent;
    const QByteArray line = "\r" + i18nc("@info:progress", "Reading %1: %2%", readableText(m_reading), percent).toUtf8() + "\x1b[K";
    std::fwrite(line.constData(), 1, line.size(), stderr);
    std::fflush(stderr);
}

std::unique_ptr<FileData> ReportCommand::load(const QUrl &url, const QString &argument)
{
    // The worker lives on this thread, so parse() runs here and now, and its
    // signals arrive directly; a remote file is fetched by a nested event loop.
    ParseWorker worker;
    std::unique_ptr<FileData> data;
    QString errorTitle;
    QString errorMessage;
    // The finished slot takes ownership of the parsed data; without it the pointer stays null and
    // counts as failure.
    connect(&worker, &ParseWorker::finished, this, [&data](const QUrl &, FileData *parsed) {
        data.reset(parsed);
    });
    connect(&worker, &ParseWorker::error, this, [&errorTitle, &errorMessage](const QString &title, const QString &message) {
        errorTitle = title;
        errorMessage = message;
    });
    connect(&worker, &ParseWorker::progress, this, &ReportCommand::showProgress);
    // Resets the progress state for each file, so the baseline's reading gets its own delay and
    // line.
    m_reading = argument;
    m_progressShown = false;
    m_progressShownValue = -1;
    m_progressStart = QDateTime::currentMSecsSinceEpoch();
    worker.parse(url, m_options.allocators);
    // Clears the progress line so that later messages and the report start on a clean line.
    if (m_progressShown) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
    }
    if (!data) {
        // The GUI's error page, as plain text.
        fail(errorTitle.isEmpty() ? i18nc("@info:shell", "could not read %1.", readableText(argument))
                                  : readableText(errorTitle) + QLatin1String(": ") + readableLines(plainTextOfMessage(errorMessage)));
    }
    return data;
}

bool ReportCommand::writeOutputs(FileData *data, const QByteArray &reportText)
{
    // The same snapshot the report shows, for the folded stacks and the call graph.
    const SnapshotItem *snapshot = Report::chooseSnapshot(*data, m_options);
    std::vector<std::unique_ptr<OutputFile>> files;
    // Each output is prepared as an OutputFile kept in files, which owns it. Everything is written
    // to staging first and committed in the loop at the end, so no file is committed before every
    // output was written.
    const auto stage = [this, &files](const QString &fileName) -> OutputFile * {
        auto file = std::make_unique<OutputFile>(fileName);
        if (!file->prepare()) {
            fail(i18nc("@info:shell", "could not create a file in the folder of %1.", readableText(fileName)));
            return nullptr;
        }
        files.push_back(std::move(file));
        return files.back().get();
    };
    const auto writeFailed = [this](const OutputFile *file) {
        return fail(i18nc("@info:shell", "could not write %1.", readableText(file->fileName())));
    };

    if (!m_outputFile.isEmpty()) {
        OutputFile *file = stage(m_outputFile);
        if (!file) {
            return false;
        }
        if (!file->write(reportText)) {
            return writeFailed(file);
        }
    }
    if (!m_foldedFile.isEmpty()) {
        OutputFile *file = stage(m_foldedFile);
        if (!file) {
            return false;
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // The stacks are gathered in memory, then written through the staged file; a failure of
        // either step counts as a write failure.
        if (!writeFoldedStacks(*snapshot, &buffer) || !file->write(buffer.data())) {
            return writeFailed(file);
        }
    }
    if (!m_callGraphFile.isEmpty()) {
        OutputFile *file = stage(m_callGraphFile);
        if (!file) {
            return false;
        }
        QByteArray graph = callGraphDot(snapshot, data->timeUnit());
        // An empty description counts as a failure to write this file.
        if (graph.isEmpty()) {
            return writeFailed(file);
        }
        if (QFileInfo(m_callGraphFile).suffix().toLower() == QLatin1String("svg")) {
            QString error;
            // Only a .svg name is drawn by Graphviz; the error text is trimmed and each of its
            // lines passed through readableText before printing.
            graph = renderDotAsSvg(graph, &error);
            if (graph.isEmpty()) {
                return fail(i18nc("@info:shell", "Graphviz could not draw the call graph: %1", readableLines(error.trimmed())));
            }
        }
        if (!file->write(graph)) {
            return writeFailed(file);
        }
    }
    if (!m_flameGraphFile.isEmpty()) {
        OutputFile *file = stage(m_flameGraphFile);
        if (!file) {
            return false;
        }
        std::optional<XtreeEvent> event;
        if (data->isXtree()) {
            // For an xtree file, the event comes from a report built again with the same options.
            // A massif file passes no event.
            event = Report::build(*data, m_argument, m_options).xtree.chosen();
        }
        const QByteArray svg = flameGraphSvg(*data, snapshot, event);
        if (svg.isEmpty() || !file->write(svg)) {
            return writeFailed(file);
        }
    }

    if (!m_chartFile.isEmpty()) {
        OutputFile *file = stage(m_chartFile);
        if (!file) {
            return false;
        }
        // The chart is drawn straight to the staging path rather than through write().
        if (!saveChart(data, file->stagingPath(), m_chartSize)) {
            return writeFailed(file);
        }
    }
    for (const auto &file : files) {
        if (!file->commit()) {
            return writeFailed(file.get());
        }
    }
    return true;
}

int ReportCommand::run(const QCommandLineParser &parser)
{
    // The order matters: options, then the file, its checks, the baseline, warnings, the report
    // and comparison, the outputs, standard output and finally the limits. Each failure returns
    // Failure before anything is written.
    if (!readOptions(parser)) {
        return Failure;
    }
    m_data = load(m_url, m_argument);
    FileData *data = m_data.get();
    // checkXtree() runs first; a callgrind-form xtree file skips the snapshot check.
    if (!data || !checkXtree(*data, parser.isSet(m_eventOption)) ||
        (!data->callgrindXtree() && !checkSnapshot(*data, m_argument, m_options.snapshot, m_options.snapshotNumber))) {
        return Failure;
    }
    if (!m_baselineArgument.isEmpty()) {
        m_baseline = load(m_baselineUrl, m_baselineArgument);
        if (!m_baseline || !checkSnapshot(*m_baseline, m_baselineArgument, m_options.baselineSnapshot, m_options.baselineSnapshotNumber)) {
            return Failure;
        }
    }

    // Warnings about a partly loaded file are printed to standard error but do not stop the
    // report.
    if (!data->warning().isEmpty()) {
        printError(i18nc("@info:shell", "warning: %1", readableText(data->warning())));
    }
    if (m_baseline && !m_baseline->warning().isEmpty()) {
        printError(i18nc("@info:shell", "warning: the baseline %1: %2", readableText(m_baselineArgument), readableText(m_baseline->warning())));
    }
    Report report = Report::build(*data, m_argument, m_options);
    if (m_baseline) {
        report.compareWith(*data, *m_baseline, m_baselineArgument);
    }
    // The report text is made once and used both for --output and for standard output.
    const QByteArray text = ReportWriter::create(m_format)->write(report);
    if (!writeOutputs(data, text)) {
        return Failure;
    }
    // Standard output gets the report only without --output, and only after the other files were
    // committed. A short write or a failed flush both count as failure.
    if (m_outputFile.isEmpty()) {
        const bool written = std::fwrite(text.constData(), 1, text.size(), stdout) == size_t(text.size());
        if (std::fflush(stdout) != 0 || !written) {
            fail(i18nc("@info:shell", "could not write the report to standard output."));
            return Failure;
        }
    }

    // Limits are checked last, so every output exists even when the exit status is LimitExceeded.
    return checkLimits(report) ? LimitExceeded : Success;
}

bool ReportCommand::checkXtree(const FileData &data, bool eventGiven)
{
    QList<XtreeEvent> events = data.xtreeEvents();
    // The callgrind form keeps its events in its own structure, and has no whole stacks for the
    // three stack-based outputs.
    if (const CallgrindXtree *xtree = data.callgrindXtree()) {
        events = xtree->events;
        if (!m_foldedFile.isEmpty() || !m_flameGraphFile.isEmpty() || !m_callGraphFile.isEmpty()) {
            return fail(i18nc("@info:shell",
                              "%1 is an xtree memory file in callgrind's form, which holds a call graph but no whole stacks: for --folded, "
                              "--flamegraph and --callgraph, run valgrind with --xtree-memory-file=NAME.ms.",
                              readableText(m_argument)));
        }
    }
    // A massif file passes unless --event was given. In that case fail() prints the message and
    // the expression returns false.
    if (events.isEmpty()) {
        return !eventGiven ||
            fail(i18nc("@info:shell", "--event chooses an event of a valgrind xtree memory file; %1 is a massif run.", readableText(m_argument)));
    }
    if (!m_chartFile.isEmpty()) {
        return fail(i18nc("@info:shell", "%1 is an xtree memory file: it has no time, so no chart to draw.", readableText(m_argument)));
    }
    // Each optional converts to true when its limit was given; only the held-at-end limit applies
    // to an xtree file.
    if (m_peakLimit || m_growthLimit || m_suspectLimit) {
        return fail(i18nc("@info:shell",
                          "%1 is an xtree memory file: it has no time, so no peak or growth to limit; --fail-if-held-at-end limits what it "
                          "held at the end (curB).",
                          readableText(m_argument)));
    }
    QStringList names;
    for (const XtreeEvent &event : std::as_const(events)) {
        if (event.name == m_options.event) {
            return true;
        }
        names.append(event.name);
    }
    // The message lists every event of the file, so the reader can pick one.
    return fail(i18nc("@info:shell %2 a list of event names",
                      "%1 has no event \"%2\"; its events are %3.",
                      readableText(m_argument),
                      readableText(m_options.event),
                      readableText(names.join(QLatin1String(", ")))));
}

bool ReportCommand::checkSnapshot(const FileData &data, const QString &argument, ReportOptions::SnapshotChoice choice, quint32 number)
{
    if (Report::chooseSnapshot(data, choice, number)) {
        return true;
    }
    // The message names the first and last snapshot numbers, as the range to choose from.
    return fail(i18nc("@info:shell",
                      "%1 has no snapshot number %2; its snapshots are numbered %3 to %4.",
                      readableText(argument),
                      number,
                      data.snapshots().first()->number(),
                      data.snapshots().last()->number()));
}

bool ReportCommand::checkLimits(const Report &report)
{
    // Below a kilobyte the size already is the exact count.
    const auto exact = [](quint64 bytes) {
        // For example, 999 B is shown by formatCost() alone, while 1500 adds "(1,500 B)" in the
        // system locale's digits.
        return bytes < 1000 ? formatCost(bytes) : QStringLiteral("%1 (%2 B)").arg(formatCost(bytes), QLocale::system().toString(bytes));
    };
    // Each limit is checked on its own, so every breach is printed, not only the first.
    bool exceeded = false;
    // Only a peak strictly above the limit counts; a peak equal to it passes.
    if (m_peakLimit && report.peak.cost() > *m_peakLimit) {
        printError(i18nc(
            "@info:shell", "the peak, %1 at snapshot #%2, is above the limit of %3.", exact(report.peak.cost()), report.peak.number, exact(*m_peakLimit)));
        exceeded = true;
    }
    if (m_growthLimit) {
        const double growth = report.peakGrowth();
        // From nothing, any growth is beyond every limit.
        if ((std::isnan(growth) && report.peak.cost() > 0) || growth > *m_growthLimit) {
            // The baseline's exact byte count is shown even below a kilobyte, unlike exact().
            const QString from =
                QStringLiteral("%1 (%2 B)").arg(formatCost(report.baseline.peak.cost()), QLocale::system().toString(report.baseline.peak.cost()));
            const QString to = exact(report.peak.cost());
            printError(std::isnan(growth) ? i18nc("@info:shell", "the peak grew from %1 in the baseline to %2.", from, to)
                                          : i18nc("@info:shell",
                                                  "the peak grew by %1%, from %2 in the baseline to %3, more than the limit of %4%.",
                                                  QString::number(growth, 'f', 1),
                                                  from,
                                                  to,
                                                  QString::number(*m_growthLimit, 'g', 6)));
            exceeded = true;
        }
    }
    // Whether the run ended there or not, the file cannot say: "held", not "leaked".
    if (report.xtree.present) {
        // What an xtree file holds at the end is its curB event.
        for (const XtreeEvent &event : report.xtree.events) {
            // Only the curB event's total is compared with the held limit; the file's other events
            // are ignored here.
            if (m_heldLimit && event.name == QLatin1String("curB") && event.total > *m_heldLimit) {
                printError(i18nc("@info:shell", "%1 held at the end is above the limit of %2.", exact(event.total), exact(*m_heldLimit)));
                exceeded = true;
            }
        }
    } else if (m_heldLimit && report.last.cost() > *m_heldLimit) {
        printError(i18nc(
            "@info:shell", "%1 held at the last snapshot, #%2, is above the limit of %3.", exact(report.last.cost()), report.last.number, exact(*m_heldLimit)));
        exceeded = true;
    }
    if (m_suspectLimit) {
        // Counts the suspects over the limit; the count chooses between the singular and the
        // plural message.
        const auto over = std::count_if(report.growthSuspects.cbegin(), report.growthSuspects.cend(), [this](const Report::GrowthSuspect &suspect) {
            return suspect.grownBytes > *m_suspectLimit;
        });
        if (over > 0) {
            // Ranked: the first grew most.
            const Report::GrowthSuspect &first = report.growthSuspects.first();
            printError(i18ncp("@info:shell %2 is a function, %5 why it is a suspect",
                              "the growth suspect %2 grew by %3, more than the limit of %4: %5.",
                              "%1 growth suspects grew by more than the limit of %4, the most %2, by %3: %5.",
                              int(over),
                              ReportWriter::growthSuspectFunction(first),
                              exact(first.grownBytes),
                              exact(*m_suspectLimit),
                              first.reason));
            exceeded = true;
        }
    }
    return exceeded;
}
