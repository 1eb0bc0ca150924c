/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "filedata.h"
#include "fixtures.h"
#include "formatting.h"
#include "msprintreader.h"
#include "report.h"
#include "reportwriter.h"

#include <KLocalizedString>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace Massif;

namespace {

// Builds a writer for the format, writes the report and decodes the bytes as UTF-8.
QString written(const Report &report, ReportWriter::Format format)
{
    return QString::fromUtf8(ReportWriter::create(format)->write(report));
}

// Each site's bytes over the snapshots with a heap tree, as ms_print shows them.
QMap<QByteArray, QList<quint64>> msPrintSeries(const MsPrintOutput &output)
{
    // One map of site to bytes for each snapshot ms_print drew a tree for. A snapshot counts if
    // its root is non-zero, or if its root is zero but it listed entries of zero bytes.
    QList<QMap<QByteArray, quint64>> detailed;
    for (const MsPrintSnapshot &snapshot : output.snapshots) {
        // A bare root of 0 bytes makes no tree.
        if (snapshot.rootBytes > 0 || snapshot.emptyEntries) {
            detailed.append(msPrintSnapshotSites(snapshot));
        }
    }
    // Lines up each site's bytes by detailed snapshot. Every list is sized to the detailed count
    // and filled with zeros on first touch, so a site seen only in snapshots 0 and 2 of 3 becomes
    // [b0, 0, b2]. Its first and last values then match the report's first and last detailed
    // snapshots.
    QMap<QByteArray, QList<quint64>> series;
    for (qsizetype i = 0; i < detailed.size(); ++i) {
        for (auto it = detailed.at(i).cbegin(); it != detailed.at(i).cend(); ++it) {
            QList<quint64> &bytes = series[it.key()];
            bytes.resize(detailed.size(), 0);
            bytes[i] = it.value();
        }
    }
    return series;
}

} // namespace

class GrowthReportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void growthSuspects_data();
    void growthSuspects();
};

// The C locale makes number formatting in the reports, and in formatCost() below, identical on
// every machine. The translation domain is set for the texts that KLocalizedString translates.
void GrowthReportTest::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    KLocalizedString::setApplicationDomain("quillmap");
    QLocale::setDefault(QLocale::c());
}

// ranked gives only the leading suspects in order, and count the total. Rows with an empty ranked
// list check the count alone.
void GrowthReportTest::growthSuspects_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArrayList>("ranked"); // the first suspects, in order
    QTest::addColumn<int>("count");

    const QByteArrayList leaks {"leak_steady", "leak_noisy"};
    QTest::newRow("growth") << QStringLiteral("growth.massif") << leaks << 2;
    QTest::newRow("growth, every snapshot detailed") << QStringLiteral("growth-freq1.massif") << leaks << 2;
    QTest::newRow("growth, threshold 10%") << QStringLiteral("growth-threshold.massif") << leaks << 2;
    QTest::newRow("grows") << QStringLiteral("grows.massif") << QByteArrayList {"remember"} << 1;
    QTest::newRow("simple") << QStringLiteral("simple.massif") << QByteArrayList() << 0;
    QTest::newRow("stacks") << QStringLiteral("stacks.massif") << QByteArrayList() << 0;
    // This fixture has too few detailed snapshots, so growth is not judged, which is reported
    // differently from judging and finding none.
    QTest::newRow("too few trees") << QStringLiteral("pages.massif") << QByteArrayList() << 0;
    // many.c keeps most of what it takes, and frees the oldest third now and then.
    QTest::newRow("many") << QStringLiteral("many.massif") << QByteArrayList {"alloc_site_28", "alloc_site_27", "alloc_site_24"} << 20;
    QTest::newRow("templates") << QStringLiteral("templates.massif") << QByteArrayList() << 1;
    QTest::newRow("custom allocators") << QStringLiteral("custom-alloc.massif") << QByteArrayList() << 0;
}

// The suspects in JSON against the series ms_print shows, and the same
// suspects in the text and Markdown.
void GrowthReportTest::growthSuspects()
{
    QFETCH(QString, file);
    QFETCH(QByteArrayList, ranked);
    QFETCH(int, count);

    const auto data = loadFixture(file);
    QVERIFY(data);
    ReportOptions options;
    // topSites limits how many suspects the text and Markdown list, which the checks at the end
    // rely on.
    options.topSites = 3;
    const Report report = Report::build(*data, file, options);
    const QJsonObject json = QJsonDocument::fromJson(ReportWriter::create(ReportWriter::Json)->write(report)).object();
    const QJsonArray suspects = json.value(QStringLiteral("growthSuspects")).toArray();
    // Growth is judged exactly when there are at least four detailed snapshots.
    QCOMPARE(json.value(QStringLiteral("growthJudged")).toBool(), json.value(QStringLiteral("detailedSnapshots")).toInt() >= 4);
    QByteArrayList functions;
    for (const QJsonValue &value : suspects) {
        functions.append(value.toObject().value(QStringLiteral("function")).toString().toUtf8());
    }
    QCOMPARE(suspects.size(), count);
    QCOMPARE(functions.mid(0, ranked.size()), ranked);

    MsPrintOutput msPrint;
    // When ms_print is missing or fails, haveMsPrint is false and only the JSON's own consistency
    // checks below run.
    const bool haveMsPrint = readMsPrint(fixturePath(file), &msPrint);
    const QMap<QByteArray, QList<quint64>> series = msPrintSeries(msPrint);
    // Starting at the maximum lets the first suspect pass. After that, each grownBytes must be
    // positive and no larger than the previous one, so suspects are sorted by growth, with ties
    // allowed.
    qint64 previousGrown = std::numeric_limits<qint64>::max();
    for (const QJsonValue &value : suspects) {
        const QJsonObject suspect = value.toObject();
        const QStringList keys = suspect.keys();
        for (const char *key : {"function", "location", "address", "firstBytes", "lastBytes", "peakBytes", "grownBytes", "reason"}) {
            QVERIFY2(keys.contains(QLatin1String(key)), key);
        }
        const qint64 first = suspect.value(QStringLiteral("firstBytes")).toInteger();
        const qint64 last = suspect.value(QStringLiteral("lastBytes")).toInteger();
        const qint64 grown = suspect.value(QStringLiteral("grownBytes")).toInteger();
        // Growth is last minus first, e.g. firstBytes 100000 and lastBytes 300000 give grownBytes
        // 200000.
        QCOMPARE(grown, last - first);
        QVERIFY(grown > 0 && grown <= previousGrown);
        previousGrown = grown;
        QVERIFY(suspect.value(QStringLiteral("peakBytes")).toInteger() >= last);
        const QString reason = suspect.value(QStringLiteral("reason")).toString();
        // The reason must speak of bytes held at the last snapshot and must never call the site a
        // leak.
        QVERIFY2(reason.contains(QLatin1String("held at the last snapshot")) && !reason.contains(QLatin1String("leak")), qPrintable(reason));
        // A known function is its own name; only an unknown one keeps its address.
        const QString function = suspect.value(QStringLiteral("function")).toString();
        QCOMPARE(suspect.value(QStringLiteral("address")).toString().isEmpty(), !function.contains(QLatin1String("???")));
        if (haveMsPrint) {
            const QString location = suspect.value(QStringLiteral("location")).toString();
            // Builds the label the way ms_print's tree shows it, "function (location)" or the bare
            // function, to find the site's series.
            const QByteArray key = (location.isEmpty() ? function : function + QLatin1String(" (") + location + QLatin1Char(')')).toUtf8();
            QVERIFY2(series.contains(key), key.constData());
            const QList<quint64> &bytes = series.value(key);
            // The suspect's first, last and peak bytes must equal the first, last and largest
            // values of ms_print's series for the same site.
            QCOMPARE(quint64(first), bytes.first());
            QCOMPARE(quint64(last), bytes.last());
            QCOMPARE(quint64(suspect.value(QStringLiteral("peakBytes")).toInteger()), *std::max_element(bytes.cbegin(), bytes.cend()));
        }
    }

    // The text and Markdown name the first few in the same order, each with its reason.
    const QString text = written(report, ReportWriter::Text);
    const QString markdown = written(report, ReportWriter::Markdown);
    // With no suspects, both formats must give the heading matching whether growth was judged, and
    // the text summary must say "none" or "not judged".
    if (count == 0) {
        const bool judged = json.value(QStringLiteral("growthJudged")).toBool();
        const QString heading = judged ? QStringLiteral("No growth suspects: no site kept growing to the last snapshot.")
                                       : QStringLiteral("No growth suspects: too few snapshots with a heap tree to judge growth.");
        QVERIFY(text.contains(QLatin1String("\n\n") + heading + QLatin1Char('\n')));
        QVERIFY(markdown.contains(QLatin1String("\n### ") + heading + QLatin1Char('\n')));
        QVERIFY(text.contains(judged ? QStringLiteral("\nGrowth suspects:  none\n") : QStringLiteral("\nGrowth suspects:  not judged: ")));
        return;
    }
    // A single suspect is spelled "one" in the summary line.
    const QString many = count == 1 ? QStringLiteral("one") : QString::number(count);
    QVERIFY(text.contains(QStringLiteral("\nGrowth suspects:  %1, ").arg(many)));
    QVERIFY(markdown.contains(QStringLiteral("\n| Growth suspects | %1, ").arg(many)));
    // The search starts after the top allocation sites, so the earlier "Growth suspects:" summary
    // line is not taken for the section heading.
    qsizetype textAt = text.indexOf(QLatin1String("\nGrowth suspect"), text.indexOf(QLatin1String("Top allocation site")));
    qsizetype markdownAt = markdown.indexOf(QLatin1String("\n### Growth suspect"));
    QVERIFY(textAt > 0 && markdownAt > 0);
    for (qsizetype i = 0; i < std::min<qsizetype>(suspects.size(), options.topSites); ++i) {
        const QJsonObject suspect = suspects.at(i).toObject();
        const QString grown = QLatin1Char('+') + formatCost(quint64(suspect.value(QStringLiteral("grownBytes")).toInteger()));
        // Matches a whole line: the rank, a dot, the growth as "+" and the formatted cost, two
        // blanks, then the function as the writer names it, escaped so that characters in names
        // such as templates match literally.
        const QRegularExpression line(
            QStringLiteral("^ *%1\\. +%2  %3$")
                .arg(i + 1)
                .arg(QRegularExpression::escape(grown), QRegularExpression::escape(ReportWriter::growthSuspectFunction(report.growthSuspects.at(i)))),
            QRegularExpression::MultilineOption);
        const QRegularExpressionMatch match = line.match(text, textAt);
        QVERIFY2(match.hasMatch(), qPrintable(line.pattern() + QLatin1Char('\n') + text));
        // Moving the start to each match makes the next suspect match later in the text, which
        // checks the order. The reason must then appear after the suspect's line.
        textAt = match.capturedStart();
        QVERIFY(text.indexOf(suspect.value(QStringLiteral("reason")).toString(), textAt) > textAt);
        // The Markdown row holds the rank, the formatted growth and the raw byte count. Searching
        // from the previous row's position checks the same order.
        const QString row = QStringLiteral("\n| %1 | %2 | %3 | ").arg(i + 1).arg(grown).arg(suspect.value(QStringLiteral("grownBytes")).toInteger());
        markdownAt = markdown.indexOf(row, markdownAt);
        QVERIFY2(markdownAt > 0, qPrintable(row + QLatin1Char('\n') + markdown));
    }
    // With more suspects than topSites, the text heading says how many of the total it shows; the
    // 3 is the topSites set above.
    if (suspects.size() > options.topSites) {
        QVERIFY(text.contains(QStringLiteral("Growth suspects (3 of %1)").arg(suspects.size())));
    }
}

QTEST_GUILESS_MAIN(GrowthReportTest)

#include "growthreporttest.moc"
