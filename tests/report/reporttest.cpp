/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "msprintreader.h"

#include "bytesize.h"
#include "filedata.h"
#include "fixtures.h"
#include "foldedstacks.h"
#include "formatting.h"
#include "labelpieces.h"
#include "parser.h"
#include "plaintext.h"
#include "report.h"
#include "reportwriter.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KCompressionDevice>
#include <KLocalizedString>

#include <QBuffer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace Massif;

namespace {

QString fixture(const QString &name)
{
    // Joins the build-time fixtures directory with the name, so a name such as
    // "../../examples/massif.out.example" can reach files outside the fixtures directory; the
    // macro must be a string literal, as it is concatenated at compile time.
    return QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name;
}

// Parses a profile from disk, forwarding the allocator patterns so the parser can fold them.
// Returns nullptr when the file cannot be opened; otherwise it wraps the parser's raw pointer in a
// unique_ptr so the caller owns the result, and every caller QVERIFYs it.
std::unique_ptr<FileData> parseFile(const QString &path, const QStringList &allocators = {})
{
    // KCompressionDevice chooses the decompression from the file, so the .gz and .zst fixtures go
    // through the same parser as the plain ones.
    KCompressionDevice device(path);
    if (!device.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    Parser parser;
    return std::unique_ptr<FileData>(parser.parse(&device, allocators));
}

// Serialises the report with the JSON writer and parses the bytes back, so the checks run against
// what the writer emits rather than against the Report struct. A parse error only warns; the
// failed document yields an empty object, so the caller's QCOMPAREs then fail on missing keys.
QJsonObject jsonReport(const Report &report)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(ReportWriter::create(ReportWriter::Json)->write(report), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "invalid JSON:" << error.errorString();
    }
    return document.object();
}

// Text, Markdown and JSON output all pass through here as UTF-8 decoded strings; the default
// format is plain text.
QString textReport(const Report &report, ReportWriter::Format format = ReportWriter::Text)
{
    return QString::fromUtf8(ReportWriter::create(format)->write(report));
}

// Builds the key that the ms_print reader uses for a site: "function (location)", or the bare
// function when there is no location, so "f" at "a.c:1" gives "f (a.c:1)". The below-threshold
// entry maps to the empty key, which the ms_print side also uses for it.
QByteArray siteKey(const QJsonObject &site)
{
    if (site.value(QStringLiteral("belowThreshold")).toBool()) {
        return QByteArray();
    }
    const QByteArray location = site.value(QStringLiteral("location")).toString().toUtf8();
    return site.value(QStringLiteral("function")).toString().toUtf8() + (location.isEmpty() ? QByteArray() : " (" + location + ')');
}

// Counts C0 controls (below 0x20), DEL and the C1 range (0x7f to 0x9f) as control characters; only
// '\n' may be exempted, so a tab (0x09) still counts even when line breaks are allowed.
bool hasControlCharacters(const QString &text, bool allowLineBreaks)
{
    return std::any_of(text.cbegin(), text.cend(), [allowLineBreaks](QChar c) {
        return (c.unicode() < 0x20 && !(allowLineBreaks && c == QLatin1Char('\n'))) || (c.unicode() >= 0x7f && c.unicode() <= 0x9f);
    });
}

// Markup, entities, quotes, backslashes, separators of the output formats,
// control bytes, a terminal escape and bytes that are no UTF-8.
const QByteArray hostileFunction = QByteArrayLiteral("<b>bold</b>&amp;\"q\"\\x|y;z`tick`*em*[l](u)");
// The literal is split after "\x7f" because a hex escape keeps consuming hex digits: written
// together, "\x7fbad" would swallow "bad" into the escape.
const QByteArray controlFunction = QByteArrayLiteral("ctl\x01\x1b[31mred\x7f"
                                                     "bad\xff\xfe\xc3(");
// Mixes markup, quotes, a literal "%1" that must not be substituted, escape bytes, invalid UTF-8
// and one valid two-byte UTF-8 sequence. The tests expect the invalid bytes to become U+FFFD while
// "tést" survives.
const QByteArray hostileCommand = QByteArrayLiteral("./<i>prog</i> \"q\" %1 \x1b[2J \xff\xfe t\xc3\xa9st | `x`");

// Builds an in-memory massif profile with a single snapshot marked as the peak. Its 3000-byte root
// has three children: 2000 bytes under hostileFunction, 900 under controlFunction, each called
// only from main, and 100 bytes below threshold. The description line carries an escape and a BEL
// byte.
QByteArray hostileProfile()
{
    const QByteArray tree = "n3: 3000 (heap allocation functions) malloc/new/new[], --alloc-fns, etc.\n"
                            " n1: 2000 0x1: " +
        hostileFunction +
        " (<i>f</i>.c:1)\n  n0: 2000 0x2: main (m.c:1)\n"
        " n1: 900 0x3: " +
        controlFunction +
        " (x.c:2)\n  n0: 900 0x2: main (m.c:1)\n"
        " n0: 100 in 3 places, all below massif's threshold (1.00%)\n";
    return "desc: --opt=\x1b]0;title\x07\ncmd: " + hostileCommand +
        "\ntime_unit: i\n"
        "#-----------\nsnapshot=0\n#-----------\ntime=10\nmem_heap_B=3000\nmem_heap_extra_B=8\nmem_stacks_B=0\nheap_tree=peak\n" +
        tree;
}

// Maps a command-line snapshot choice onto the ms_print output: "peak" gives the recorded peak,
// "last" gives snapshotCount - 1, and anything else goes through toUInt, so "19" gives 19 and text
// that does not parse gives 0.
quint32 msPrintSnapshotNumber(const MsPrintOutput &output, const QString &choice)
{
    if (choice == QLatin1String("peak")) {
        return output.peak;
    }
    if (choice == QLatin1String("last")) {
        return quint32(output.snapshotCount - 1);
    }
    return choice.toUInt();
}

// Absolute value as an unsigned number, used to rank changes by size in either direction, e.g.
// -400 and 400 both give 400.
quint64 magnitude(qint64 value)
{
    return value < 0 ? quint64(-value) : quint64(value);
}

/// The report of @p current compared with @p baseline, snapshots chosen as on the command line.
std::optional<Report> comparedReport(const FileData &baseline,
                                     const QString &baselineChoice,
                                     const FileData &current,
                                     const QString &currentChoice,
                                     ReportOptions options = ReportOptions())
{
    // Both choices are validated before anything is built, and an unparseable choice returns
    // nullopt. The report is built for the current file first; compareWith then needs the current
    // data again, together with the baseline.
    if (!options.setSnapshot(currentChoice) || !options.setBaselineSnapshot(baselineChoice)) {
        return std::nullopt;
    }
    Report report = Report::build(current, QStringLiteral("current.massif"), options);
    report.compareWith(current, baseline, QStringLiteral("baseline.massif"));
    return report;
}

} // namespace

// QTest treats each private slot as a test function and runs them in declaration order. A slot
// ending in _data supplies the rows for the test of the same name, and initTestCase runs before
// all of them.
class ReportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void agreesWithMsPrint_data();
    void agreesWithMsPrint();
    void treeFilters_data();
    void treeFilters();
    void foldedLinesSumToSnapshot_data();
    void foldedLinesSumToSnapshot();
    void hostileTextsInEveryFormat();
    void comparisonAgreesWithMsPrint_data();
    void comparisonAgreesWithMsPrint();
    void treeChangesAddUp_data();
    void treeChangesAddUp();
    void hostileTextsInComparison();
    void nothingHeldAtTheEnd();
    void peakWithoutTree();
    void byteSizes_data();
    void byteSizes();
    void snapshotChoice_data();
    void snapshotChoice();
    void errorMessagesAsPlainText_data();
    void errorMessagesAsPlainText();
};

// Enables test mode so QStandardPaths resolves to test locations instead of the user's, sets the
// translation domain for the report's localized strings, and fixes the C locale so
// locale-dependent formatting in the expected texts is the same on every machine.
void ReportTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("quillmap");
    QLocale::setDefault(QLocale::c());
}

// The two columns separate the file that is parsed from the file handed to readMsPrint. For the
// compressed rows the parsed file is compressed and the reference is its plain twin, so
// decompression must reproduce the same report.
void ReportTest::agreesWithMsPrint_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("plainFile");
    const QStringList names {
        QStringLiteral("simple.massif"),
        QStringLiteral("simple-detailed.massif"),
        QStringLiteral("simple-depth.massif"),
        QStringLiteral("time-b.massif"),
        QStringLiteral("time-ms.massif"),
        QStringLiteral("pages.massif"),
        QStringLiteral("stacks.massif"),
        QStringLiteral("custom-alloc.massif"),
        QStringLiteral("custom-alloc-fn.massif"),
        QStringLiteral("templates.massif"),
        QStringLiteral("many.massif"),
        QStringLiteral("sites.massif"),
        QStringLiteral("../../examples/massif.out.example"),
    };
    for (const QString &name : names) {
        QTest::newRow(qPrintable(name)) << fixture(name) << fixture(name);
    }
    QTest::newRow("gzip") << fixture(QStringLiteral("simple.massif.gz")) << fixture(QStringLiteral("simple.massif"));
    QTest::newRow("zstd") << fixture(QStringLiteral("templates.massif.zst")) << fixture(QStringLiteral("templates.massif"));
}

// The peak, the top of its tree and the allocation sites, in JSON and in
// text, against what ms_print shows of the same file.
void ReportTest::agreesWithMsPrint()
{
    QFETCH(QString, file);
    QFETCH(QString, plainFile);
    MsPrintOutput expected;
    // The reference output is unavailable without ms_print, so the test is skipped rather than
    // failed.
    if (!readMsPrint(plainFile, &expected)) {
        QSKIP("ms_print (valgrind) is not available");
    }
    const std::unique_ptr<FileData> data = parseFile(file);
    QVERIFY(data);

    // Lifts the site limit and the share filter so every site ms_print lists can be matched one by
    // one.
    ReportOptions options;
    options.topSites = 1000;
    options.minShare = 0.0;
    const Report report = Report::build(*data, file, options);
    const QJsonObject json = jsonReport(report);
    // The JSON carries a format number; this test expects version 1.
    QCOMPARE(json.value(QStringLiteral("format")).toInt(), 1);

    // The lambda counts the snapshots that ms_print shows as detailed, under the same rule the
    // report uses for having a tree.
    QCOMPARE(json.value(QStringLiteral("snapshots")).toInt(), expected.snapshotCount);
    // A detailed snapshot whose tree is a bare root of 0 bytes has no tree here.
    const int detailed = int(std::count_if(expected.snapshots.cbegin(), expected.snapshots.cend(), [](const MsPrintSnapshot &s) {
        return s.rootBytes > 0 || s.emptyEntries;
    }));
    QCOMPARE(json.value(QStringLiteral("detailedSnapshots")).toInt(), detailed);

    // QList::value returns a default-constructed snapshot when the index is out of range, so a
    // missing peak fails the comparisons instead of crashing.
    const MsPrintSnapshot peak = expected.snapshots.value(expected.peak);
    const QJsonObject jsonPeak = json.value(QStringLiteral("peak")).toObject();
    QCOMPARE(jsonPeak.value(QStringLiteral("snapshot")).toInteger(), qint64(expected.peak));
    QCOMPARE(jsonPeak.value(QStringLiteral("heapBytes")).toInteger(), qint64(peak.heap));
    // "bytes" is heap plus stacks; the heap extra bytes are not part of it.
    QCOMPARE(jsonPeak.value(QStringLiteral("bytes")).toInteger(), qint64(peak.heap + peak.stacks));

    // The top of the peak's tree, in order, with its bytes and labels.
    const QJsonObject tree = json.value(QStringLiteral("tree")).toObject();
    QCOMPARE(tree.value(QStringLiteral("snapshot")).toInteger(), qint64(expected.peak));
    const QJsonObject root = tree.value(QStringLiteral("root")).toObject();
    QCOMPARE(root.value(QStringLiteral("bytes")).toInteger(), peak.rootBytes);
    const QJsonArray children = root.value(QStringLiteral("children")).toArray();
    QCOMPARE(children.size(), peak.topLevel.size());
    const QString text = textReport(report);
    for (qsizetype i = 0; i < children.size(); ++i) {
        const QJsonObject child = children.at(i).toObject();
        // Top-level children must match ms_print's entries one for one and in the same order, both
        // in bytes and in full label.
        QCOMPARE(child.value(QStringLiteral("bytes")).toInteger(), qint64(peak.topLevel.at(i).bytes));
        QCOMPARE(child.value(QStringLiteral("label")).toString().toUtf8(), peak.topLevel.at(i).label);
        // In the text: the share of the snapshot, computed here, and the entry without its address.
        const QString share = QString::number(double(peak.topLevel.at(i).bytes) * 100.0 / double(peak.heap + peak.stacks), 'f', 2) + QLatin1Char('%');
        // An entry whose site key is empty (the below-threshold line) gets no text check; for the
        // others the label is compared without its address.
        const QString entry =
            msPrintSiteKey(peak.topLevel.at(i).label).isEmpty() ? QString() : QString::fromUtf8(msPrintWithoutAddress(peak.topLevel.at(i).label));
        // Expects a line made of padding, the share, two non-blank columns, two spaces, a branch
        // glyph and the entry, ending the line.
        const QRegularExpression line(QStringLiteral("^ *%1 +\\S+ \\S+  [├└]─ %2$").arg(QRegularExpression::escape(share), QRegularExpression::escape(entry)),
                                      QRegularExpression::MultilineOption);
        if (!entry.isEmpty()) {
            QVERIFY2(line.match(text).hasMatch(), qPrintable(line.pattern() + QLatin1Char('\n') + text));
        }
    }

    // All sites, largest first, with their peaks and where they peaked.
    const QList<MsPrintSite> sites = msPrintSites(expected);
    // siteCount and the array length must both equal the number of sites ms_print yields, since
    // topSites was raised above any fixture's count.
    const QJsonArray jsonSites = json.value(QStringLiteral("topSites")).toArray();
    QCOMPARE(json.value(QStringLiteral("siteCount")).toInt(), sites.size());
    QCOMPARE(jsonSites.size(), sites.size());
    for (qsizetype i = 0; i < sites.size(); ++i) {
        const QJsonObject site = jsonSites.at(i).toObject();
        // The sites must match in order, each with its peak bytes and the snapshot where that peak
        // occurred.
        QCOMPARE(siteKey(site), sites.at(i).key);
        QCOMPARE(site.value(QStringLiteral("peakBytes")).toInteger(), qint64(sites.at(i).peakBytes));
        QCOMPARE(site.value(QStringLiteral("peakSnapshot")).toInteger(), qint64(sites.at(i).peakSnapshot));
    }
    // The text lists them in the same order, each with the snapshot of its peak.
    const QString sitesText = text.mid(text.indexOf(QLatin1String("Top allocation")));
    qsizetype position = 0;
    for (qsizetype i = 0; i < sites.size(); ++i) {
        const QString name = sites.at(i).key.isEmpty() ? QStringLiteral("below threshold") : QString::fromUtf8(sites.at(i).key);
        // Searching for "N. " from the end of the previous match forces the text to list the sites
        // in the same order as the JSON.
        const QString expectedLine = QStringLiteral("%1. ").arg(i + 1);
        const qsizetype found = sitesText.indexOf(expectedLine, position);
        QVERIFY2(found >= 0, qPrintable(expectedLine));
        const QString line = sitesText.mid(found, sitesText.indexOf(QLatin1Char('\n'), found) - found);
        // A site line ends with two spaces and the site name, and names the snapshot of its peak
        // as "at #N,".
        QVERIFY2(line.endsWith(QLatin1String("  ") + name), qPrintable(line));
        QVERIFY2(line.contains(QStringLiteral("at #%1,").arg(sites.at(i).peakSnapshot)), qPrintable(line));
        position = found + line.size();
    }
}

// Each row gives the options and the expected pre-order list of shown byte counts, together with
// the number and total bytes of the entries cut away at every level.
void ReportTest::treeFilters_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("allocators");
    QTest::addColumn<QString>("snapshot");
    QTest::addColumn<int>("depth");
    QTest::addColumn<double>("minShare");
    QTest::addColumn<QList<quint64>>("shown");
    QTest::addColumn<int>("omitted");
    QTest::addColumn<quint64>("omittedBytes");

    // Byte counts from the fixtures' description, read off the files.
    const QString custom = fixture(QStringLiteral("custom-alloc.massif"));
    // At the peak with depth 1 and a 1% minimum, three children are shown and one child of 216
    // bytes is cut.
    QTest::newRow("first level, 1%") << custom << QStringList() << QStringLiteral("peak") << 1 << 1.0 << QList<quint64> {48824, 20000, 12144} << 1
                                     << quint64(216);
    // Raising the minimum to 20% also cuts the 12144-byte child: 2 entries omitted, 12144 + 216 =
    // 12360 bytes.
    QTest::newRow("first level, 20%") << custom << QStringList() << QStringLiteral("peak") << 1 << 20.0 << QList<quint64> {48824, 20000} << 2 << quint64(12360);
    // Two levels at snapshot 41, listed in pre-order: each first-level entry is followed by its
    // shown children, for example 48824 then 20128, 16320 and 12016.
    QTest::newRow("two levels, 10%") << custom << QStringList() << QStringLiteral("41") << 2 << 10.0
                                     << QList<quint64> {48824, 20128, 16320, 12016, 20000, 20000, 12144, 9000} << 4 << quint64(3720);
    // Depth 0 shows no entries at all, and nothing counts as omitted.
    QTest::newRow("depth 0") << custom << QStringList() << QStringLiteral("peak") << 0 << 1.0 << QList<quint64> {} << 0 << quint64(0);
    // With no minimum every first-level child is shown, including the 216-byte one.
    QTest::newRow("no minimum") << custom << QStringList() << QStringLiteral("peak") << 1 << 0.0 << QList<quint64> {48824, 20000, 12144, 216} << 0
                                << quint64(0);
    // Folded as in the GUI: the callers of the allocator take its place.
    QTest::newRow("custom allocator") << custom << QStringList {QStringLiteral("my_pool_alloc")} << QStringLiteral("peak") << 1 << 1.0
                                      << QList<quint64> {20128, 20000, 16320, 12144, 12016} << 1 << quint64(576);
    QTest::newRow("two custom allocators") << custom << QStringList {QStringLiteral("my_pool_alloc"), QStringLiteral("xmalloc")} << QStringLiteral("peak") << 1
                                           << 1.0 << QList<quint64> {20128, 20000, 16320, 12016, 9000, 3000} << 1 << quint64(720);
    // The wildcard pattern must give the same folded tree as naming my_pool_alloc exactly.
    QTest::newRow("wildcard allocator") << custom << QStringList {QStringLiteral("my_pool_*")} << QStringLiteral("peak") << 1 << 1.0
                                        << QList<quint64> {20128, 20000, 16320, 12144, 12016} << 1 << quint64(576);
}

void ReportTest::treeFilters()
{
    QFETCH(QString, file);
    QFETCH(QStringList, allocators);
    QFETCH(QString, snapshot);
    QFETCH(int, depth);
    QFETCH(double, minShare);
    QFETCH(QList<quint64>, shown);
    QFETCH(int, omitted);
    QFETCH(quint64, omittedBytes);

    // The allocators go both to the parser, which folds them in the tree, and to the options,
    // which the report keeps.
    const std::unique_ptr<FileData> data = parseFile(file, allocators);
    QVERIFY(data);
    ReportOptions options;
    QVERIFY(options.setSnapshot(snapshot));
    options.depth = depth;
    options.minShare = minShare;
    options.allocators = allocators;
    const Report report = Report::build(*data, file, options);
    // Every row expects the chosen snapshot to have a tree, so an empty byte list cannot pass for
    // a missing tree.
    QVERIFY(report.chosen.hasTree);

    QList<quint64> bytes;
    int omittedCount = 0;
    quint64 omittedSum = 0;
    // A std::function lets the lambda call itself. It appends each child's bytes before descending
    // into that child, giving a pre-order list, and it sums the omitted counts and bytes of every
    // node, the root included.
    std::function<void(const Report::Node &)> walk = [&](const Report::Node &node) {
        omittedCount += node.omittedChildren;
        omittedSum += node.omittedBytes;
        for (const Report::Node &child : node.children) {
            bytes.append(child.bytes);
            walk(child);
        }
    };
    walk(report.tree);
    QCOMPARE(bytes, shown);
    QCOMPARE(omittedCount, omitted);
    QCOMPARE(omittedSum, omittedBytes);
}

// Every fixture whose name matches *.massif* (compressed ones too) in name order, plus three files
// in other directories, since the non-recursive listing does not see them.
void ReportTest::foldedLinesSumToSnapshot_data()
{
    QTest::addColumn<QString>("file");
    QDir dir(QStringLiteral(QUILLMAP_FIXTURES_DIR));
    const QStringList names = dir.entryList({QStringLiteral("*.massif*")}, QDir::Files, QDir::Name);
    for (const QString &name : names) {
        QTest::newRow(qPrintable(name)) << dir.filePath(name);
    }
    QTest::newRow("example") << fixture(QStringLiteral("../../examples/massif.out.example"));
    QTest::newRow("long label") << fixture(QStringLiteral("malformed/long-line.massif"));
    QTest::newRow("crlf") << fixture(QStringLiteral("malformed/crlf.massif"));
}

// Every snapshot of every fixture: one line per path in call order, the
// outermost caller first and massif's root last, with bytes that add up to
// the snapshot's heap and stacks.
void ReportTest::foldedLinesSumToSnapshot()
{
    QFETCH(QString, file);
    const std::unique_ptr<FileData> data = parseFile(file);
    QVERIFY(data);
    // Each line is frames separated by ';', a space and a positive count. A frame may contain
    // neither ';' nor a newline, and a zero-byte line would not match.
    static const QRegularExpression lineFormat(QStringLiteral("^([^;\\n]+)(;[^;\\n]+)* ([1-9][0-9]*)$"));
    const QList<SnapshotItem *> snapshots = data->snapshots();
    for (const SnapshotItem *snapshot : snapshots) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(writeFoldedStacks(*snapshot, &buffer));
        quint64 sum = 0;
        const QList<QByteArray> lines = buffer.data().split('\n');
        // The output ends with a newline, so the last piece after the split is empty. A snapshot
        // with no lines produces no output at all, the loop does not run, and its cost must then
        // be 0.
        QVERIFY(lines.last().isEmpty());
        for (qsizetype i = 0; i < lines.size() - 1; ++i) {
            const QString line = QString::fromUtf8(lines.at(i));
            const QRegularExpressionMatch match = lineFormat.match(line);
            QVERIFY2(match.hasMatch(), qPrintable(line));
            sum += match.captured(3).toULongLong();
            // Lines for "(stacks) " carry stack bytes outside the heap tree, so only heap lines
            // are checked against the tree's labels.
            if (snapshot->heapTree() && !line.startsWith(QLatin1String("(stacks) "))) {
                const QString stack = line.left(line.lastIndexOf(QLatin1Char(' ')));
                // The last frame of every heap path is the tree root, because the paths run from
                // the outermost caller to massif's root.
                QVERIFY2(stack.endsWith(QString::fromUtf8(foldedFrame(snapshot->heapTree()->label()))), qPrintable(line));
                // Below the root, the frame next to it is a site massif lists first in the tree.
                const QStringList frames = stack.split(QLatin1Char(';'));
                if (frames.size() > 1) {
                    // The frame just before the root must be one of the root's direct children.
                    const QString site = frames.at(frames.size() - 2);
                    const QList<TreeLeafItem *> sites = snapshot->heapTree()->children();
                    QVERIFY2(std::any_of(sites.cbegin(),
                                         sites.cend(),
                                         [&site](const TreeLeafItem *node) {
                                             return QString::fromUtf8(foldedFrame(node->label())) == site;
                                         }),
                             qPrintable(line));
                }
            }
        }
        // The counts of all lines together must equal the snapshot's cost.
        QCOMPARE(sum, snapshot->cost());
    }
}

void ReportTest::hostileTextsInEveryFormat()
{
    const std::unique_ptr<FileData> data = parseBytes(hostileProfile());
    QVERIFY(data);
    ReportOptions options;
    // The file name itself carries an escape byte, so the report header is exercised as well.
    const Report report = Report::build(*data, QStringLiteral("hostile\x1b[0m.massif"), options);

    // Text: shown as written, with what a terminal would act on replaced.
    const QString text = textReport(report);
    // Only line breaks may remain in the text output.
    QVERIFY(!hasControlCharacters(text, true));
    // In text, markup, entities, quotes and backslashes pass through unchanged.
    QVERIFY(text.contains(QString::fromUtf8(hostileFunction) + QLatin1String(" (<i>f</i>.c:1)")));
    // The control bytes and the invalid bytes each become U+FFFD while the printable tail of the
    // escape stays, giving three replacements after "bad" for \xff, \xfe and the incomplete \xc3.
    QVERIFY(text.contains(QStringLiteral("ctl\uFFFD\uFFFD[31mred\uFFFDbad\uFFFD\uFFFD\uFFFD(")));
    // The literal "%1" survives, so the command is never used as a format string.
    QVERIFY(text.contains(QStringLiteral("./<i>prog</i> \"q\" %1 \uFFFD[2J \uFFFD\uFFFD tést | `x`")));

    // Markdown: profile texts only inside code spans, whose fences outlast
    // the backticks inside; "|" escaped for the table.
    const QString markdown = textReport(report, ReportWriter::Markdown);
    QVERIFY(!hasControlCharacters(markdown, true));
    // The command contains backticks and ends with one, so it is fenced with two backticks and
    // padded with spaces; its "|" is escaped as "\|" because the table splits cells before it
    // reads code spans.
    QVERIFY2(markdown.contains(QStringLiteral("| `` ./<i>prog</i> \"q\" %1 \uFFFD[2J \uFFFD\uFFFD tést \\| `x` `` |")), qPrintable(markdown));
    // This label begins with "<" and ends with ")", so the two-backtick fence needs no padding;
    // the single backticks of `tick` cannot close it.
    QVERIFY2(markdown.contains(QStringLiteral("``<b>bold</b>&amp;\"q\"\\x\\|y;z`tick`*em*[l](u) (<i>f</i>.c:1)``")), qPrintable(markdown));

    // JSON: valid, every string decoded back to the profile's text, invalid
    // UTF-8 replaced and control characters escaped.
    const QByteArray jsonBytes = ReportWriter::create(ReportWriter::Json)->write(report);
    QVERIFY(!jsonBytes.contains('\x1b'));
    QVERIFY(!jsonBytes.contains('\x01'));
    QVERIFY(jsonBytes.contains("\\u001b"));
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(jsonBytes, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // QString::fromUtf8 also turns invalid bytes into U+FFFD, so this equality means the writer
    // replaced them the same way; the next check confirms a replacement is actually present.
    QCOMPARE(json.value(QStringLiteral("command")).toString(), QString::fromUtf8(hostileCommand));
    QVERIFY(json.value(QStringLiteral("command")).toString().contains(QChar::ReplacementCharacter));
    const QJsonArray children =
        json.value(QStringLiteral("tree")).toObject().value(QStringLiteral("root")).toObject().value(QStringLiteral("children")).toArray();
    // The three children are the two sites and the below-threshold entry, and the first two are
    // split into function and location.
    QCOMPARE(children.size(), 3);
    QCOMPARE(children.at(0).toObject().value(QStringLiteral("function")).toString(), QString::fromUtf8(hostileFunction));
    QCOMPARE(children.at(0).toObject().value(QStringLiteral("location")).toString(), QStringLiteral("<i>f</i>.c:1"));
    QCOMPARE(children.at(1).toObject().value(QStringLiteral("function")).toString(), QString::fromUtf8(controlFunction));
    const QJsonArray sites = json.value(QStringLiteral("topSites")).toArray();
    // The largest site, 2000 bytes, comes first.
    QCOMPARE(sites.at(0).toObject().value(QStringLiteral("function")).toString(), QString::fromUtf8(hostileFunction));

    // Folded stacks: a ";" inside a label is no frame boundary, and nothing unreadable remains.
    const SnapshotItem *peak = data->peak();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(writeFoldedStacks(*peak, &buffer));
    const QString folded = QString::fromUtf8(buffer.data());
    QVERIFY(!hasControlCharacters(folded, true));
    const QStringList lines = folded.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One line per path: the two sites and the below-threshold entry.
    QCOMPARE(lines.size(), 3);
    // Two separators for three frames (main, site, root). Both semicolons inside hostileFunction
    // have become ",", as the prefix check shows.
    QCOMPARE(lines.at(0).count(QLatin1Char(';')), 2);
    QVERIFY2(lines.at(0).startsWith(QStringLiteral("main (m.c:1);<b>bold</b>&amp,\"q\"\\x|y,z`tick`*em*[l](u) (<i>f</i>.c:1);")), qPrintable(folded));
}

// Decimal units multiply by powers of 1000 and binary units by powers of 1024: "1.5GB" is
// 1500000000 and "1.5GiB" is 1.5 x 2^30 = 1610612736.
void ReportTest::byteSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<quint64>("bytes");

    QTest::newRow("plain bytes") << QStringLiteral("1000") << true << quint64(1000);
    QTest::newRow("B") << QStringLiteral("512B") << true << quint64(512);
    QTest::newRow("MiB") << QStringLiteral("64MiB") << true << quint64(64) * 1024 * 1024;
    QTest::newRow("GB fraction") << QStringLiteral("1.5GB") << true << quint64(1500000000);
    QTest::newRow("GiB fraction") << QStringLiteral("1.5GiB") << true << quint64(1610612736);
    QTest::newRow("kB") << QStringLiteral("2kB") << true << quint64(2000);
    QTest::newRow("KiB lower case, blank") << QStringLiteral("2 kib") << true << quint64(2048);
    QTest::newRow("TiB") << QStringLiteral("1TiB") << true << (quint64(1) << 40);
    // 1.1 x 1024 = 1126.4, which rounds to 1126.
    QTest::newRow("fraction rounded") << QStringLiteral("1.1KiB") << true << quint64(1126);
    QTest::newRow("zero") << QStringLiteral("0") << true << quint64(0);
    // The largest value is 2^64 - 1; one more must be rejected rather than wrap around.
    QTest::newRow("largest") << QStringLiteral("18446744073709551615") << true << quint64(18446744073709551615ULL);
    QTest::newRow("too large") << QStringLiteral("18446744073709551616") << false << quint64(0);
    // 20000000 x 2^40 is about 2.2 x 10^19, beyond the 1.8 x 10^19 that quint64 holds.
    QTest::newRow("too large in units") << QStringLiteral("20000000TiB") << false << quint64(0);
    QTest::newRow("empty") << QString() << false << quint64(0);
    QTest::newRow("negative") << QStringLiteral("-1") << false << quint64(0);
    QTest::newRow("unknown unit") << QStringLiteral("12XB") << false << quint64(0);
    // A bare "M" could mean either MB or MiB, so it is refused.
    QTest::newRow("ambiguous letter") << QStringLiteral("64M") << false << quint64(0);
    QTest::newRow("unit only") << QStringLiteral("MiB") << false << quint64(0);
    QTest::newRow("exponent") << QStringLiteral("1e6") << false << quint64(0);
    QTest::newRow("two numbers") << QStringLiteral("1 2MB") << false << quint64(0);
}

void ReportTest::byteSizes()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(quint64, bytes);
    // Starting from 7 shows that a rejected text leaves the output untouched.
    quint64 parsed = 7;
    QCOMPARE(parseByteSize(text, &parsed), valid);
    QCOMPARE(parsed, valid ? bytes : quint64(7));
}

// The choice column stores the enum as int. Only a plain decimal number fits in quint32
// (4294967296 is 2^32), without sign or blank, and the keywords are case-sensitive.
void ReportTest::snapshotChoice_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("choice");
    QTest::addColumn<quint32>("number");

    QTest::newRow("peak") << QStringLiteral("peak") << true << int(ReportOptions::PeakSnapshot) << 0u;
    QTest::newRow("last") << QStringLiteral("last") << true << int(ReportOptions::LastSnapshot) << 0u;
    QTest::newRow("number") << QStringLiteral("41") << true << int(ReportOptions::NumberedSnapshot) << 41u;
    QTest::newRow("zero") << QStringLiteral("0") << true << int(ReportOptions::NumberedSnapshot) << 0u;
    QTest::newRow("negative") << QStringLiteral("-1") << false << 0 << 0u;
    QTest::newRow("plus sign") << QStringLiteral("+1") << false << 0 << 0u;
    QTest::newRow("blank") << QStringLiteral(" 1") << false << 0 << 0u;
    QTest::newRow("too large") << QStringLiteral("4294967296") << false << 0 << 0u;
    QTest::newRow("upper case") << QStringLiteral("PEAK") << false << 0 << 0u;
    QTest::newRow("empty") << QString() << false << 0 << 0u;
}

void ReportTest::snapshotChoice()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, choice);
    QFETCH(quint32, number);
    ReportOptions options;
    QCOMPARE(options.setSnapshot(text), valid);
    if (valid) {
        // A valid text must also round-trip through snapshotText unchanged.
        QCOMPARE(int(options.snapshot), choice);
        QCOMPARE(options.snapshotNumber, number);
        QCOMPARE(options.snapshotText(), text);
    }

    // Against a file: the numbered snapshot, the last one, or none.
    const std::unique_ptr<FileData> data = parseFile(fixture(QStringLiteral("simple.massif")));
    QVERIFY(data);
    const SnapshotItem *chosen = Report::chooseSnapshot(*data, options);
    QVERIFY(chosen);
    if (valid && choice == ReportOptions::NumberedSnapshot) {
        QCOMPARE(chosen->number(), number);
    } else if (valid && choice == ReportOptions::LastSnapshot) {
        QCOMPARE(chosen->number(), 53u);
    } else {
        QCOMPARE(chosen->number(), 41u);
    }
    // 54 lies past the last snapshot, 53, so no snapshot is chosen.
    options.setSnapshot(QStringLiteral("54"));
    QVERIFY(!Report::chooseSnapshot(*data, options));
}

// Rich text becomes plain: tags are dropped, each form of <br> becomes a newline, and entities are
// decoded only once, so "&amp;lt;" turns into "&lt;" and not "<".
void ReportTest::errorMessagesAsPlainText_data()
{
    QTest::addColumn<QString>("richText");
    QTest::addColumn<QString>("plainText");

    QTest::newRow("parse error") << QStringLiteral("Could not parse file <i>/x/a.massif</i>.<br>Parse error in line 7:<br>time=12x")
                                 << QStringLiteral("Could not parse file /x/a.massif.\nParse error in line 7:\ntime=12x");
    QTest::newRow("escaped markup") << QStringLiteral("Could not open file <i>&lt;b&gt;x&amp;lt;&quot;&#39;</i> for reading.")
                                    << QStringLiteral("Could not open file <b>x&lt;\"' for reading.");
    QTest::newRow("line break forms") << QStringLiteral("a<br/>b<BR />c") << QStringLiteral("a\nb\nc");
}

void ReportTest::errorMessagesAsPlainText()
{
    QFETCH(QString, richText);
    QFETCH(QString, plainText);
    QCOMPARE(plainTextOfMessage(richText), plainText);
}

// The last two columns name a function that moved to another line between the runs, and the
// location it had in the baseline; both are empty when no move is expected.
void ReportTest::comparisonAgreesWithMsPrint_data()
{
    QTest::addColumn<QString>("baseline");
    QTest::addColumn<QString>("baselineChoice");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("currentChoice");
    // A function whose only frame moved to another line, paired by its name,
    // and where it was; both_lines moved with two lines and stays apart.
    QTest::addColumn<QString>("movedFunction");
    QTest::addColumn<QString>("movedFrom");

    const QString small = fixture(QStringLiteral("compare-small.massif"));
    const QString large = fixture(QStringLiteral("compare-large.massif"));
    const QString peak = QStringLiteral("peak");
    QTest::newRow("peaks of two runs") << small << peak << large << peak << QStringLiteral("record") << QStringLiteral("compare.c:72");
    // Swapping the files swaps the sides, so the location in the baseline is now the one from the
    // large run.
    QTest::newRow("the other way") << large << peak << small << peak << QStringLiteral("record") << QStringLiteral("compare.c:304");
    QTest::newRow("chosen snapshots") << small << QStringLiteral("19") << large << QStringLiteral("39") << QStringLiteral("record")
                                      << QStringLiteral("compare.c:72");
    // The same file on both sides contains no moves.
    QTest::newRow("one run, two snapshots") << large << QStringLiteral("9") << large << peak << QString() << QString();
    // The last snapshot has no tree: everything of the current one is new.
    QTest::newRow("baseline without a tree") << small << QStringLiteral("last") << large << peak << QString() << QString();
}

// The changes of the peak and of the sites, against what ms_print shows of
// the two files; the moved entry against the fixtures' description.
void ReportTest::comparisonAgreesWithMsPrint()
{
    QFETCH(QString, baseline);
    QFETCH(QString, baselineChoice);
    QFETCH(QString, current);
    QFETCH(QString, currentChoice);
    QFETCH(QString, movedFunction);
    QFETCH(QString, movedFrom);

    MsPrintOutput msBaseline;
    MsPrintOutput msCurrent;
    // Both reference outputs come from ms_print, so the test is skipped without it.
    if (!readMsPrint(baseline, &msBaseline) || !readMsPrint(current, &msCurrent)) {
        QSKIP("ms_print (valgrind) is not available");
    }
    const std::unique_ptr<FileData> baselineData = parseFile(baseline);
    const std::unique_ptr<FileData> currentData = parseFile(current);
    QVERIFY(baselineData && currentData);
    // Every site and every tree entry is kept, so all changes can be matched.
    ReportOptions options;
    options.topSites = 1000;
    options.minShare = 0.0;
    const std::optional<Report> report = comparedReport(*baselineData, baselineChoice, *currentData, currentChoice, options);
    QVERIFY(report);
    // The comparison is its own object inside the report's JSON and must be present.
    const QJsonObject json = jsonReport(*report).value(QStringLiteral("comparison")).toObject();
    QVERIFY(!json.isEmpty());

    // The peaks, whatever snapshots are compared.
    const MsPrintSnapshot baselinePeak = msBaseline.snapshots.value(msBaseline.peak);
    const MsPrintSnapshot currentPeak = msCurrent.snapshots.value(msCurrent.peak);
    const qint64 peakChange = qint64(currentPeak.heap + currentPeak.stacks) - qint64(baselinePeak.heap + baselinePeak.stacks);
    QCOMPARE(json.value(QStringLiteral("peakChange")).toInteger(), peakChange);
    QCOMPARE(json.value(QStringLiteral("peakChangePercent")).toDouble(), double(peakChange) * 100.0 / double(baselinePeak.heap + baselinePeak.stacks));
    // The engine's peakGrowth must equal exactly the value written to JSON.
    QCOMPARE(report->peakGrowth(), json.value(QStringLiteral("peakChangePercent")).toDouble());

    // The compared snapshots and their change.
    const quint32 baselineNumber = msPrintSnapshotNumber(msBaseline, baselineChoice);
    const quint32 currentNumber = msPrintSnapshotNumber(msCurrent, currentChoice);
    const MsPrintSnapshot before = msBaseline.snapshots.value(baselineNumber);
    const MsPrintSnapshot after = msCurrent.snapshots.value(currentNumber);
    QCOMPARE(json.value(QStringLiteral("baselineSnapshot")).toObject().value(QStringLiteral("snapshot")).toInteger(), qint64(baselineNumber));
    // chosenAs repeats the text the baseline was chosen by, e.g. "peak" or "19".
    QCOMPARE(json.value(QStringLiteral("baselineSnapshot")).toObject().value(QStringLiteral("chosenAs")).toString(), baselineChoice);
    QCOMPARE(json.value(QStringLiteral("currentSnapshot")).toInteger(), qint64(currentNumber));
    // The change of the compared snapshots is taken on heap plus stacks, like the peaks.
    QCOMPARE(json.value(QStringLiteral("change")).toInteger(), qint64(after.heap + after.stacks) - qint64(before.heap + before.stacks));

    // The sites of the two snapshots: every change, by its size either way.
    const QMap<QByteArray, quint64> beforeSites = msPrintSnapshotSites(before);
    const QMap<QByteArray, quint64> afterSites = msPrintSnapshotSites(after);
    // The union of site keys from both snapshots, the below-threshold key included.
    QSet<QByteArray> keys;
    for (const QByteArray &key : beforeSites.keys() + afterSites.keys()) {
        keys.insert(key);
    }
    // A site's bytes on both sides; operator== lets two QLists of these be compared.
    struct Change
    {
        QByteArray key;
        qint64 baselineBytes;
        qint64 currentBytes;
        bool operator==(const Change &other) const
        {
            return key == other.key && baselineBytes == other.baselineBytes && currentBytes == other.currentBytes;
        }
    };
    QList<Change> expected;
    int grown = 0;
    // Sites whose bytes did not change are left out of the expected list. A named site counts as
    // grown only if it grew by more than 10% of its baseline: 1000 to 1101 counts, 1000 to 1100
    // does not, and a new site counts whenever it has any bytes.
    for (const QByteArray &key : std::as_const(keys)) {
        const qint64 was = qint64(beforeSites.value(key));
        const qint64 is = qint64(afterSites.value(key));
        if (was != is) {
            expected.append({key, was, is});
        }
        if (!key.isEmpty() && is > was && double(is - was) > 0.1 * double(was)) {
            ++grown;
        }
    }
    const QJsonArray jsonSites = json.value(QStringLiteral("topSiteChanges")).toArray();
    // siteCount counts every site of either snapshot; changedSiteCount counts only those whose
    // bytes differ.
    QCOMPARE(json.value(QStringLiteral("siteCount")).toInt(), keys.size());
    QCOMPARE(json.value(QStringLiteral("changedSiteCount")).toInt(), expected.size());
    QCOMPARE(json.value(QStringLiteral("grownSites")).toInt(), grown);
    QList<Change> actual;
    for (qsizetype i = 0; i < jsonSites.size(); ++i) {
        const QJsonObject site = jsonSites.at(i).toObject();
        const qint64 change = site.value(QStringLiteral("change")).toInteger();
        // Each entry's change must equal its current bytes minus its baseline bytes, and the
        // entries must not grow in magnitude down the list.
        QCOMPARE(change, site.value(QStringLiteral("currentBytes")).toInteger() - site.value(QStringLiteral("baselineBytes")).toInteger());
        if (i > 0) {
            QVERIFY(magnitude(change) <= magnitude(jsonSites.at(i - 1).toObject().value(QStringLiteral("change")).toInteger()));
        }
        actual.append({siteKey(site), site.value(QStringLiteral("baselineBytes")).toInteger(), site.value(QStringLiteral("currentBytes")).toInteger()});
    }
    // Equal changes may come in any order.
    const auto bySize = [](const Change &a, const Change &b) {
        const quint64 sizeA = magnitude(a.currentBytes - a.baselineBytes);
        const quint64 sizeB = magnitude(b.currentBytes - b.baselineBytes);
        return sizeA != sizeB ? sizeA > sizeB : a.key < b.key;
    };
    std::sort(expected.begin(), expected.end(), bySize);
    std::sort(actual.begin(), actual.end(), bySize);
    QVERIFY(actual == expected);

    // The merged tree's root holds both roots.
    const QJsonObject tree = json.value(QStringLiteral("tree")).toObject();
    // A non-positive rootBytes from the reader is taken as 0 bytes, and the merged root then
    // counts as new.
    QCOMPARE(tree.value(QStringLiteral("baselineBytes")).toInteger(), std::max<qint64>(0, before.rootBytes));
    QCOMPARE(tree.value(QStringLiteral("currentBytes")).toInteger(), std::max<qint64>(0, after.rootBytes));
    QCOMPARE(tree.value(QStringLiteral("new")).toBool(), before.rootBytes <= 0);

    const QJsonArray children = tree.value(QStringLiteral("children")).toArray();
    int moved = 0;
    // Only the top level of the merged tree is searched for moved entries.
    for (const QJsonValue &value : children) {
        const QJsonObject child = value.toObject();
        if (!child.value(QStringLiteral("moved")).toBool()) {
            continue;
        }
        ++moved;
        QCOMPARE(child.value(QStringLiteral("function")).toString(), movedFunction);
        // The baseline label must still carry the old location, and the current location must
        // differ from it.
        QCOMPARE(splitLabelPieces(child.value(QStringLiteral("baselineLabel")).toString().toUtf8()).location, movedFrom.toUtf8());
        QVERIFY(child.value(QStringLiteral("location")).toString() != movedFrom);
        // Paired, not one side new and the other gone.
        QVERIFY(child.value(QStringLiteral("baselineBytes")).toInteger() > 0 && child.value(QStringLiteral("currentBytes")).toInteger() > 0);
    }
    // Exactly one moved entry when one is expected, and none otherwise.
    QCOMPARE(moved, movedFunction.isEmpty() ? 0 : 1);

    // The text gives the engine's summary line and each change in the order of the JSON.
    const QString text = textReport(*report);
    // The summary line of the text must match the summary in the JSON word for word, after a label
    // padded to a fixed column.
    QVERIFY2(text.contains(QLatin1String("\nChange:           ") + json.value(QStringLiteral("summary")).toString() + QLatin1Char('\n')), qPrintable(text));
    const QString changesText = text.mid(text.indexOf(QLatin1String("Largest site change")));
    for (qsizetype i = 0; i < jsonSites.size(); ++i) {
        const QByteArray key = siteKey(jsonSites.at(i).toObject());
        const QString name = key.isEmpty() ? QStringLiteral("below threshold") : QString::fromUtf8(key);
        // Each change line must start with its rank and end with two spaces and the site name, in
        // the JSON's order.
        const QRegularExpression line(QStringLiteral("^  *%1\\. .*  %2$").arg(i + 1).arg(QRegularExpression::escape(name)),
                                      QRegularExpression::MultilineOption);
        QVERIFY2(line.match(changesText).hasMatch(), qPrintable(line.pattern() + QLatin1Char('\n') + changesText));
    }
}

// Each row gives the snapshots and the filters; depth 100 exceeds the fixtures' tree depth, and
// depth 0 leaves only the root.
void ReportTest::treeChangesAddUp_data()
{
    QTest::addColumn<QString>("baselineChoice");
    QTest::addColumn<QString>("currentChoice");
    QTest::addColumn<int>("depth");
    QTest::addColumn<double>("minShare");

    QTest::newRow("everything") << QStringLiteral("peak") << QStringLiteral("peak") << 100 << 0.0;
    QTest::newRow("defaults") << QStringLiteral("peak") << QStringLiteral("peak") << 4 << 1.0;
    QTest::newRow("one level") << QStringLiteral("peak") << QStringLiteral("peak") << 1 << 1.0;
    QTest::newRow("root only") << QStringLiteral("peak") << QStringLiteral("peak") << 0 << 1.0;
    QTest::newRow("large changes only") << QStringLiteral("peak") << QStringLiteral("peak") << 3 << 10.0;
    QTest::newRow("other snapshots") << QStringLiteral("29") << QStringLiteral("84") << 100 << 0.5;
}

// Whatever the filters leave out, the changes of the shown entries and of
// those left out add up to their parent's, and nothing shown is too small.
void ReportTest::treeChangesAddUp()
{
    // Every row compares compare-small.massif as the baseline with compare-large.massif as the
    // current run.
    QFETCH(QString, baselineChoice);
    QFETCH(QString, currentChoice);
    QFETCH(int, depth);
    QFETCH(double, minShare);

    const std::unique_ptr<FileData> baseline = parseFile(fixture(QStringLiteral("compare-small.massif")));
    const std::unique_ptr<FileData> current = parseFile(fixture(QStringLiteral("compare-large.massif")));
    QVERIFY(baseline && current);
    ReportOptions options;
    options.depth = depth;
    options.minShare = minShare;
    const std::optional<Report> report = comparedReport(*baseline, baselineChoice, *current, currentChoice, options);
    QVERIFY(report);
    QVERIFY(report->baseline.hasTree);
    // The minimum share applies to the larger of the two snapshot costs: with 10% and 50000 bytes,
    // every shown change must be at least 5000 bytes in size.
    const double larger = double(std::max(report->chosen.cost(), report->baseline.compared.cost()));

    int shown = 0;
    int deepest = 0;
    // Visits each node with its level, the root at 0. New and gone follow from zero bytes on one
    // side and cannot both hold. A node that has shown or omitted children must have a change
    // equal to the sum of those children's changes plus omittedChange.
    std::function<void(const Report::NodeChange &, int)> check = [&](const Report::NodeChange &node, int level) {
        deepest = std::max(deepest, level);
        QVERIFY(!(node.isNew && node.isGone));
        QCOMPARE(node.isNew, node.baselineBytes == 0);
        QCOMPARE(node.isGone, node.currentBytes == 0);
        if (node.children.isEmpty() && node.omittedChildren == 0) {
            return;
        }
        qint64 sum = node.omittedChange;
        for (qsizetype i = 0; i < node.children.size(); ++i) {
            const Report::NodeChange &child = node.children.at(i);
            ++shown;
            // A shown entry must have changed at all, and the entries are ordered by the size of
            // their change.
            QVERIFY(child.change() != 0);
            QVERIFY2(double(magnitude(child.change())) * 100.0 >= minShare * larger, child.label.constData());
            if (i > 0) {
                QVERIFY(magnitude(child.change()) <= magnitude(node.children.at(i - 1).change()));
            }
            sum += child.change();
            check(child, level + 1);
        }
        QCOMPARE(sum, node.change());
    };
    check(report->baseline.tree, 0);
    // Because the root is level 0, depth 0 admits no entry at all.
    QVERIFY(deepest <= depth);
    // The root is the snapshots' heap, as the file gives it.
    QCOMPARE(report->baseline.tree.change(), qint64(report->chosen.heap) - qint64(report->baseline.compared.heap));
    // The text shows the root and one line per entry, plus one per level that left some out.
    const QString section = textReport(*report).section(QLatin1String("Heap tree changes"), 1).section(QLatin1String("\n\n"), 0, 0);
    // After the heading's two lines.
    const QStringList lines = section.split(QLatin1Char('\n')).mid(2);
    int omittedLines = 0;
    // Counts the nodes that left some children out, since each of them prints one extra line.
    std::function<void(const Report::NodeChange &)> countOmitted = [&](const Report::NodeChange &node) {
        omittedLines += node.omittedChildren > 0 ? 1 : 0;
        for (const Report::NodeChange &child : node.children) {
            countOmitted(child);
        }
    };
    countOmitted(report->baseline.tree);
    // The root line plus one line per shown entry plus one per node with omitted children; e.g.
    // two shown entries and one such node give 4 lines.
    QCOMPARE(lines.size(), 1 + shown + omittedLines);
}

// Texts of both profiles in the comparison's sections, in every format:
// a label only the current run has, and one that moved from a hostile location.
void ReportTest::hostileTextsInComparison()
{
    const QByteArray baselineProfile = "desc: --opt=\x1b]0;title\x07\ncmd: " + hostileCommand +
        "\ntime_unit: i\n"
        "#-----------\nsnapshot=0\n#-----------\ntime=10\nmem_heap_B=600\nmem_heap_extra_B=8\nmem_stacks_B=0\nheap_tree=peak\n"
        "n2: 600 (heap allocation functions) malloc/new/new[], --alloc-fns, etc.\n"
        " n1: 500 0x9: " +
        controlFunction +
        " (<i>old</i>\x1b.c:3)\n  n0: 500 0x2: main (m.c:1)\n"
        " n0: 100 in 3 places, all below massif's threshold (1.00%)\n";
    const std::unique_ptr<FileData> baseline = parseBytes(baselineProfile);
    const std::unique_ptr<FileData> current = parseBytes(hostileProfile());
    QVERIFY(baseline && current);
    Report report = Report::build(*current, QStringLiteral("current.massif"), ReportOptions());
    // The baseline file name carries an escape byte, a "|" and a backtick, so the comparison
    // header gets the same handling in every format.
    report.compareWith(*current, *baseline, QStringLiteral("base\x1b[0m|`.massif"));

    const QString hostileEntry = QString::fromUtf8(hostileFunction) + QLatin1String(" (<i>f</i>.c:1)");
    // A moved entry shows its current label followed by the old location, with the escape byte in
    // that location replaced.
    const QString movedEntry = QStringLiteral("ctl\uFFFD\uFFFD[31mred\uFFFDbad\uFFFD\uFFFD\uFFFD( (x.c:2), moved from <i>old</i>\uFFFD.c:3");

    const QString text = textReport(report);
    QVERIFY(!hasControlCharacters(text, true));
    const QString changes = text.mid(text.indexOf(QLatin1String("Heap tree changes")));
    QVERIFY2(changes.contains(QStringLiteral("├─ ") + hostileEntry + QLatin1Char('\n')), qPrintable(changes));
    QVERIFY2(changes.contains(QStringLiteral("├─ ") + movedEntry + QLatin1Char('\n')), qPrintable(changes));
    // The new site shows its 2000 bytes as "+2.0 KiB" (2000 / 1024 is about 1.95), marked new and
    // starting from 0 B.
    QVERIFY2(changes.contains(QRegularExpression(QStringLiteral("1\\. +\\+2.0 KiB +new +0 B -> +2.0 KiB  ") + QRegularExpression::escape(hostileEntry))),
             qPrintable(changes));
    QVERIFY(text.contains(QStringLiteral("Baseline:         base\uFFFD[0m|`.massif\n")));

    const QString markdown = textReport(report, ReportWriter::Markdown);
    QVERIFY(!hasControlCharacters(markdown, true));
    // The baseline file name contains a backtick but does not start or end with one, so a
    // two-backtick fence without padding is used, and "|" is escaped for the table.
    QVERIFY2(markdown.contains(QStringLiteral("| ``base\uFFFD[0m\\|`.massif`` |")), qPrintable(markdown));
    QVERIFY2(markdown.contains(QStringLiteral("| 2000 | ``<b>bold</b>&amp;\"q\"\\x\\|y;z`tick`*em*[l](u) (<i>f</i>.c:1)`` |")), qPrintable(markdown));
    // The tree's code block cannot be closed by a label.
    QVERIFY(markdown.contains(QStringLiteral("```text\n+2.3 KiB")));

    const QByteArray jsonBytes = ReportWriter::create(ReportWriter::Json)->write(report);
    QVERIFY(!jsonBytes.contains('\x1b') && !jsonBytes.contains('\x01'));
    QJsonParseError error;
    const QJsonObject json = QJsonDocument::fromJson(jsonBytes, &error).object().value(QStringLiteral("comparison")).toObject();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The file name is stored raw in the JSON, written with the escape sequence, so decoding gives
    // back the original bytes.
    QCOMPARE(json.value(QStringLiteral("file")).toString(), QStringLiteral("base\x1b[0m|`.massif"));
    QCOMPARE(json.value(QStringLiteral("command")).toString(), QString::fromUtf8(hostileCommand));
    const QJsonObject top = json.value(QStringLiteral("topSiteChanges")).toArray().at(0).toObject();
    QCOMPARE(top.value(QStringLiteral("function")).toString(), QString::fromUtf8(hostileFunction));
    // A site that is new has no baseline to take a percent of, so changePercent is null.
    QVERIFY(top.value(QStringLiteral("changePercent")).isNull());
    const QJsonArray children = json.value(QStringLiteral("tree")).toObject().value(QStringLiteral("children")).toArray();
    // The below-threshold entry is 100 bytes on both sides, has no change and is not shown,
    // leaving the new site and the moved one.
    QCOMPARE(children.size(), 2);
    const QJsonObject moved = children.at(1).toObject();
    QVERIFY(moved.value(QStringLiteral("moved")).toBool());
    QCOMPARE(moved.value(QStringLiteral("function")).toString(), QString::fromUtf8(controlFunction));
    QCOMPARE(moved.value(QStringLiteral("baselineLabel")).toString(), QString::fromUtf8("0x9: " + controlFunction + " (<i>old</i>\x1b.c:3)"));
    QCOMPARE(moved.value(QStringLiteral("change")).toInteger(), 400);
}

// With --threshold=0.0 massif lists the functions of an empty last snapshot
// at 0 B each; nothing is held, so no holders and no "more below" line.
void ReportTest::nothingHeldAtTheEnd()
{
    // Snapshot 0 is the peak with f holding 100 bytes. Snapshot 1 is detailed and every entry in
    // it, the root included, has 0 bytes.
    const std::unique_ptr<FileData> data =
        parseBytes(QByteArrayLiteral("desc: --threshold=0.0\ncmd: ./x\ntime_unit: i\n"
                                     "#-----------\nsnapshot=0\n#-----------\ntime=0\nmem_heap_B=100\nmem_heap_extra_B=0\nmem_stacks_B=0\nheap_tree=peak\n"
                                     "n1: 100 (heap allocation functions) malloc/new/new[], --alloc-fns, etc.\n n0: 100 0x1: f (a.c:1)\n"
                                     "#-----------\nsnapshot=1\n#-----------\ntime=10\nmem_heap_B=0\nmem_heap_extra_B=0\nmem_stacks_B=0\nheap_tree=detailed\n"
                                     "n3: 0 (heap allocation functions) malloc/new/new[], --alloc-fns, etc.\n"
                                     " n1: 0 0x1: f (a.c:1)\n  n0: 0 0x4: main (a.c:9)\n n1: 0 0x2: g (a.c:2)\n  n0: 0 0x5: main (a.c:8)\n"
                                     " n1: 0 0x3: h (a.c:3)\n  n0: 0 0x6: main (a.c:7)\n"));
    QVERIFY(data);
    const Report report = Report::build(*data, QStringLiteral("x.massif"), ReportOptions());
    QVERIFY(report.heldAtEnd.isEmpty());
    QCOMPARE(report.heldAtEndOmitted, 0);
    // Neither text format may announce entries below a list that is empty.
    for (const auto format : {ReportWriter::Text, ReportWriter::Markdown}) {
        const QString text = textReport(report, format);
        QVERIFY2(!text.contains(QLatin1String("more below")), qPrintable(text));
    }
}

// A program that only grows: the peak is its last snapshot, which has no tree,
// and the tree shown for it is the largest one, said so in every format.
void ReportTest::peakWithoutTree()
{
    // In grows.massif the peak is snapshot 65, which is also the last one and has no tree;
    // snapshot 59 is the largest that has one.
    const std::unique_ptr<FileData> data = parseFile(fixture(QStringLiteral("grows.massif")));
    QVERIFY(data);
    const Report report = Report::build(*data, QStringLiteral("grows.massif"), ReportOptions());
    QCOMPARE(report.peak.number, 65u);
    QCOMPARE(report.peak.cost(), quint64(560728));
    QCOMPARE(report.last.number, 65u);
    QCOMPARE(report.chosen.number, 59u);
    QVERIFY(report.chosen.hasTree);
    for (const auto format : {ReportWriter::Text, ReportWriter::Markdown}) {
        // Markdown escapes its "#".
        const QString text = textReport(report, format).remove(QLatin1Char('\\'));
        QVERIFY2(text.contains(QLatin1String("(560,728 B) at snapshot #65")), qPrintable(text));
        QVERIFY2(text.contains(QLatin1String("snapshot #59 (the largest with a heap tree; the peak, #65, has none)")), qPrintable(text));
    }
    // The JSON gives the peak's own number and the number of the tree it shows, with a note naming
    // that snapshot.
    const QJsonObject json = QJsonDocument::fromJson(textReport(report, ReportWriter::Json).toUtf8()).object();
    QCOMPARE(json.value(QStringLiteral("peak")).toObject().value(QStringLiteral("snapshot")).toInt(), 65);
    const QJsonObject tree = json.value(QStringLiteral("tree")).toObject();
    QCOMPARE(tree.value(QStringLiteral("snapshot")).toInt(), 59);
    QVERIFY(tree.value(QStringLiteral("note")).toString().contains(QLatin1String("snapshot #59")));

    // Compared with another run, the peaks' own sizes meet; the trees are the ones shown.
    const std::unique_ptr<FileData> simple = parseFile(fixture(QStringLiteral("simple.massif")));
    QVERIFY(simple);
    // Compares a copy, so the report above is left unchanged. The summary takes the peak sizes
    // from the files, 142384 bytes for simple.massif and 560728 here, even though the tree comes
    // from snapshot 59.
    Report compared = report;
    compared.compareWith(*data, *simple, QStringLiteral("simple.massif"));
    QVERIFY2(compared.baseline.summary.startsWith(QStringLiteral("Peak %1 -> %2 (").arg(formatCost(142384), formatCost(560728))),
             qPrintable(compared.baseline.summary));
    QVERIFY(compared.baseline.hasTree);
}

// Runs the tests with a core application only, without a GUI.
QTEST_GUILESS_MAIN(ReportTest)

#include "reporttest.moc"
