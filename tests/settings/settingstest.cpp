/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "settings.h"
#include "customallocators.h"

#include <KConfigGroup>
#include <KSharedConfig>

#include <QFile>
#include <QStandardPaths>
#include <QTest>

using Massif::Settings;

// Tests the generated Settings singleton against its configuration file: the defaults of an empty
// group, each item's name, key, label and tool tip, the order of the items, how values are written
// and read back, and the clamping of the font size. It also tests how Massif::CustomAllocators
// saves and loads its list. initTestCase deletes the "Settings" group once. init deletes it again
// before every test and re-reads the singleton, so no test sees values left by an earlier one.
class SettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves QStandardPaths to test-only locations, so the file that these tests
        // delete and rewrite is not the user's own. It has to be switched on before the first
        // openConfig call, which clearConfig makes just below.
        QStandardPaths::setTestModeEnabled(true);
        clearConfig();
    }

    void init()
    {
        // Deleting the group and then calling read() sets every item back to its default, because
        // read() finds no entries. Without the read() the singleton would keep whatever the
        // previous test set through its items.
        clearConfig();
        Settings::self()->read();
    }

    void defaultsFromEmptyConfiguration()
    {
        QCOMPARE(Settings::prettyCostPrecision(), 1);
        QCOMPARE(Settings::shortenTemplates(), false);
        QCOMPARE(Settings::legendPosition(), 4);
        QCOMPARE(Settings::legendPosition(), int(Settings::EnumLegendPosition::Floating));
        QCOMPARE(Settings::legendAlignment(), 1);
        QCOMPARE(Settings::legendAlignment(), int(Settings::EnumLegendAlignment::Center));
        QCOMPARE(Settings::legendFontSize(), 12);
    }

    void itemsHaveTheirNamesKeysAndTexts_data()
    {
        // Each row pairs the item name that findItem takes with the key stored in the file, then
        // the label and the tool tip the item carries.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("precision") << QStringLiteral("PrettyCostPrecision") << QStringLiteral("prettyCostPrecision") << QStringLiteral("Cost Precision")
                                   << QStringLiteral("Defines the number of places after the comma for memory costs shown in the application.");
        QTest::newRow("templates")
            << QStringLiteral("ShortenTemplates") << QStringLiteral("shortenTemplates") << QStringLiteral("Shorten Templates")
            << QStringLiteral("Defines whether identifiers of C++ template instantiations should be shortened by removing their template arguments.");
        QTest::newRow("position") << QStringLiteral("LegendPosition") << QStringLiteral("legendPosition") << QStringLiteral("Legend Position")
                                  << QStringLiteral("Defines the position of the legend relative to the plot.");
        QTest::newRow("alignment") << QStringLiteral("LegendAlignment") << QStringLiteral("legendAlignment") << QStringLiteral("Legend Alignment")
                                   << QStringLiteral("Defines the alignment of the legend.");
        QTest::newRow("font size") << QStringLiteral("LegendFontSize") << QStringLiteral("legendFontSize") << QStringLiteral("Legend Font Size")
                                   << QStringLiteral("Defines the font size used in the legend.");
    }

    void itemsHaveTheirNamesKeysAndTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(QString, toolTip);
        // findItem looks an item up by its item name (capitalised), not by its config key. A null
        // result stops the test at the QVERIFY before any of the dereferences below.
        const KConfigSkeletonItem *item = Settings::self()->findItem(name);
        QVERIFY(item);
        // Every item is expected in the "Settings" group, the same group that clearConfig deletes
        // and freshGroup reads.
        QCOMPARE(item->group(), QStringLiteral("Settings"));
        QCOMPARE(item->key(), key);
        QCOMPARE(item->label(), label);
        QCOMPARE(item->toolTip(), toolTip);
    }

    void itemsInDeclaredOrder()
    {
        QStringList names;
        // items() lists the items in declaration order. The comparison therefore also fails when
        // an item is added, removed or moved. ReloadChangedFiles is listed here, although the
        // metadata table above has no row for it.
        const auto items = Settings::self()->items();
        for (const KConfigSkeletonItem *item : items) {
            names << item->name();
        }
        QCOMPARE(names,
                 QStringList({QStringLiteral("PrettyCostPrecision"),
                              QStringLiteral("ShortenTemplates"),
                              QStringLiteral("LegendPosition"),
                              QStringLiteral("LegendAlignment"),
                              QStringLiteral("LegendFontSize"),
                              QStringLiteral("ReloadChangedFiles")}));
    }

    void enumsStoredByChoiceName()
    {
        // The values are set through the item objects and the static setter, then written with
        // save(). save() must report success before the file is inspected.
        Settings::self()->legendPositionItem()->setValue(Settings::EnumLegendPosition::West);
        Settings::self()->legendAlignmentItem()->setValue(Settings::EnumLegendAlignment::Bottom);
        Settings::self()->prettyCostPrecisionItem()->setValue(3);
        Settings::setShortenTemplates(true);
        Settings::self()->legendFontSizeItem()->setValue(8);
        QVERIFY(Settings::self()->save());

        // The group comes from freshGroup, so the checks see what save() put on disk and not only
        // what sits in the shared object.
        const KConfigGroup group = freshGroup();
        // The enum entries are read as strings: they are stored by choice name ("West", "Bottom"),
        // not as their integer values.
        QCOMPARE(group.readEntry("legendPosition", QString()), QStringLiteral("West"));
        QCOMPARE(group.readEntry("legendAlignment", QString()), QStringLiteral("Bottom"));
        QCOMPARE(group.readEntry("prettyCostPrecision", 0), 3);
        QCOMPARE(group.readEntry("shortenTemplates", false), true);
        QCOMPARE(group.readEntry("legendFontSize", 0), 8);
    }

    void valuesReadBackFromConfiguration()
    {
        // The entries are written into the shared config object without a sync. The test expects
        // read() to pick them up from that same object.
        KConfigGroup group = KSharedConfig::openConfig()->group(QStringLiteral("Settings"));
        group.writeEntry("legendPosition", QStringLiteral("South"));
        group.writeEntry("legendAlignment", QStringLiteral("Right"));
        group.writeEntry("prettyCostPrecision", 2);
        group.writeEntry("shortenTemplates", true);
        group.writeEntry("legendFontSize", 14);
        Settings::self()->read();

        // A choice name found in the file comes back as the matching enum integer.
        QCOMPARE(Settings::legendPosition(), int(Settings::EnumLegendPosition::South));
        QCOMPARE(Settings::legendAlignment(), int(Settings::EnumLegendAlignment::Right));
        QCOMPARE(Settings::prettyCostPrecision(), 2);
        QCOMPARE(Settings::shortenTemplates(), true);
        QCOMPARE(Settings::legendFontSize(), 14);
    }

    void fontSizeClampedToRange()
    {
        KConfigGroup group = KSharedConfig::openConfig()->group(QStringLiteral("Settings"));
        // 40 is above the allowed range and reads back as 14; 2 is below it and reads back as 6.
        // Out-of-range values are therefore clamped to 6..14 rather than replaced by the default
        // 12.
        group.writeEntry("legendFontSize", 40);
        Settings::self()->read();
        QCOMPARE(Settings::legendFontSize(), 14);
        group.writeEntry("legendFontSize", 2);
        Settings::self()->read();
        QCOMPARE(Settings::legendFontSize(), 6);
    }

    void customAllocatorsStored_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("saved");
        QTest::addColumn<QStringList>("loaded");
        // The twelve names are alloc_0 to alloc_11. With keys 0 to 11, "10" and "11" sort before
        // "2" as strings, which the existing comment below refers to.
        QStringList twelve;
        for (int i = 0; i < 12; ++i) {
            twelve << QStringLiteral("alloc_%1").arg(i);
        }
        // The file lists "10" before "2"; the list keeps its own order.
        QTest::newRow("twelve in order") << QStringList() << twelve << twelve;
        // In each row, before is saved first and saved second; loaded is what load() must then
        // return. Here the empty string is dropped and the pattern "*b*" is kept as it is.
        QTest::newRow("empty entries dropped") << QStringList() << QStringList {QStringLiteral("a"), QString(), QStringLiteral("*b*")}
                                               << QStringList {QStringLiteral("a"), QStringLiteral("*b*")};
        QTest::newRow("shorter list replaces longer") << twelve << QStringList {QStringLiteral("x")} << QStringList {QStringLiteral("x")};
        QTest::newRow("emptied") << twelve << QStringList() << QStringList();
    }

    void customAllocatorsStored()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, saved);
        QFETCH(QStringList, loaded);
        // The first save puts the entries in place that the second save has to replace or remove.
        Massif::CustomAllocators::save(before);
        Massif::CustomAllocators::save(saved);
        QCOMPARE(Massif::CustomAllocators::load(), loaded);
        // Written out at once, where a window started later reads it.
        KSharedConfig::Ptr disk = KSharedConfig::openConfig(KSharedConfig::openConfig()->name(), KConfig::SimpleConfig);
        // reparseConfiguration makes this separate SimpleConfig object read the file on disk
        // rather than anything it had cached.
        disk->reparseConfiguration();
        QCOMPARE(Massif::CustomAllocators::load(disk), loaded);
        // The key count matches the number of loaded entries, so neither leftover keys nor keys
        // for dropped empty entries remain in the group.
        QCOMPARE(disk->group(QStringLiteral("Allocators")).keyList().size(), loaded.size());
    }

private:
    static void clearConfig()
    {
        // deleteGroup only changes the in-memory object. sync writes the deletion to disk, so that
        // freshGroup and other objects reading the file see the group gone.
        KSharedConfig::Ptr config = KSharedConfig::openConfig();
        config->deleteGroup(QStringLiteral("Settings"));
        config->sync();
    }

    static KConfigGroup freshGroup()
    {
        // A separate object that reads what is on disk, not the shared cache.
        static KSharedConfig::Ptr disk;
        // The static pointer keeps the config object alive after the function returns, because the
        // returned group refers to it. Each call replaces the object used by the previous call.
        // SimpleConfig reads only the named file, without the global cascade.
        disk = KSharedConfig::openConfig(KSharedConfig::openConfig()->name(), KConfig::SimpleConfig);
        disk->reparseConfiguration();
        return disk->group(QStringLiteral("Settings"));
    }
};

QTEST_GUILESS_MAIN(SettingsTest)

#include "settingstest.moc"
