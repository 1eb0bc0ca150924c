/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "fixtures.h"
#include "growthanalysis.h"
#include "snapshotitem.h"
#include "treeleafitem.h"
#include "xtreesites.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace Massif;

namespace {

// One root line of an xtree file, as the test reads it without the parser; the parsed event at the
// same position must carry these same values.
struct RootLine
{
    // The event's short name, the second capture, such as "curB" or "totFdBk".
    QString name;
    // Everything after " : " on the root line.
    QString title;
    // The first number on the root line; the test expects it to equal the cost of that event's
    // whole tree.
    quint64 total = 0;
};

// The roots of the file's trees, read off its text apart from the parser.
QList<RootLine> rootLines(const QString &path)
{
    QFile file(path);
    // An unreadable file gives no roots, so the count check in events() fails instead of crashing.
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    QList<RootLine> roots;
    // Only lines that start with "n" at column zero match, so indented child nodes are skipped.
    // Massif's "n1: 300 (heap allocation functions) ..." does not match either, because "(heap" is
    // not a word followed by " : ". For "n2: 2000 curB : some title", the captures give total
    // 2000, name "curB" and title "some title".
    static const QRegularExpression root(QStringLiteral("^n\\d+: (\\d+) (\\w+) : (.*)$"));
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QRegularExpressionMatch match = root.match(QString::fromUtf8(line));
        if (match.hasMatch()) {
            roots.append({match.captured(2), match.captured(3), match.captured(1).toULongLong()});
        }
    }
    return roots;
}

// Returns null when the file cannot be opened. The error line is written only when a pointer is
// passed.
std::unique_ptr<FileData> parseWith(const QString &path, qint64 pieceSize, int *errorLine = nullptr)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return nullptr;
    }
    Parser parser;
    parser.setThreadCount(2);
    // Callers pass 1 << 40 bytes (1,099,511,627,776), so a fixture is read as one piece, or 1
    // byte, so it is read in the smallest pieces; both must give the same result.
    parser.setPieceSize(pieceSize);
    std::unique_ptr<FileData> data(parser.parse(&file));
    if (errorLine) {
        *errorLine = parser.errorLine();
    }
    return data;
}

// A node's label by its function, in a site list.
const XtreeSites::Site *siteOf(const XtreeSites &sites, const QByteArray &function)
{
    // Returns the first site whose function matches, or null. The pointer points into sites.sites,
    // so it is valid only while that XtreeSites lives.
    for (const XtreeSites::Site &site : sites.sites) {
        if (site.key.function == function) {
            return &site;
        }
    }
    return nullptr;
}

} // namespace

class XtreeFormTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void events_data();
    void events();
    void massifRunIsNoXtree();
    void malformed_data();
    void malformed();
    void sites_data();
    void sites();
};

void XtreeFormTest::events_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("pieceSize");
    const QString dir = fixturePath(QStringLiteral("xtree"));
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.ms")}, QDir::Files);
    // Pins the fixture count, so a file that is added or lost fails here instead of quietly
    // changing what is covered.
    QCOMPARE(names.size(), 6);
    for (const QString &name : names) {
        // Whole, and in pieces so small that every record starts one.
        QTest::addRow("%s whole", qPrintable(name)) << dir + QLatin1Char('/') + name << (qint64(1) << 40);
        QTest::addRow("%s pieces", qPrintable(name)) << dir + QLatin1Char('/') + name << qint64(1);
    }
}

void XtreeFormTest::events()
{
    QFETCH(QString, path);
    QFETCH(qint64, pieceSize);
    const QList<RootLine> roots = rootLines(path);
    // Fixtures whose names contain "-full" hold six trees; the others hold two.
    QCOMPARE(roots.size(), path.contains(QLatin1String("-full")) ? 6 : 2);

    const std::unique_ptr<FileData> data = parseWith(path, pieceSize);
    QVERIFY(data);
    QVERIFY(data->isXtree());
    const QList<XtreeEvent> events = data->xtreeEvents();
    // One event per root and one snapshot per event, in file order; the loop below relies on the
    // same index for all three.
    QCOMPARE(events.size(), roots.size());
    QCOMPARE(events.size(), data->snapshots().size());
    for (qsizetype i = 0; i < events.size(); ++i) {
        const XtreeEvent &event = events.at(i);
        QCOMPARE(event.name, roots.at(i).name);
        QCOMPARE(event.title, roots.at(i).title);
        QCOMPARE(event.total, roots.at(i).total);
        // Event i is measured by snapshot i's tree.
        QCOMPARE(data->snapshots().at(i)->heapTree()->cost(), event.total);
        // The unit is chosen by the name's suffix: "curBk" ends in "Bk" and means Blocks, while
        // "curB" means Bytes.
        QCOMPARE(event.unit, event.name.endsWith(QLatin1String("Bk")) ? XtreeEvent::Unit::Blocks : XtreeEvent::Unit::Bytes);
        QCOMPARE(event.freed, event.title.contains(QLatin1String("Freed")));
    }
    QCOMPARE(events.first().name, QStringLiteral("curB"));
    // No time: the views open on what is held at the end, and nothing is a peak or grew.
    QCOMPARE(data->peak(), data->snapshots().first());
    QCOMPARE(data->peakTree(), data->snapshots().first());
    QVERIFY(!data->markedPeak());
    QVERIFY(GrowthAnalysis::of(data.get()).suspects.isEmpty());
    QVERIFY(GrowthAnalysis::of(data.get()).tooFewSnapshots());
}

void XtreeFormTest::massifRunIsNoXtree()
{
    const std::unique_ptr<FileData> data = loadFixture(QStringLiteral("simple.massif"));
    QVERIFY(data);
    QVERIFY(!data->isXtree());
    // A plain massif run yields no xtree sites at all.
    QVERIFY(XtreeSites::of(data.get()).sites.isEmpty());
    // A massif run whose description merely looks alike keeps its snapshots as a run.
    QByteArray text = "desc: xtree.produce_report\ncmd: ./x\ntime_unit: i\n#-----------\nsnapshot=0\n#-----------\ntime=5\nmem_heap_B=300\n"
                      "mem_heap_extra_B=0\nmem_stacks_B=0\nheap_tree=detailed\n"
                      "n1: 300 (heap allocation functions) malloc/new/new[], --alloc-fns, etc.\n n0: 300 0x1: f (a.c:1)\n";
    // The description names xtree reporting, but the body is an ordinary snapshot, so the file
    // must still parse as a run.
    const std::unique_ptr<FileData> lookalike = parseBytes(text);
    QVERIFY(lookalike);
    QVERIFY(!lookalike->isXtree());
}

void XtreeFormTest::malformed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("errorLine");
    QTest::addColumn<int>("snapshots");
    // Columns are the expected parse error line and the snapshots kept. -1 with two snapshots
    // means the cut file loads what it has and warns instead of failing on a line.
    QTest::newRow("two spaces") << QStringLiteral("xtree-two-spaces.ms") << 13 << 0;
    QTest::newRow("truncated") << QStringLiteral("xtree-truncated.ms") << -1 << 2;
}

// Broken xtree files fail as any massif file: the same line, or the same warning for a cut file.
void XtreeFormTest::malformed()
{
    QFETCH(QString, name);
    QFETCH(int, errorLine);
    QFETCH(int, snapshots);
    for (const qint64 pieceSize : {qint64(1) << 40, qint64(1)}) {
        int line = 0;
        const std::unique_ptr<FileData> data = parseWith(fixturePath(QStringLiteral("malformed/") + name), pieceSize, &line);
        QCOMPARE(line, errorLine);
        // A failed parse counts as zero snapshots, so the "two spaces" row passes only when no
        // data is returned.
        QCOMPARE(data ? int(data->snapshots().size()) : 0, snapshots);
        if (data) {
            QVERIFY(!data->warning().isEmpty());
            // Each kept snapshot still has its event.
            QCOMPARE(data->xtreeEvents().size(), snapshots);
        }
    }
}

void XtreeFormTest::sites_data()
{
    QTest::addColumn<QString>("path");
    const QString dir = fixturePath(QStringLiteral("xtree"));
    // There is no count check here; events_data already pins the set of fixtures.
    const QStringList names = QDir(dir).entryList({QStringLiteral("*.ms")}, QDir::Files);
    for (const QString &name : names) {
        QTest::addRow("%s", qPrintable(name)) << dir + QLatin1Char('/') + name;
    }
}

// Every event's column of every site sums to the event's total, and the program's sites hold what it did.
void XtreeFormTest::sites()
{
    QFETCH(QString, path);
    // Only whole-file parsing is used here; events() already compares both piece sizes.
    const std::unique_ptr<FileData> data = parseWith(path, qint64(1) << 40);
    QVERIFY(data);
    const XtreeSites sites = XtreeSites::of(data.get());
    QCOMPARE(sites.events.size(), data->xtreeEvents().size());
    QCOMPARE(sites.snapshots.size(), sites.events.size());
    for (qsizetype event = 0; event < sites.events.size(); ++event) {
        quint64 sum = 0;
        for (const XtreeSites::Site &site : sites.sites) {
            // Each site holds one value per event, even for events in which it has no node.
            QCOMPARE(site.values.size(), sites.events.size());
            sum += site.values.at(event);
            // A site may lack a node in some event's tree. When it has one, that node hangs
            // directly under the snapshot's root.
            if (site.nodes.at(event)) {
                QCOMPARE(site.nodes.at(event)->parent(), sites.snapshots.at(event)->heapTree());
            }
        }
        QCOMPARE(sum, sites.events.at(event).total);
    }
    // Kept blocks are allocated and held; the scratch buffers are freed elsewhere.
    const XtreeSites::Site *keep = siteOf(sites, "keep_record");
    QVERIFY(keep);
    // keep_record holds 2000 bytes in 10 blocks at the end.
    QCOMPARE(sites.value(*keep, QStringLiteral("curB")), quint64(2000));
    QCOMPARE(sites.value(*keep, QStringLiteral("curBk")), quint64(10));
    // A negative index means the file has no "totB" event, which is true of the two-tree fixtures,
    // so the totals below apply only to the full ones.
    if (sites.eventIndex(QStringLiteral("totB")) < 0) {
        return;
    }
    QCOMPARE(sites.value(*keep, QStringLiteral("totBk")), quint64(20));
    QCOMPARE(sites.value(*keep, QStringLiteral("totFdB")), quint64(0));
    const XtreeSites::Site *churn = siteOf(sites, "churn_scratch");
    QVERIFY(churn);
    // 51200 bytes over 200 blocks is 256 bytes per block, all freed by the end (curB 0) and freed
    // at another site (totFdB 0 here).
    QCOMPARE(sites.value(*churn, QStringLiteral("totB")), quint64(51200));
    QCOMPARE(sites.value(*churn, QStringLiteral("totBk")), quint64(200));
    QCOMPARE(sites.value(*churn, QStringLiteral("curB")), quint64(0));
    QCOMPARE(sites.value(*churn, QStringLiteral("totFdB")), quint64(0));
    const XtreeSites::Site *release = siteOf(sites, "release_scratch");
    QVERIFY(release);
    // release_scratch frees the 200 blocks that churn_scratch allocated, while allocating nothing
    // itself.
    QCOMPARE(sites.value(*release, QStringLiteral("totFdBk")), quint64(200));
    QCOMPARE(sites.value(*release, QStringLiteral("totB")), quint64(0));
}

QTEST_GUILESS_MAIN(XtreeFormTest)

#include "xtreeformtest.moc"
