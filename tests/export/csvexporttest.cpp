/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "csvexport.h"
#include "csvreadback.h"
#include "filedata.h"
#include "fixtures.h"
#include "parser.h"
#include "snapshotitem.h"
#include "treeleafitem.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Massif::CsvExport;

namespace {

// One "nK:" line of a massif tree. depth is its count of leading blanks, bytes the number after
// the colon, and label the rest.
struct TreeLine
{
    int depth = 0;
    quint64 bytes = 0;
    QString label;
};

/// The heap tree lines of snapshot @p number as the file writes them: one
/// blank of indentation per level, "nK: BYTES LABEL".
QList<TreeLine> treeLinesFromFile(const QString &name, int number)
{
    QFile file(QStringLiteral(QUILLMAP_FIXTURES_DIR "/") + name);
    // If the file cannot be opened, the list comes back empty.
    file.open(QIODevice::ReadOnly);
    QList<TreeLine> lines;
    bool inSnapshot = false;
    while (!file.atEnd()) {
        // chopped(1) drops the newline readLine keeps.
        const QByteArray line = file.readLine().chopped(1);
        if (line.startsWith("snapshot=")) {
            // Each "snapshot=N" header turns collecting on for the wanted N and off at any other
            // header.
            inSnapshot = line.mid(9).toInt() == number;
            continue;
        }
        const QByteArray trimmed = line.trimmed();
        if (!inSnapshot || !trimmed.startsWith('n') || !trimmed.contains(": ")) {
            continue;
        }
        // For "  n2: 1024 f (a.c:3)", depth is 2, colon is 4 and space is 10. That gives bytes
        // "1024" and label "f (a.c:3)".
        const qsizetype depth = line.indexOf('n');
        const qsizetype colon = line.indexOf(": ", depth);
        const qsizetype space = line.indexOf(' ', colon + 2);
        lines.append({int(depth), line.mid(colon + 2, space - colon - 2).toULongLong(), QString::fromUtf8(line.mid(space + 1))});
    }
    return lines;
}

// The export is written into a file in a temporary directory and read back by pythonCsvRows. ok is
// false if the file cannot be opened or the writer reports failure. The directory is removed only
// after the rows are read.
QList<QStringList> exported(const std::function<bool(QIODevice *)> &write, bool *ok)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("export.csv"));
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || !write(&file)) {
        *ok = false;
        return {};
    }
    file.close();
    return pythonCsvRows(fileName, ok);
}

} // namespace

class CsvExportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Reading the CSV back needs python3, so the whole test is skipped without it.
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty()) {
            QSKIP("python3 is not installed");
        }
    }

    // Shared by both export tests, so each fixture is checked in both.
    void fixtures_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::newRow("simple") << QStringLiteral("simple.massif");
        QTest::newRow("templates, commas in names") << QStringLiteral("templates.massif");
        QTest::newRow("sites at several addresses") << QStringLiteral("sites.massif");
        QTest::newRow("many functions") << QStringLiteral("many.massif");
    }

    void heapTree_data()
    {
        fixtures_data();
    }

    // Every line of the peak snapshot's tree, in the file's order and depth, with its bytes.
    void heapTree()
    {
        QFETCH(QString, fixture);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        const Massif::SnapshotItem *peak = data->peak();
        bool ok = false;
        const QList<QStringList> rows = exported(
            [&peak](QIODevice *device) {
                return CsvExport::writeHeapTree(peak, device);
            },
            &ok);
        QVERIFY(ok);
        // Lines are read from the fixture for the snapshot number the parser calls the peak.
        QList<TreeLine> lines = treeLinesFromFile(fixture, peak->number());
        // An empty below-threshold summary is not kept as a node of the tree.
        lines.removeIf([](const TreeLine &line) {
            return line.bytes == 0 && line.label.contains(QLatin1String("below massif's threshold"));
        });
        QVERIFY(!lines.isEmpty());
        QCOMPARE(
            rows.first(),
            QStringList({QStringLiteral("depth"), QStringLiteral("function"), QStringLiteral("location"), QStringLiteral("bytes"), QStringLiteral("share")}));
        // One header row, then one row per tree line.
        QCOMPARE(rows.size() - 1, lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QStringList &row = rows.at(i + 1);
            QCOMPARE(row.size(), 5);
            QCOMPARE(row.at(0).toInt(), lines.at(i).depth);
            // Function and location are each checked as parts of the file's label.
            QVERIFY2(lines.at(i).label.contains(row.at(1)), qPrintable(row.at(1)));
            QVERIFY2(lines.at(i).label.contains(row.at(2)), qPrintable(row.at(2)));
            QCOMPARE(row.at(3).toULongLong(), lines.at(i).bytes);
            // The share is in percent of the root's bytes, rounded to two decimals, e.g. 250 of
            // 1000 gives round(2500) / 100 = 25.
            QCOMPARE(row.at(4).toDouble(), std::round(10000.0 * double(lines.at(i).bytes) / double(lines.first().bytes)) / 100);
        }
    }

    void allocationSites_data()
    {
        fixtures_data();
    }

    // Each site's peak is what its nodes at the top of its peak snapshot's tree hold in the file.
    void allocationSites()
    {
        QFETCH(QString, fixture);
        auto data = loadFixture(fixture);
        QVERIFY(data);
        bool ok = false;
        const QList<QStringList> rows = exported(
            [&data](QIODevice *device) {
                return CsvExport::writeAllocationSites(data.get(), device);
            },
            &ok);
        QVERIFY(ok);
        QCOMPARE(rows.first(),
                 QStringList({QStringLiteral("function"), QStringLiteral("location"), QStringLiteral("peak bytes"), QStringLiteral("peak snapshot")}));
        QVERIFY(rows.size() > 1);
        // Starting at the maximum lets the first row pass. After that, peaks must not increase.
        quint64 previous = std::numeric_limits<quint64>::max();
        for (qsizetype i = 1; i < rows.size(); ++i) {
            const QStringList &row = rows.at(i);
            QCOMPARE(row.size(), 4);
            const quint64 peak = row.at(2).toULongLong();
            QVERIFY(peak <= previous);
            previous = peak;
            quint64 sum = 0;
            // The file's tree lines for the snapshot named in the row.
            const QList<TreeLine> lines = treeLinesFromFile(fixture, row.at(3).toInt());
            for (const TreeLine &line : lines) {
                // A site is one function at one location, whatever the code address.
                const bool sameSite = row.at(2).isEmpty() || (line.label.contains(row.at(0)) && line.label.contains(row.at(1)));
                if (line.depth == 1 && sameSite) {
                    sum += line.bytes;
                }
            }
            // A site's bytes may sit in several top-level nodes at different addresses. The check
            // is "at least" because any line whose label contains the same function and location
            // text is added too.
            QVERIFY2(sum >= peak, qPrintable(row.join(QLatin1Char('|'))));
        }
    }

    void snapshotOfNode()
    {
        auto data = loadFixture(QStringLiteral("simple.massif"));
        const Massif::SnapshotItem *peak = data->peak();
        const Massif::TreeLeafItem *leaf = peak->heapTree();
        // The last child is followed at each level down to a leaf of the peak's tree.
        while (!leaf->children().isEmpty()) {
            leaf = leaf->children().constLast();
        }
        QCOMPARE(CsvExport::snapshotOf(data.get(), leaf), peak);
        // A null node gives a null snapshot.
        QCOMPARE(CsvExport::snapshotOf(data.get(), nullptr), nullptr);
    }
};

QTEST_GUILESS_MAIN(CsvExportTest)

#include "csvexporttest.moc"
