/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "flamegraphlayout.h"
#include "filedata.h"
#include "fixtures.h"
#include "flamegraphpainter.h"
#include "flamegraphsvgwriter.h"
#include "labelpieces.h"
#include "parser.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <KConfigGroup>
#include <KSharedConfig>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

using Massif::FlameGraphLayout;

namespace {

// Tests FlameGraphLayout, which turns a snapshot's heap tree into indexed frames with a cost, a
// depth, and an x and width given as shares of the snapshot. The same tests cover
// FlameGraphPainter's colours, rectangles, hit tests and box painting, and FlameGraphSvgWriter's
// output. Trees come from massif fixtures through loadFixture, or are built by hand with node(),
// which gives each new item a label and cost and attaches it to its parent. frameAtPath walks
// children() by function name, starting from frame 0, the root. Each test calls setSnapshot,
// sometimes inverted, before it asks about frames, and builds painters and writers only on a
// layout that already holds a snapshot.
Massif::TreeLeafItem *node(Massif::TreeLeafItem *parent, const QByteArray &label, quint64 cost)
{
    auto *item = new Massif::TreeLeafItem;
    item->setLabel(label);
    item->setCost(cost);
    // With a null parent the item is left unattached, so the caller must hand it on, as
    // handBuiltSnapshot and the other tests do with setHeapTree.
    if (parent) {
        parent->addChild(item);
    }
    return item;
}

/**
 * A snapshot of 110 bytes in which alloc_a allocates at two addresses, main
 * and caller call it from two lines each, caller keeps 5 bytes of its own
 * (its caller was cut off) and deep is a cut-off caller too:
 *
 *   alloc_a (a.c:1) 65 <- caller (b.c:5) 40 <- main (m.c:9) 35
 *                      <- other (c.c:7) 20  <- main (m.c:10) 20
 *                      <- deep (d.c:1) 5
 *   alloc_a (a.c:2) 30 <- caller (b.c:6) 30 <- main (m.c:9) 30
 *   in 2 places, all below massif's threshold (1.00%) 15
 */
std::unique_ptr<Massif::SnapshotItem> handBuiltSnapshot()
{
    auto snapshot = std::make_unique<Massif::SnapshotItem>();
    snapshot->setNumber(7);
    // The root's 110 bytes are the two sites, 65 and 30, plus the 15 summarised bytes.
    auto *root = node(nullptr, "(heap allocation functions) malloc/new/new[], --alloc-fns, etc.", 110);
    // 65 = caller 40 + other 20 + deep 5.
    auto *a = node(root, "0x1: alloc_a (a.c:1)", 65);
    // Caller holds 40 but its only child main holds 35, so 5 bytes stay with caller itself; that
    // is the base frame the inverted rows expect.
    node(node(a, "0x2: caller (b.c:5)", 40), "0x3: main (m.c:9)", 35);
    node(node(a, "0x4: other (c.c:7)", 20), "0x5: main (m.c:10)", 20);
    // Deep has no child, so in the inverted graph it ends its own branch at the base.
    node(a, "0x9: deep (d.c:1)", 5);
    auto *a2 = node(root, "0x6: alloc_a (a.c:2)", 30);
    node(node(a2, "0x7: caller (b.c:6)", 30), "0x8: main (m.c:9)", 30);
    // The summary node has no address prefix; inverted, it sits at the base with its whole label
    // as text.
    node(root, "in 2 places, all below massif's threshold (1.00%)", 15);
    // The heap size matches the root's cost, so totalCost() is 110 in every test built on this
    // snapshot.
    snapshot->setMemHeap(110);
    snapshot->setHeapTree(root);
    return snapshot;
}

/// The frame reached from the root through frames of these functions, or -1.
int frameAtPath(const FlameGraphLayout &layout, const QString &path)
{
    // The walk starts at frame 0, and each step looks only at the direct children of the frame
    // reached so far, taking the first whose function name equals the step.
    int at = 0;
    const QStringList steps = path.split(QLatin1Char('/'));
    for (const QString &step : steps) {
        int found = -1;
        const QList<int> children = layout.children(at);
        for (int child : children) {
            if (QString::fromUtf8(layout.function(child)) == step) {
                found = child;
                break;
            }
        }
        // One unknown step fails the whole path; callers test for index > 0, which rejects both
        // this -1 and the root.
        if (found < 0) {
            return -1;
        }
        at = found;
    }
    return at;
}

} // namespace

// Each private slot is one QtTest case, and a slot named X_data supplies the rows for the slot X.
class FlameGraphLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths, and with it KSharedConfig, at test locations, away from
        // the user's own configuration.
        QStandardPaths::setTestModeEnabled(true);
        // Dropping the Settings group makes every run start from default settings.
        KSharedConfig::openConfig()->group(QStringLiteral("Settings")).deleteGroup();
    }

    void peakLayout_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<quint64>("cost");
        QTest::addColumn<quint64>("costBefore");
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("summary");
        // custom-alloc.massif, snapshot 41: root 81184 bytes; x is the cost of
        // the frames left of the frame, from the same parent's left edge on.
        QTest::newRow("largest site first") << "my_pool_alloc" << quint64(48824) << quint64(0) << 1 << false;
        // Starts right after the first site: costBefore 48824 is that site's cost.
        QTest::newRow("second site") << "big_direct" << quint64(20000) << quint64(48824) << 1 << false;
        // 48824 + 20000 = 68824.
        QTest::newRow("third site") << "xmalloc" << quint64(12144) << quint64(68824) << 1 << false;
        // 68824 + 12144 = 80968, and 80968 + 216 = 81184, the whole root, so the summary ends at
        // the right edge.
        QTest::newRow("summary last") << "in 6 places, all below massif's threshold" << quint64(216) << quint64(80968) << 1 << true;
        QTest::newRow("caller on its site") << "my_pool_alloc/build_index" << quint64(20128) << quint64(0) << 2 << false;
        QTest::newRow("second caller") << "my_pool_alloc/my_pool_alloc_aligned" << quint64(16320) << quint64(20128) << 2 << false;
        // 20128 + 16320 = 36448.
        QTest::newRow("third caller") << "my_pool_alloc/load_config" << quint64(12016) << quint64(36448) << 2 << false;
        // 36448 + 12016 = 48464, and 48464 + 360 = 48824, the parent site's cost, so the summary
        // fills its parent to the right edge.
        QTest::newRow("nested summary") << "my_pool_alloc/in 5 places, all below massif's threshold" << quint64(360) << quint64(48464) << 2 << true;
        // Every frame on this chain costs 16320 and is its parent's only child, so each starts
        // where my_pool_alloc_aligned starts, at 20128.
        QTest::newRow("deepest") << "my_pool_alloc/my_pool_alloc_aligned/cache_pages/main" << quint64(16320) << quint64(20128) << 4 << false;
        // Xmalloc starts at 68824, and a 9000-byte sibling comes before load_config under it.
        QTest::newRow("caller of another site") << "xmalloc/load_config" << quint64(3000) << quint64(68824 + 9000) << 2 << false;
    }

    void peakLayout()
    {
        QFETCH(QString, path);
        QFETCH(quint64, cost);
        QFETCH(quint64, costBefore);
        QFETCH(int, depth);
        QFETCH(bool, summary);

        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        QVERIFY(data);
        FlameGraphLayout layout;
        layout.setSnapshot(data->peak());
        // The peak of this fixture is snapshot 41.
        QCOMPARE(data->peak()->number(), 41u);
        QCOMPARE(layout.totalCost(), quint64(81184));
        // 19 frames, the root included.
        QCOMPARE(layout.frameCount(), 19);
        QCOMPARE(layout.maxDepth(), 4);

        const int index = frameAtPath(layout, path);
        // Index > 0 rejects both a path that is not found (-1) and the root (0).
        QVERIFY2(index > 0, qPrintable(path));
        const Massif::FlameFrame &frame = layout.frame(index);
        QCOMPARE(frame.cost, cost);
        QCOMPARE(frame.depth, depth);
        QCOMPARE(frame.summary, summary);
        // Width is the frame's share of the root, for example 48824 / 81184 for the largest site.
        QVERIFY(qFuzzyCompare(frame.width, double(cost) / 81184.0));
        // Adding 1.0 to both sides keeps qFuzzyCompare usable when x is 0, as it is for every
        // leftmost frame.
        QVERIFY(qFuzzyCompare(1.0 + frame.x, 1.0 + double(costBefore) / 81184.0));
        // Without inversion, each frame keeps the heap tree node it came from, and the node's cost
        // is the frame's cost.
        QCOMPARE(frame.node->cost(), cost);
        // frameOfNode undoes frame(i).node.
        QCOMPARE(layout.frameOfNode(frame.node), index);

        // Summaries are grey whatever the colouring; other frames warm.
        Massif::FlameGraphPainter painter(layout);
        // Both colouring modes are checked against the same expectation.
        for (bool byCost : {false, true}) {
            painter.setColorByCost(byCost);
            const QColor color = painter.frameColor(index);
            if (summary) {
                QCOMPARE(color, FlameGraphLayout::summaryColor());
            } else {
                // Warm here means a red of at least 190 that is above the blue.
                QVERIFY(color.red() >= 190 && color.red() > color.blue());
            }
        }
    }

    void childrenOrderedByCost_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<quint64>("total");
        // Many sites of equal cost, where only the file's order can decide the order of siblings.
        QTest::newRow("equal costs") << QStringLiteral("many.massif") << quint64(439200);
        QTest::newRow("stacks beside the heap") << QStringLiteral("stacks.massif") << quint64(291848);
        QTest::newRow("templates") << QStringLiteral("templates.massif") << quint64(176731);
        QTest::newRow("simple") << QStringLiteral("simple.massif") << quint64(142384);
    }

    void childrenOrderedByCost()
    {
        QFETCH(QString, fixture);
        QFETCH(quint64, total);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        // The layout invariants must hold for both orientations of the same snapshot.
        for (bool inverted : {false, true}) {
            FlameGraphLayout layout;
            layout.setSnapshot(data->peak(), inverted);
            QCOMPARE(layout.totalCost(), total);
            for (int i = 0; i < layout.frameCount(); ++i) {
                const QList<int> children = layout.children(i);
                // Children start at the parent's left edge and follow each other without gaps; x
                // tracks where the next child must begin.
                double x = layout.frame(i).x;
                quint64 sum = 0;
                for (int k = 0; k < children.size(); ++k) {
                    const Massif::FlameFrame &child = layout.frame(children.at(k));
                    QCOMPARE(child.parent, i);
                    QCOMPARE(child.depth, layout.frame(i).depth + 1);
                    QVERIFY(qFuzzyCompare(1.0 + child.x, 1.0 + x));
                    x += child.width;
                    sum += child.cost;
                    if (k > 0) {
                        // Siblings are in order of cost, from the largest down.
                        QVERIFY(layout.frame(children.at(k - 1)).cost >= child.cost);
                    }
                }
                // Children may cost less in total than their parent, since the difference is the
                // parent's own bytes; in the hand-built tree, caller has 40 bytes and its child
                // has 35.
                QVERIFY(sum <= layout.frame(i).cost);
            }
        }
        if (fixture == QLatin1String("many.massif")) {
            // Equal costs keep the file's order.
            FlameGraphLayout layout;
            layout.setSnapshot(data->peak());
            // Sites 08 and 09 cost the same, so their frame indices must keep the order they have
            // in the file.
            QVERIFY(frameAtPath(layout, QStringLiteral("alloc_site_08")) < frameAtPath(layout, QStringLiteral("alloc_site_09")));
        }
    }

    void inverted_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<quint64>("cost");
        QTest::addColumn<QString>("text");
        // Main is reached from m.c:9 with 35 + 30 bytes and from m.c:10 with 20 bytes: 85 bytes,
        // and with two locations the text has none.
        QTest::newRow("callers merged over lines") << "main" << quint64(85) << "main";
        // Caller above main joins b.c:5 (35) and b.c:6 (30) into 65 bytes, shown without a
        // location.
        QTest::newRow("merged along equal paths") << "main/caller" << quint64(65) << "caller";
        // The two alloc_a addresses, 35 and 30 bytes, merge into one frame.
        QTest::newRow("site merged over addresses") << "main/caller/alloc_a" << quint64(65) << "alloc_a";
        // Only one location reaches this frame, so its text keeps "(c.c:7)".
        QTest::newRow("other path apart") << "main/other" << quint64(20) << "other (c.c:7)";
        QTest::newRow("site on the other path") << "main/other/alloc_a" << quint64(20) << "alloc_a (a.c:1)";
        // Caller's own 5 bytes, 40 − 35, start a base frame of their own.
        QTest::newRow("bytes of a cut-off caller") << "caller" << quint64(5) << "caller (b.c:5)";
        QTest::newRow("its site") << "caller/alloc_a" << quint64(5) << "alloc_a (a.c:1)";
        QTest::newRow("cut-off leaf") << "deep/alloc_a" << quint64(5) << "alloc_a (a.c:1)";
        // The function name drops the percentage, but the displayed text keeps the full label.
        QTest::newRow("summary at the base") << "in 2 places, all below massif's threshold" << quint64(15)
                                             << "in 2 places, all below massif's threshold (1.00%)";
    }

    void inverted()
    {
        QFETCH(QString, path);
        QFETCH(quint64, cost);
        QFETCH(QString, text);
        const auto snapshot = handBuiltSnapshot();
        FlameGraphLayout layout;
        layout.setSnapshot(snapshot.get(), true);
        QVERIFY(layout.isInverted());
        QCOMPARE(layout.totalCost(), quint64(110));
        // The root plus the ten frames the rows walk to: main, main/caller, main/caller/alloc_a,
        // main/other, main/other/alloc_a, caller, caller/alloc_a, deep, deep/alloc_a and the
        // summary.
        QCOMPARE(layout.frameCount(), 11);

        const int index = frameAtPath(layout, path);
        QVERIFY2(index > 0, qPrintable(path));
        QCOMPARE(layout.frame(index).cost, cost);
        QCOMPARE(layout.displayText(index), text);
        // Depth counts the steps of the path: "main" is at depth 1 and "main/caller/alloc_a" at
        // depth 3.
        QCOMPARE(layout.frame(index).depth, int(path.count(QLatin1Char('/'))) + 1);
        QVERIFY(layout.frame(index).node);
        // A merged frame still points at one node whose label has the frame's function.
        QCOMPARE(Massif::labelFunction(layout.frame(index).node->label()), layout.function(index));
        // The merged cost, not a node's, in the tooltip.
        QVERIFY(layout.plainToolTip(index).contains(QStringLiteral("%1 B").arg(cost)));

        // The base: the largest first, equal costs in the order they were met.
        QStringList base;
        for (int child : layout.children(0)) {
            base << QString::fromUtf8(layout.function(child));
        }
        // The costs are 85, 15, 5 and 5; caller comes before deep because it was met first.
        QCOMPARE(base,
                 QStringList(
                     {QStringLiteral("main"), QStringLiteral("in 2 places, all below massif's threshold"), QStringLiteral("caller"), QStringLiteral("deep")}));
    }

    void search_data()
    {
        QTest::addColumn<bool>("inverted");
        QTest::addColumn<QString>("needle");
        QTest::addColumn<quint64>("matched");
        QTest::addColumn<int>("frames");
        // An empty needle matches nothing, so the share is 0.
        QTest::newRow("nothing") << false << QString() << quint64(0) << 0;
        QTest::newRow("no match") << false << QStringLiteral("zzz") << quint64(0) << 0;
        // 65 + 30 = 95, in the two site frames.
        QTest::newRow("sites at two addresses") << false << QStringLiteral("alloc_a") << quint64(95) << 2;
        // Both caller frames match, 40 + 30 = 70, so matching ignores case.
        QTest::newRow("case ignored") << false << QStringLiteral("CALLER") << quint64(70) << 2;
        // Both main frames at m.c:9 match, 35 + 30 = 65, so the location is searched too.
        QTest::newRow("location matches") << false << QStringLiteral("m.c:9") << quint64(65) << 2;
        // Every top frame has an "l" and so has nearly every frame above:
        // counted once, the whole snapshot and not more.
        QTest::newRow("nested matches once") << false << QStringLiteral("l") << quint64(110) << 5;
        // The four alloc_a frames at the top of inverted paths: 65 + 20 + 5 + 5 = 95.
        QTest::newRow("inverted tops") << true << QStringLiteral("alloc") << quint64(95) << 4;
        // Eight frames match, but counting each match only where no matched frame lies below it
        // gives main 85, caller 5, deep/alloc_a 5 and the summary 15, which is 110; deep/alloc_a
        // is matched under a parent, deep, that is not.
        QTest::newRow("inverted nested and apart") << true << QStringLiteral("a") << quint64(110) << 8;
    }

    void search()
    {
        QFETCH(bool, inverted);
        QFETCH(QString, needle);
        QFETCH(quint64, matched);
        QFETCH(int, frames);
        const auto snapshot = handBuiltSnapshot();
        FlameGraphLayout layout;
        layout.setSnapshot(snapshot.get(), inverted);
        const double share = layout.search(needle);
        QCOMPARE(layout.matchedCost(), matched);
        // The returned share is the matched cost over the snapshot's 110 bytes.
        QVERIFY(qFuzzyCompare(1.0 + share, 1.0 + double(matched) / 110.0));
        int count = 0;
        for (int i = 0; i < layout.frameCount(); ++i) {
            count += layout.isMatched(i) ? 1 : 0;
        }
        QCOMPARE(count, frames);
        // Frame 0 is never matched, though the hand-built root's label contains both "l" and "a".
        QVERIFY(!layout.isMatched(0));
    }

    void functionColors()
    {
        // The same function at other addresses and lines, in another snapshot.
        const auto snapshot = handBuiltSnapshot();
        FlameGraphLayout layout;
        layout.setSnapshot(snapshot.get());
        Massif::FlameGraphPainter painter(layout);
        // The first site found is a.c:1 (65 bytes); children(0).at(1) is a.c:2 (30 bytes).
        const int first = frameAtPath(layout, QStringLiteral("alloc_a"));
        const int second = layout.children(0).at(1);
        QCOMPARE(layout.function(second), QByteArray("alloc_a"));
        QVERIFY(first != second);
        // The colour depends on the function name alone, not on the address or line.
        QCOMPARE(painter.frameColor(first), painter.frameColor(second));
        QCOMPARE(painter.frameColor(first), FlameGraphLayout::functionColor("alloc_a"));
        QVERIFY(FlameGraphLayout::functionColor("alloc_a") != FlameGraphLayout::functionColor("caller"));
        // A fixed hash, not Qt's seeded one: the same in every run.
        QCOMPARE(FlameGraphLayout::functionColor("main"), QColor(206, 203, 31));
        // At a full share, red outweighs green.
        QVERIFY(FlameGraphLayout::costColor(1.0).red() > FlameGraphLayout::costColor(1.0).green());
        // Smaller shares get more green.
        QVERIFY(FlameGraphLayout::costColor(0.01).green() > FlameGraphLayout::costColor(0.5).green());
    }

    void hitTesting_data()
    {
        QTest::addColumn<int>("zoomDepth");
        QTest::newRow("whole graph") << 0;
        QTest::newRow("zoomed") << 1;
    }

    void hitTesting()
    {
        QFETCH(int, zoomDepth);
        auto data = loadFixture(QStringLiteral("custom-alloc.massif"));
        FlameGraphLayout layout;
        layout.setSnapshot(data->peak());
        Massif::FlameGraphPainter painter(layout);
        // Zoomed onto the depth-1 site my_pool_alloc; unzoomed, the root is the zoom frame.
        const int zoom = zoomDepth ? frameAtPath(layout, QStringLiteral("my_pool_alloc")) : 0;
        painter.setZoomFrame(zoom);
        const QSizeF canvas(1000, 400);
        for (int i = 0; i < layout.frameCount(); ++i) {
            const QRectF rect = painter.frameRect(i, canvas);
            // Only the zoom frame's ancestors and descendants are drawn; since the zoom frame
            // itself is shown, isAncestorOf counts a frame as its own ancestor.
            const bool shown = layout.isAncestorOf(zoom, i) || layout.isAncestorOf(i, zoom);
            QCOMPARE(!rect.isEmpty(), shown);
            // Frames narrower than a pixel may share a box, so only the wider ones are hit-tested
            // by their centre.
            if (shown && rect.width() >= 1) {
                QCOMPARE(painter.frameAt(rect.center(), canvas), i);
            }
        }
        // Rows are 18 pixels high from the bottom, so the 5 rows of depths 0 to 4 reach only 90
        // pixels up a 400-pixel canvas; y = 10 hits nothing.
        QCOMPARE(painter.frameAt(QPointF(10, 10), canvas), -1);
        if (zoomDepth) {
            // The zoomed frame spans the width; its parent lies full width below it.
            QCOMPARE(painter.frameRect(zoom, canvas), QRectF(0, 400 - 36, 1000, 18));
            QCOMPARE(painter.frameRect(0, canvas), QRectF(0, 400 - 18, 1000, 18));
        }
    }

    void narrowFramesNotDrawnOneByOne()
    {
        // 20,000 sites of one byte each under one of 20,000: all narrower than a pixel.
        Massif::SnapshotItem snapshot;
        // 40000 = 20000 for the big site + 20000 × 1 byte.
        auto *root = node(nullptr, "root", 40000);
        node(root, "0x1: big (big.c:1)", 20000);
        for (int i = 0; i < 20000; ++i) {
            node(root, "0x2: site" + QByteArray::number(i) + " (s.c:1)", 1);
        }
        snapshot.setMemHeap(40000);
        snapshot.setHeapTree(root);
        FlameGraphLayout layout;
        layout.setSnapshot(&snapshot);
        // 20002 = the root + the big site + 20000 small sites.
        QCOMPARE(layout.frameCount(), 20002);
        Massif::FlameGraphPainter painter(layout);
        QImage image(800, 100, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        // paint returns the number of boxes it drew.
        const int boxes = painter.paint(&p, image.size(), image.rect());
        p.end();
        // The root, the big site and one box for all the small ones.
        QCOMPARE(boxes, 3);
        // That box covers the right half of the row above the root.
        QVERIFY(image.pixelColor(600, 100 - 18 - 9) != QColor(Qt::white));
    }

    void svg_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("inverted");
        QTest::newRow("templates") << QStringLiteral("templates.massif") << false;
        QTest::newRow("templates inverted") << QStringLiteral("templates.massif") << true;
        // An empty fixture selects the hand-built tree with markup, control bytes and quotes in
        // its labels.
        QTest::newRow("hostile labels") << QString() << false;
    }

    void svg()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, inverted);
        std::unique_ptr<Massif::FileData> data;
        std::unique_ptr<Massif::SnapshotItem> built;
        const Massif::SnapshotItem *snapshot = nullptr;
        if (fixture.isEmpty()) {
            built = std::make_unique<Massif::SnapshotItem>();
            auto *root = node(nullptr, "root", 30);
            node(root, "0x1: </title><script>alert(\"&amp;\")</script> (x.c:1)", 10);
            // Bytes below 0x20 that the written title has to replace.
            node(root, QByteArray("0x2: ctrl\x01\x1f char]]> (y.c:2)"), 10);
            node(root, "0x3: \xc3\xa9t\xc3\xa9 'quoted' (z.c:3)", 10);
            built->setMemHeap(30);
            built->setHeapTree(root);
            snapshot = built.get();
        } else {
            data = loadFixture(fixture);
            QVERIFY(data);
            snapshot = data->peak();
        }
        FlameGraphLayout layout;
        layout.setSnapshot(snapshot, inverted);
        Massif::FlameGraphSvgWriter writer(layout);
        // The title has markup characters too, to check that it is escaped.
        writer.setTitle(QStringLiteral("Flame <graph> & title"));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(writer.write(&buffer));
        const QByteArray svg = buffer.data();

        QSvgRenderer renderer(svg);
        // The renderer accepts the document only if it parses as SVG.
        QVERIFY(renderer.isValid());

        // Every frame wide enough is a group whose title reads back as its tooltip.
        QXmlStreamReader reader(svg);
        QStringList titles;
        QStringList texts;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::StartElement) {
                if (reader.name() == QLatin1String("title")) {
                    titles << reader.readElementText();
                } else if (reader.name() == QLatin1String("text")) {
                    texts << reader.readElementText();
                }
            }
        }
        QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
        // One title per frame, the root's included.
        QCOMPARE(titles.size(), layout.frameCount());
        // Frame 0's tooltip is left out of the comparison.
        for (int i = 1; i < layout.frameCount(); ++i) {
            QString expected = layout.plainToolTip(i);
            for (QChar &c : expected) {
                // XML 1.0 cannot carry these control characters, so the expected title has U+FFFD
                // wherever the tooltip has one, except newlines.
                if (c.unicode() < 0x20 && c != QLatin1Char('\n')) {
                    c = QChar::ReplacementCharacter;
                }
            }
            QVERIFY(titles.contains(expected));
        }
        QVERIFY(texts.contains(QStringLiteral("Flame <graph> & title")));
        if (fixture.isEmpty()) {
            // The label's script tag must come out as text, never as an element.
            QVERIFY(!svg.contains("<script"));
            // Either way of escaping '>' is accepted.
            QVERIFY(svg.contains("&lt;/title>&lt;script>") || svg.contains("&lt;/title&gt;&lt;script&gt;"));
            // The text read back is the label without its "0x1: " address prefix.
            QVERIFY(texts.contains(QStringLiteral("</title><script>alert(\"&amp;\")</script> (x.c:1)")));
            QVERIFY(texts.contains(QString::fromUtf8("\xc3\xa9t\xc3\xa9 'quoted' (z.c:3)")));
        }
    }

    void svgUnwritable()
    {
        const auto snapshot = handBuiltSnapshot();
        FlameGraphLayout layout;
        layout.setSnapshot(snapshot.get());
        Massif::FlameGraphSvgWriter writer(layout);
        // Writing into a directory that does not exist fails and leaves an error message.
        QVERIFY(!writer.write(QStringLiteral("/nonexistent-quillmap-dir/graph.svg")));
        QVERIFY(!writer.errorString().isEmpty());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("graph.svg"));
        // The same writer can then write a readable file to a valid path.
        QVERIFY(writer.write(path));
        QVERIFY(QSvgRenderer(path).isValid());
    }
};

// Creates the application and runs the slots in the order they are declared.
QTEST_MAIN(FlameGraphLayoutTest)

#include "flamegraphlayouttest.moc"
