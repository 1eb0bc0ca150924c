/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "growthanalysis.h"

#include "filedata.h"
#include "fixtures.h"
#include "formatting.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <QTest>

using namespace Massif;

namespace {

QByteArrayList suspectFunctions(const GrowthAnalysis &analysis)
{
    QByteArrayList functions;
    for (const GrowthSuspect &suspect : analysis.suspects) {
        functions.append(analysis.sites.at(suspect.site).key.function);
    }
    return functions;
}

const SiteSeries *siteOf(const GrowthAnalysis &analysis, const QByteArray &function)
{
    for (const SiteSeries &site : analysis.sites) {
        if (site.key.function == function) {
            return &site;
        }
    }
    return nullptr;
}

// Detailed snapshot times of the whole file, to ask for a range by position.
QList<double> detailedTimes(const FileData *data)
{
    QList<double> times;
    for (const SnapshotItem *snapshot : GrowthAnalysis::of(data).detailed) {
        times.append(snapshot->time());
    }
    return times;
}

} // namespace

class GrowthAnalysisTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void suspects_data();
    void suspects();
    void siteSeries_data();
    void siteSeries();
    void range_data();
    void range();
    void tooFewSnapshots_data();
    void tooFewSnapshots();
};

void GrowthAnalysisTest::suspects_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<quint64>("firstGrown");
    QTest::addColumn<QByteArrayList>("innocent");

    // Sawtooths with higher peaks, a site that frees before the end, one block held throughout and a filled cache.
    const QByteArrayList growthInnocent {"saw_a", "saw_b", "grow_then_free", "hold_once", "cache_entry"};
    const QByteArrayList leaks {"leak_steady", "leak_noisy"};
    QTest::newRow("growth") << QStringLiteral("growth.massif") << leaks << quint64(40000) << growthInnocent;
    QTest::newRow("every snapshot detailed") << QStringLiteral("growth-freq1.massif") << leaks << quint64(60000) << growthInnocent;
    // The noisy leak and the cache hide below the threshold for part of the run.
    QTest::newRow("threshold 10%") << QStringLiteral("growth-threshold.massif") << leaks << quint64(60000) << growthInnocent;
    QTest::newRow("never frees") << QStringLiteral("grows.massif") << QByteArrayList {"remember"} << quint64(296000) << QByteArrayList();
    QTest::newRow("peak then frees") << QStringLiteral("simple.massif") << QByteArrayList() << quint64(0)
                                     << QByteArrayList {"make_block", "grow_string", "make_table"};
    // main allocates its one block late: a single rise is no growth.
    QTest::newRow("one late block") << QStringLiteral("stacks.massif") << QByteArrayList() << quint64(0) << QByteArrayList {"main"};
}

void GrowthAnalysisTest::suspects()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArrayList, expected);
    QFETCH(quint64, firstGrown);
    QFETCH(QByteArrayList, innocent);

    const auto data = loadFixture(fixture);
    QVERIFY(data);
    const GrowthAnalysis analysis = GrowthAnalysis::of(data.get());
    QVERIFY(!analysis.tooFewSnapshots());
    QCOMPARE(suspectFunctions(analysis), expected);
    for (const QByteArray &function : std::as_const(innocent)) {
        QVERIFY2(siteOf(analysis, function), function.constData());
    }
    if (!expected.isEmpty()) {
        QCOMPARE(analysis.suspects.first().grownBytes, firstGrown);
    }
    // The one line names the sizes it grew between, and says "held", never "leaked".
    for (const GrowthSuspect &suspect : analysis.suspects) {
        QVERIFY(!analysis.sites.at(suspect.site).belowThreshold);
        QVERIFY(suspect.grewIn >= 2 && 2 * suspect.grewIn > suspect.changedIn && suspect.changedIn <= suspect.steps);
        QVERIFY2(suspect.reason.contains(formatCost(suspect.firstBytes)) && suspect.reason.contains(formatCost(suspect.lastBytes)) &&
                     suspect.reason.contains(QStringLiteral("held at the last snapshot")),
                 qPrintable(suspect.reason));
    }
}

void GrowthAnalysisTest::siteSeries_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<quint64>("peakBytes");
    QTest::addColumn<quint32>("peakSnapshot");
    QTest::addColumn<quint64>("peakNodeBytes");

    // Two code addresses of one function hold 12,000 and 15,000 bytes at once.
    QTest::newRow("addresses summed") << QStringLiteral("overlap.massif") << QByteArray("either") << quint64(27000) << quint32(17) << quint64(15000);
    // The same two addresses one after the other: the higher one alone.
    QTest::newRow("addresses apart") << QStringLiteral("sites.massif") << QByteArray("either") << quint64(18000) << quint32(16) << quint64(18000);
}

void GrowthAnalysisTest::siteSeries()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, function);
    QFETCH(quint64, peakBytes);
    QFETCH(quint32, peakSnapshot);
    QFETCH(quint64, peakNodeBytes);

    const auto data = loadFixture(fixture);
    QVERIFY(data);
    const GrowthAnalysis analysis = GrowthAnalysis::of(data.get());
    const SiteSeries *site = siteOf(analysis, function);
    QVERIFY(site);
    QCOMPARE(site->peakBytes, peakBytes);
    QVERIFY(site->peak.second);
    QCOMPARE(site->peak.second->number(), peakSnapshot);
    QCOMPARE(site->peak.first->cost(), peakNodeBytes);
    QCOMPARE(*std::max_element(site->bytes.cbegin(), site->bytes.cend()), peakBytes);
    for (const SiteSeries &each : analysis.sites) {
        QCOMPARE(each.bytes.size(), analysis.detailed.size());
        QCOMPARE(each.belowThreshold, each.key.function.isEmpty());
    }
}

void GrowthAnalysisTest::range_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<int>("from"); // positions among the file's detailed snapshots
    QTest::addColumn<int>("to");
    QTest::addColumn<QByteArrayList>("expected");
    QTest::addColumn<quint64>("firstGrown");

    // From an empty trough saw_a climbs to its top at the end, but it gave all of it back once on the way.
    QTest::newRow("after the first") << QStringLiteral("growth.massif") << 1 << 9 << QByteArrayList {"leak_steady", "leak_noisy"} << quint64(40000);
    // The noisy leak shows up above the threshold late and grew more since.
    QTest::newRow("ranked by growth in the range") << QStringLiteral("growth-threshold.massif") << 3 << 9 << QByteArrayList {"leak_noisy", "leak_steady"}
                                                   << quint64(37500);
    // Before grow_then_free gives everything back, it grows like a leak.
    QTest::newRow("before the free") << QStringLiteral("growth.massif") << 0 << 4 << QByteArrayList {"leak_steady", "leak_noisy", "grow_then_free"}
                                     << quint64(20000);
}

void GrowthAnalysisTest::range()
{
    QFETCH(QString, fixture);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QByteArrayList, expected);
    QFETCH(quint64, firstGrown);

    const auto data = loadFixture(fixture);
    QVERIFY(data);
    const QList<double> times = detailedTimes(data.get());
    QVERIFY(to < times.size());
    const GrowthAnalysis analysis = GrowthAnalysis::of(data.get(), times.at(from), times.at(to));
    QCOMPARE(analysis.detailed.size(), to - from + 1);
    QCOMPARE(analysis.detailed.first()->time(), times.at(from));
    QCOMPARE(analysis.detailed.last()->time(), times.at(to));
    QCOMPARE(suspectFunctions(analysis), expected);
    QCOMPARE(analysis.suspects.first().grownBytes, firstGrown);
}

void GrowthAnalysisTest::tooFewSnapshots_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<int>("detailed");

    const double all = std::numeric_limits<double>::infinity();
    QTest::newRow("two trees") << QStringLiteral("pages.massif") << -all << all << 2;
    QTest::newRow("one tree") << QStringLiteral("recursive.massif") << -all << all << 1;
    // The steady leak's first three detailed snapshots.
    QTest::newRow("short range") << QStringLiteral("growth.massif") << 0.0 << 750000.0 << 3;
    QTest::newRow("empty range") << QStringLiteral("growth.massif") << 2.0 << 1.0 << 0;
}

void GrowthAnalysisTest::tooFewSnapshots()
{
    QFETCH(QString, fixture);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(int, detailed);

    const auto data = loadFixture(fixture);
    QVERIFY(data);
    const GrowthAnalysis analysis = GrowthAnalysis::of(data.get(), from, to);
    QCOMPARE(analysis.detailed.size(), detailed);
    QVERIFY(analysis.tooFewSnapshots());
    QVERIFY(analysis.suspects.isEmpty());
    // The sites are still listed, with their bytes.
    QCOMPARE(analysis.sites.isEmpty(), detailed == 0);
}

QTEST_GUILESS_MAIN(GrowthAnalysisTest)

#include "growthanalysistest.moc"
