/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "summarypage.h"

#include "filedata.h"
#include "fixtures.h"
#include "formatting.h"
#include "growthanalysis.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>

using namespace Massif;

namespace {

// Renders the page's HTML through QTextDocument so the checks match the words a reader sees,
// whatever tags and entities surround them.
QString plainText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    // The page may join numbers and words with non-breaking spaces; turning them into plain spaces
    // lets a phrase such as "54 snapshots" match either way.
    return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}

// Collects every href target in document order, so the first entry is the first link on the page.
QStringList links(const QString &html)
{
    QStringList found;
    // Static so the pattern is compiled once; capture 1 is the target without its quotes.
    static const QRegularExpression href(QStringLiteral("href=\"([^\"]+)\""));
    for (auto it = href.globalMatch(html); it.hasNext();) {
        found << it.next().captured(1);
    }
    return found;
}

/// Whether @p node is @p snapshot's tree or lies in it.
bool inTree(const TreeLeafItem *node, const SnapshotItem *snapshot)
{
    // Climbs to the root of the node's tree; a null node gives false, and so does a root that is
    // not this snapshot's heap tree.
    while (node && node->parent()) {
        node = node->parent();
    }
    return node && node == snapshot->heapTree();
}

} // namespace

// Checks SummaryPage's HTML: the phrases it writes for each fixture, where its links lead, its
// sparkline images, how a range narrows the suspects, and the wording while the program still
// runs.
class SummaryPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Test mode points QStandardPaths at test locations, so nothing is read from or written to
        // the user's own settings.
        QStandardPaths::setTestModeEnabled(true);
    }

    // Each row gives a fixture, phrases its page must contain and phrases it must not; a phrase
    // that starts with "suspect: " is looked for only among the growth suspects.
    void tellsWhatTheFileShows_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QStringList>("unsaid");

        QTest::newRow("frees everything") << QStringLiteral("simple.massif")
                                          << QStringList {QStringLiteral("54 snapshots, 6 detailed"),
                                                          QStringLiteral("at snapshot #41"),
                                                          QStringLiteral("Everything was given back by then."),
                                                          QStringLiteral("No site kept growing")}
                                          << QStringList {QStringLiteral("never freed"), QStringLiteral("large share")};
        QTest::newRow("never frees") << QStringLiteral("grows.massif")
                                     << QStringList {QStringLiteral("66 snapshots, 10 detailed"),
                                                     QStringLiteral("100.0 % of the peak"),
                                                     QStringLiteral("If massif wrote this file when the program exited, this memory was never freed."),
                                                     QStringLiteral("suspect: remember (grows.c:10)")}
                                     << QStringList {QStringLiteral("growth cannot be judged"), QStringLiteral("given back")};
        QTest::newRow("leaks among sawtooths") << QStringLiteral("growth.massif")
                                               << QStringList {QStringLiteral("1,436,408 bytes allocated"),
                                                               QStringLiteral("suspect: leak_steady (growth.c:22)"),
                                                               QStringLiteral("suspect: leak_noisy (growth.c:23)")}
                                               << QStringList {QStringLiteral("growth cannot be judged"), QStringLiteral("suspect: saw_a")};
        QTest::newRow("one detailed snapshot") << QStringLiteral("recursive.massif")
                                               << QStringList {QStringLiteral("With 1 detailed snapshot, growth cannot be judged"),
                                                               QStringLiteral("--detailed-freq=1")}
                                               << QStringList {QStringLiteral("No site kept growing")};
        QTest::newRow("mapped pages") << QStringLiteral("pages.massif")
                                      << QStringList {QStringLiteral("Not measured"), QStringLiteral("growth cannot be judged")}
                                      << QStringList {QStringLiteral("Extra heap at the peak")};
        QTest::newRow("threshold hides most places") << QStringLiteral("custom-alloc.massif")
                                                     << QStringList {QStringLiteral("Massif's threshold of 1 % hides"), QStringLiteral("--threshold=0.1")}
                                                     << QStringList {};
        // With nothing required, this row checks only that the lower-threshold advice is absent
        // when few places are hidden.
        QTest::newRow("threshold hides some") << QStringLiteral("growth-threshold.massif") << QStringList {} << QStringList {QStringLiteral("--threshold=0.1")};
        QTest::newRow("many small blocks") << QStringLiteral("small-blocks.massif")
                                           << QStringList {QStringLiteral("That is a large share"), QStringLiteral("--heap-admin")} << QStringList {};
        // growth.massif appears again here only to check that the default threshold draws no
        // threshold advice for it.
        QTest::newRow("default threshold names the sites")
            << QStringLiteral("growth.massif") << QStringList {} << QStringList {QStringLiteral("--threshold=0.1")};
    }

    void tellsWhatTheFileShows()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, said);
        QFETCH(QStringList, unsaid);
        const auto data = loadFixture(fixture);
        QVERIFY(data);
        SummaryPage page(data.get());
        // No growth analysis is set on the page in this test, unlike linksNameWhatTheySay.
        const QString text = plainText(page.html());
        // "suspect: " looks among the growth suspects only.
        const QString suspects = text.section(QStringLiteral("Growth Suspects"), 1);
        // Drops the 9-character "suspect: " prefix and searches the text after the first "Growth
        // Suspects" heading; without that heading, section() gives an empty string, so every
        // suspect phrase counts as unsaid.
        const auto says = [&](const QString &words) {
            return words.startsWith(QLatin1String("suspect: ")) ? suspects.contains(words.mid(9)) : text.contains(words);
        };
        for (const QString &words : std::as_const(said)) {
            // The failure message carries the whole page text, so a changed wording shows in
            // context.
            QVERIFY2(says(words), qPrintable(words + QLatin1String(" not in:\n") + text));
        }
        for (const QString &words : std::as_const(unsaid)) {
            QVERIFY2(!says(words), qPrintable(words + QLatin1String(" in:\n") + text));
        }
    }

    void linksNameWhatTheySay_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("simple") << QStringLiteral("simple.massif");
        QTest::newRow("grows") << QStringLiteral("grows.massif");
        QTest::newRow("growth") << QStringLiteral("growth.massif");
        QTest::newRow("every snapshot detailed") << QStringLiteral("growth-freq1.massif");
    }

    void linksNameWhatTheySay()
    {
        QFETCH(QString, fixture);
        const auto data = loadFixture(fixture);
        QVERIFY(data);
        // The page is given the analysis's address, so the analysis is declared before the page
        // and outlives it.
        const GrowthAnalysis growth = GrowthAnalysis::of(data.get());
        SummaryPage page(data.get());
        page.setGrowth(&growth);
        const QString html = page.html();

        const QStringList found = links(html);
        // More than three links: the peak plus several sites, so the loops below check more than
        // the first link.
        QVERIFY(found.size() > 3);
        // The peak is named first, after the run.
        QCOMPARE(page.itemAt(QUrl(found.first())), ModelItem(nullptr, data->peak()));
        // Every link must lead to a snapshot of this file, and any node it names must lie in that
        // snapshot's tree.
        for (const QString &link : found) {
            const ModelItem item = page.itemAt(QUrl(link));
            // A null snapshot means the page could not resolve its own link.
            QVERIFY2(item.second, qPrintable(link));
            QVERIFY2(data->snapshots().contains(item.second), qPrintable(link));
            QVERIFY2(!item.first || inTree(item.first, item.second), qPrintable(link));
        }
        // Each site's link is the site of its line: its text names the node's function.
        static const QRegularExpression anchor(QStringLiteral("<a href=\"(item:[0-9]+)\">([^<]+)</a>"));
        // Only anchors of the form item:N with plain text are checked; the text must begin with
        // the function name up to its first '(', and threshold summary lines are exempt because
        // they name no single function.
        for (auto it = anchor.globalMatch(html); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const ModelItem item = page.itemAt(QUrl(match.captured(1)));
            QVERIFY(item.first);
            const QString function = QString::fromUtf8(labelFunction(item.first->label()));
            QVERIFY2(isThresholdSummary(item.first->label()) || match.captured(2).startsWith(function.section(QLatin1Char('('), 0, 0)),
                     qPrintable(match.captured(2) + QLatin1String(" / ") + function));
        }
        // One sparkline per suspect listed, each of the series over the detailed snapshots analysed.
        const qsizetype listed = std::min<qsizetype>(growth.suspects.size(), SummaryPage::ListedSuspects);
        QCOMPARE(page.images().size(), listed);
        QCOMPARE(html.count(QLatin1String("<img src=\"sparkline:")), listed);
        // Images asked for at ratio 2.0 must keep that device pixel ratio, be non-null, and have
        // their URL in the HTML.
        for (const auto &[url, image] : page.images(2.0)) {
            QVERIFY(html.contains(url.toString()));
            QCOMPARE(image.devicePixelRatio(), 2.0);
            QVERIFY(!image.isNull());
        }
        // An item number the page never handed out and a URL outside the item scheme both resolve
        // to a pair of nulls.
        QCOMPARE(page.itemAt(QUrl(QStringLiteral("item:9999"))), ModelItem(nullptr, nullptr));
        QCOMPARE(page.itemAt(QUrl(QStringLiteral("https://example.org/"))), ModelItem(nullptr, nullptr));
    }

    void rangeLimitsTheSuspects()
    {
        // Every snapshot of this fixture is detailed, so the range holds snapshots that the
        // analysis can judge.
        const auto data = loadFixture(QStringLiteral("growth-freq1.massif"));
        QVERIFY(data);
        SummaryPage page(data.get());
        const QString whole = page.html();
        const QList<SnapshotItem *> snapshots = data->snapshots();
        // The first tenth of the run: the suspects are judged on its detailed snapshots alone.
        const SummaryPage::Range range {snapshots.constFirst()->time(), snapshots.constLast()->time() / 10};
        page.setRange(&range);
        const QString limited = plainText(page.html());
        // Computed independently for the same bounds, so the number of sparklines can be checked
        // against it.
        const GrowthAnalysis expected = GrowthAnalysis::of(data.get(), range.from, range.to);
        QVERIFY2(
            limited.contains(QStringLiteral("Growth Suspects from %1 bytes allocated to %2 bytes allocated").arg(formatTime(range.from), formatTime(range.to))),
            qPrintable(limited));
        QCOMPARE(page.images().size(), std::min<qsizetype>(expected.suspects.size(), SummaryPage::ListedSuspects));
        QVERIFY(limited != plainText(whole));
        // Clearing the range must bring back exactly the HTML built before any range was set.
        page.setRange(nullptr);
        QCOMPARE(page.html(), whole);
    }

    // grows.massif's page says "never freed" when the program is not running; with the running
    // flag set, that claim must give way to "still running".
    void programStillRunning()
    {
        const auto data = loadFixture(QStringLiteral("grows.massif"));
        QVERIFY(data);
        SummaryPage page(data.get());
        page.setProgramRunning(true);
        const QString text = plainText(page.html());
        QVERIFY(text.contains(QLatin1String("still running")));
        QVERIFY(!text.contains(QLatin1String("never freed")));
    }
};

// Creates the application and runs each private slot of the test class in turn.
QTEST_MAIN(SummaryPageTest)

#include "summarypagetest.moc"
