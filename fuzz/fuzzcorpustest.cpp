/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// Every input the fuzzers ever found a fault with, and every fixture, through
// every fuzz target: a broken invariant aborts the test.

#include "fuzzinput.h"

#include <QDirIterator>
#include <QStandardPaths>
#include <QTest>

#include <cstddef>
#include <cstdint>

using Target = int (*)(const uint8_t *, size_t);
Q_DECLARE_METATYPE(Target)

class FuzzCorpusTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

    void inputs_data()
    {
        QTest::addColumn<Target>("target");
        QTest::addColumn<QString>("path");
        const QList<std::pair<const char *, Target>> targets = {
            {"parser", fuzzParser},
            {"parsediff", fuzzParseDiff},
            {"pipeline", fuzzPipeline},
            {"xtree", fuzzXtree},
            {"callgrind", fuzzCallgrind},
        };
        // The regressions lie in a folder per target that found them; every target replays all of them.
        QStringList files;
        for (const QString &folder : {QStringLiteral(QUILLMAP_FUZZ_REGRESSIONS_DIR), QStringLiteral(QUILLMAP_FIXTURES_DIR)}) {
            QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                if (!path.contains(QLatin1String("/programs/")) && !path.endsWith(QLatin1String(".keep")) && !path.endsWith(QLatin1String("README"))) {
                    files.append(path);
                }
            }
        }
        files.sort();
        for (const auto &[name, target] : targets) {
            for (const QString &path : std::as_const(files)) {
                QTest::addRow("%s %s", name, qPrintable(QDir(QStringLiteral(QUILLMAP_FIXTURES_DIR "/..")).relativeFilePath(path))) << target << path;
            }
        }
    }

    void inputs()
    {
        QFETCH(Target, target);
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray input = file.readAll();
        target(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
    }
};

QTEST_GUILESS_MAIN(FuzzCorpusTest)

#include "fuzzcorpustest.moc"
