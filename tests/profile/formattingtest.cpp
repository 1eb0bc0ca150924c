/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "formatting.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <QLocale>
#include <QStandardPaths>
#include <QTest>

#include <atomic>
#include <thread>

using namespace Massif;

class FormattingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void formatCostFollowsPrecision();
    void formatCostWithPrecision_data();
    void formatCostWithPrecision();
    void optionsChangeWhileAnotherThreadFormats();
    void eventValues_data();
    void eventValues();
    void shortenTemplates_data();
    void shortenTemplates();
    void shorteningOffKeepsIdentifiers();
    void displayLabels();
    void thresholdSummary();
    void nodeTooltips();
};

void FormattingTest::initTestCase()
{
    // Makes any standard path used during these tests resolve to a test location.
    QStandardPaths::setTestModeEnabled(true);
}

void FormattingTest::init()
{
    // Several tests change the options, and the options persist between calls, so each test
    // function starts again from the defaults.
    setFormattingOptions({});
}

void FormattingTest::formatCostFollowsPrecision()
{
    const QLocale locale = QLocale::system();
    // Zero is shown as "0 B", with no decimals.
    QCOMPARE(formatCost(0), QStringLiteral("0 B"));
    // 1536 / 1024 = 1.5 KiB. The default options show one decimal, formatted in the system locale
    // so that the decimal separator matches.
    QCOMPARE(formatCost(1536), locale.toString(1.5, 'f', 1) + QStringLiteral(" KiB"));
    // Read at every call: changed options apply at once.
    setFormattingOptions({3, false});
    QCOMPARE(formatCost(1536), locale.toString(1.5, 'f', 3) + QStringLiteral(" KiB"));
    // The largest quint64 is 2^64 - 1, just under 16 EiB, which rounds to 16.000 at three
    // decimals.
    QCOMPARE(formatCost(std::numeric_limits<quint64>::max()), locale.toString(16.0, 'f', 3) + QStringLiteral(" EiB"));
}

void FormattingTest::formatCostWithPrecision_data()
{
    QTest::addColumn<quint64>("cost");
    QTest::addColumn<int>("precision");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("unit");

    QTest::newRow("no decimals") << quint64(1536) << 0 << 1.5 << QStringLiteral(" KiB");
    QTest::newRow("two decimals") << quint64(1536) << 2 << 1.5 << QStringLiteral(" KiB");
    // 5767168 = 5.5 × 1048576, so the value is shown in MiB.
    QTest::newRow("mebibytes") << quint64(5767168) << 3 << 5.5 << QStringLiteral(" MiB");
}

// A precision given by the caller wins over the options.
void FormattingTest::formatCostWithPrecision()
{
    QFETCH(quint64, cost);
    QFETCH(int, precision);
    QFETCH(double, value);
    QFETCH(QString, unit);
    // The options ask for five decimals, so text with the row's precision shows that the argument
    // was used.
    setFormattingOptions({5, false});
    QCOMPARE(formatCost(cost, precision), QLocale::system().toString(value, 'f', precision) + unit);
}

void FormattingTest::eventValues_data()
{
    QTest::addColumn<quint64>("value");
    QTest::addColumn<XtreeEvent::Unit>("unit");
    QTest::addColumn<QString>("expected");

    const QLocale locale = QLocale::system();
    // Block counts use the locale's digit grouping and the singular "block" only for exactly one;
    // bytes go through size formatting.
    QTest::newRow("blocks grouped") << quint64(4000) << XtreeEvent::Unit::Blocks << locale.toString(4000) + QStringLiteral(" blocks");
    QTest::newRow("one block") << quint64(1) << XtreeEvent::Unit::Blocks << QStringLiteral("1 block");
    QTest::newRow("no blocks") << quint64(0) << XtreeEvent::Unit::Blocks << QStringLiteral("0 blocks");
    // 5000000000 does not fit in 32 bits, so the count must come through untruncated.
    QTest::newRow("blocks past 32 bits") << quint64(5000000000) << XtreeEvent::Unit::Blocks
                                         << locale.toString(qulonglong(5000000000)) + QStringLiteral(" blocks");
    // 4000 / 1024 ≈ 3.906, which is shown as 3.9 KiB.
    QTest::newRow("bytes as a size") << quint64(4000) << XtreeEvent::Unit::Bytes << locale.toString(3.9, 'f', 1) + QStringLiteral(" KiB");
}

// Block counts read as counts, never as sizes ("3.9 KiB" for 4,000 blocks).
void FormattingTest::eventValues()
{
    QFETCH(quint64, value);
    QFETCH(XtreeEvent::Unit, unit);
    QFETCH(QString, expected);
    QCOMPARE(formatEventValue(value, unit), expected);
    if (unit == XtreeEvent::Unit::Blocks) {
        // formatBlockCount must give the same text as formatEventValue does for blocks.
        QCOMPARE(formatBlockCount(value), expected);
    }
}

// The parse thread formats while the GUI thread applies changed settings: it
// sees one set of options or the other, never half of each.
void FormattingTest::optionsChangeWhileAnotherThreadFormats()
{
    std::atomic<bool> done {false};
    // Counts each reading that matches neither of the two option sets the writer stores.
    std::atomic<int> mixed {0};
    std::thread reader([&] {
        while (!done.load()) {
            // The writer stores only {3, true} and {1, false}, so a copy with precision 3 must
            // also have shortening on, and any other precision must have it off.
            const FormattingOptions options = formattingOptions();
            if ((options.precision == 3) != options.shortenTemplates) {
                ++mixed;
            }
            // shortenTemplates reads the options on its own; the full or the shortened name are
            // both valid, and any other text is a torn read.
            const QByteArray shown = Massif::shortenTemplates("f<int>");
            if (shown != "f<>" && shown != "f<int>") {
                ++mixed;
            }
        }
    });
    for (int i = 0; i < 20000; ++i) {
        setFormattingOptions(i % 2 ? FormattingOptions {3, true} : FormattingOptions {1, false});
    }
    // done is set only after all 20000 writes, and join waits for the reader's last pass before
    // mixed is read.
    done = true;
    reader.join();
    QCOMPARE(mixed.load(), 0);
}

void FormattingTest::shortenTemplates_data()
{
    QTest::addColumn<QByteArray>("identifier");
    QTest::addColumn<QByteArray>("shortened");

    // Each <...> list that follows a name shrinks to <>.
    QTest::newRow("class and member templates") << QByteArray("Foo<int, char>::bar<double>(int)") << QByteArray("Foo<>::bar<>(int)");
    // Nested brackets, including the closing ">>", are counted, so the whole outer list goes at
    // once.
    QTest::newRow("nested arguments") << QByteArray("std::vector<std::map<int, std::string<char>>, alloc<x>>::push_back")
                                      << QByteArray("std::vector<>::push_back");
    // The '>' of "->" is not a closing bracket, and a list that follows an arrow is kept whole.
    QTest::newRow("arrow before the list") << QByteArray("a->b<int>()") << QByteArray("a->b<int>()");
    QTest::newRow("list then arrow then list") << QByteArray("f<int>(x->y<char>)") << QByteArray("f<>(x->y<char>)");
    QTest::newRow("no templates") << QByteArray("main") << QByteArray("main");
    // A list with no closing bracket is left as it is.
    QTest::newRow("unclosed") << QByteArray("f<int") << QByteArray("f<int");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // The '<' in "operator<" does not open a list.
    QTest::newRow("operator less") << QByteArray("operator<(a, b)") << QByteArray("operator<(a, b)");
    QTest::newRow("adjacent lists") << QByteArray("a<b><c>") << QByteArray("a<><>");
}

void FormattingTest::shortenTemplates()
{
    QFETCH(QByteArray, identifier);
    QFETCH(QByteArray, shortened);
    // With no bool argument the function follows the options, so shortening is switched on first.
    setFormattingOptions({1, true});
    QCOMPARE(Massif::shortenTemplates(identifier), shortened);
    // Asked for by argument, whatever the options.
    setFormattingOptions({});
    QCOMPARE(Massif::shortenTemplates(identifier, true), shortened);
    setFormattingOptions({1, true});
    QCOMPARE(Massif::shortenTemplates(identifier, false), identifier);
}

void FormattingTest::shorteningOffKeepsIdentifiers()
{
    const QByteArray identifier("std::vector<int>::push_back<x>(int)");
    // The default options leave identifiers unchanged.
    QCOMPARE(Massif::shortenTemplates(identifier), identifier);
    setFormattingOptions({3, false});
    QCOMPARE(Massif::shortenTemplates(identifier), identifier);
}

void FormattingTest::displayLabels()
{
    const QByteArray label("0x4005F3: std::vector<int>::grow(unsigned long) (vector.h:12)");
    // The leading address and its ": " are dropped; the function and the location remain.
    QCOMPARE(displayLabel(label), QByteArray("std::vector<int>::grow(unsigned long) (vector.h:12)"));
    setFormattingOptions({1, true});
    QCOMPARE(displayLabel(label), QByteArray("std::vector<>::grow(unsigned long) (vector.h:12)"));
    QCOMPARE(displayLabel("0x1: main"), QByteArray("main"));
    // A label without the address form comes back unchanged.
    QCOMPARE(displayLabel("(heap allocation functions) malloc/new/new[], --alloc-fns, etc."),
             QByteArray("(heap allocation functions) malloc/new/new[], --alloc-fns, etc."));
}

void FormattingTest::thresholdSummary()
{
    QVERIFY(isThresholdSummary("in 12 places, all below massif's threshold (1.00%)"));
    // The form massif writes for a single place.
    QVERIFY(isThresholdSummary("in 1 place, below massif's threshold (1.00%)"));
    // An ordinary function label is not taken for a threshold summary just because its name
    // mentions the threshold.
    QVERIFY(!isThresholdSummary("0x1: all_below_threshold (a.c:1)"));
}

void FormattingTest::nodeTooltips()
{
    SnapshotItem snapshot;
    snapshot.setNumber(7);
    // A heap of 3 bytes makes a node cost of 1 a share of 1/3, shown as 33.33%.
    snapshot.setMemHeap(3);
    TreeLeafItem node;
    const QByteArray label("0x1A: f<int&> (a&b.c:4)");

    node.setCost(1);
    QString tooltip = nodeTooltip(&node, &snapshot, label);
    QVERIFY(tooltip.startsWith(QLatin1String("<html><head><style>")));
    QVERIFY(tooltip.endsWith(QLatin1String("</dl></body></html>")));
    // '<', '>' and '&' in the label become HTML entities, in both the function and the location
    // rows.
    QVERIFY2(tooltip.contains(QStringLiteral("<dt>cost:</dt><dd>1 B, i.e. 33.33% of snapshot #7</dd><dt>function:</dt><dd>f&lt;int&amp;&gt;</dd>\n")),
             qPrintable(tooltip));
    QVERIFY(tooltip.contains(QStringLiteral("<dt>location:</dt><dd>a&amp;b.c:4</dd>\n<dt>address:</dt><dd>0x1A</dd>\n")));

    node.setCost(2);
    // 2/3 is 66.666…, shown as 66.66, so the share is cut off, not rounded.
    QVERIFY(nodeTooltip(&node, &snapshot, label).contains(QStringLiteral("i.e. 66.66% of snapshot #7")));

    // A null node counts as a cost of 0.
    QVERIFY(nodeTooltip(nullptr, &snapshot, label).contains(QStringLiteral("<dd>0 B, i.e. 0% of snapshot #7</dd>")));

    // An empty snapshot has no share to show; no undefined conversion either.
    SnapshotItem empty;
    QVERIFY(nodeTooltip(&node, &empty, label).contains(QStringLiteral("i.e. 0% of snapshot #0")));
    node.setCost(std::numeric_limits<quint64>::max());
    // A cost far above the snapshot's 3-byte heap is also shown as 0%, not as a share above 100%.
    QVERIFY(nodeTooltip(&node, &snapshot, label).contains(QStringLiteral("i.e. 0% of snapshot #7")));

    // Rows appear only for pieces that exist.
    const QString bare = nodeTooltip(&node, &snapshot, "main");
    // A bare function name produces neither a location row nor an address row.
    QVERIFY(!bare.contains(QLatin1String("location:")));
    QVERIFY(!bare.contains(QLatin1String("address:")));
}

QTEST_GUILESS_MAIN(FormattingTest)

#include "formattingtest.moc"
