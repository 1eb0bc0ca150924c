/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// Every view of an xtree file's tree writes costs in its event's unit: a
// block event's counts never read as sizes, and a freed event says so.

#include "datatreemodel.h"
#include "dotgraphgenerator.h"
#include "eventunit.h"
#include "filedata.h"
#include "fixtures.h"
#include "flamegraphtab.h"
#include "flamegraphview.h"
#include "snapshotitem.h"

#include <KLocalizedString>
#include <KXMLGUIClient>

#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

namespace {

const QRegularExpression &byteUnit()
{
    // The pattern matches a digit followed by a byte unit. \b stops "5 Bytes" from matching
    // through "B" and leaves "5 blocks" unmatched, since "blocks" is neither "B" nor "bytes".
    static const QRegularExpression unit(QStringLiteral("\\d\\s*(B|KiB|MiB|GiB|kB|KB|MB|bytes?)\\b"));
    return unit;
}

/// What a text shown for @p event must and must not say.
void checkText(const QString &text, const Massif::XtreeEvent &event, bool mustSayFreed)
{
    // HTML is turned into plain text first, so tags and entities cannot hide or fake the words
    // checked below.
    const QString plain = QTextDocumentFragment::fromHtml(text).toPlainText();
    if (event.unit == Massif::XtreeEvent::Unit::Blocks) {
        QVERIFY2(plain.contains(QLatin1String("block")), qPrintable(plain));
        QVERIFY2(!byteUnit().match(plain).hasMatch(), qPrintable(plain));
    }
    // Callers ask for "freed at" only where the text describes the stacks, not where it is a bare
    // cost.
    if (mustSayFreed) {
        QVERIFY2(plain.contains(QLatin1String("freed at")), qPrintable(plain));
    }
}

// Goes depth-first through column 0 of every descendant of parent. The parent row's own text is
// not included.
void collectTexts(const QAbstractItemModel &model, const QModelIndex &parent, QStringList *display, QStringList *tooltips)
{
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex index = model.index(row, 0, parent);
        *display << index.data().toString();
        *tooltips << index.data(Qt::ToolTipRole).toString();
        collectTexts(model, index, display, tooltips);
    }
}

} // namespace

class XtreeUnitsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        KLocalizedString::setApplicationDomain(QByteArrayLiteral("quillmap"));
    }

    // init runs before each data row and loads that row's file. That is why every test function
    // here needs a "file" column, which eventRows supplies.
    void init()
    {
        QFETCH(QString, file);
        m_data = loadFixture(file);
        QVERIFY(m_data && m_data->isXtree());
    }

    void cleanup()
    {
        // Dropping the data after each row keeps one fixture from leaking into the next.
        m_data.reset();
    }

    // Each block or freed event of every xtree fixture in massif's form.
    void dataTree_data()
    {
        eventRows();
    }
    void dataTree()
    {
        QFETCH(int, event);
        const Massif::XtreeEvent xtreeEvent = m_data->xtreeEvents().at(event);
        Massif::DataTreeModel model;
        model.setFileData(m_data.get());
        // The test relies on the model's top-level rows following xtreeEvents order, one row per
        // event.
        const QModelIndex snapshotRow = model.index(event, 0);
        // The event's row: "11 blocks: Currently allocated blocks".
        const QString rowText = snapshotRow.data().toString();
        QVERIFY2(rowText.endsWith(xtreeEvent.displayName()), qPrintable(rowText));
        checkText(rowText, xtreeEvent, false);
        QStringList texts;
        QStringList tooltips;
        collectTexts(model, snapshotRow, &texts, &tooltips);
        QVERIFY(!texts.isEmpty());
        for (const QString &text : std::as_const(texts)) {
            // The cost before the label, which may itself hold a colon.
            checkText(text.section(QStringLiteral(": "), 0, 0), xtreeEvent, false);
        }
        for (const QString &tooltip : std::as_const(tooltips)) {
            checkText(tooltip, xtreeEvent, xtreeEvent.freed);
        }
        model.setFileData(nullptr);
    }

    void flameGraph_data()
    {
        eventRows();
    }
    void flameGraph()
    {
        QFETCH(int, event);
        const Massif::XtreeEvent xtreeEvent = m_data->xtreeEvents().at(event);
        KXMLGUIClient guiParent;
        QWidget window;
        auto *tab = new FlameGraphTab(m_data.get(), &guiParent, &window);
        (new QVBoxLayout(&window))->addWidget(tab);
        window.resize(800, 500);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const Massif::SnapshotItem *snapshot = m_data->snapshots().at(event);
        // {nullptr, snapshot} selects the whole snapshot rather than one node in it.
        tab->selectModelItem({nullptr, snapshot});
        const Massif::FlameGraphLayout &layout = tab->findChild<FlameGraphView *>()->layout();
        QCOMPARE(layout.snapshot(), snapshot);
        QVERIFY(layout.frameCount() > 1);
        // Frame 0 is checked for both its drawn text and its tooltip; later frames only for
        // tooltips.
        checkText(layout.displayText(0), xtreeEvent, xtreeEvent.freed);
        checkText(layout.toolTip(0), xtreeEvent, xtreeEvent.freed);
        for (int frame = 1; frame < layout.frameCount(); ++frame) {
            checkText(layout.toolTip(frame), xtreeEvent, xtreeEvent.freed);
        }
        // No peak in a file without time, whichever tree the reader calls its peak.
        for (const QLabel *label : tab->findChildren<QLabel *>()) {
            QVERIFY2(!label->text().contains(QLatin1String("peak")), qPrintable(label->text()));
        }
    }

    void callGraph_data()
    {
        eventRows();
    }
    void callGraph()
    {
        QFETCH(int, event);
        const Massif::XtreeEvent xtreeEvent = m_data->xtreeEvents().at(event);
        const Massif::SnapshotItem *snapshot = m_data->snapshots().at(event);
        Massif::DotGraphGenerator generator(snapshot, m_data->timeUnit());
        generator.setEvent(Massif::eventOfSnapshot(m_data.get(), snapshot));
        generator.start();
        // wait returns false if the generator has not finished within 20000 ms, and that fails the
        // test.
        QVERIFY(generator.wait(20000));
        QFile file(generator.outputFileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString dot = QString::fromUtf8(file.readAll());
        // Only edges written exactly as -> "node" [label="..."] are counted and checked.
        static const QRegularExpression edgeLabel(QStringLiteral("-> \"[^\"]+\" \\[label ?= ?\"([^\"]*)\"\\]"));
        int edges = 0;
        // ++edges runs once per matched label, so edges counts the labels checked.
        for (auto it = edgeLabel.globalMatch(dot); it.hasNext(); ++edges) {
            checkText(it.next().captured(1), xtreeEvent, false);
        }
        QVERIFY(edges > 0);
        // The box on top names the event and, for a freed one, what its stacks are.
        QVERIFY2(dot.contains(xtreeEvent.displayName()), qPrintable(dot));
        if (xtreeEvent.freed) {
            QVERIFY(dot.contains(QLatin1String("freed at")));
        }
        // The graph must carry no snapshot numbering.
        QVERIFY(!dot.contains(QLatin1String("snapshot #")));
    }

private:
    static void eventRows()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("event");
        const QStringList files {
            QStringLiteral("memcheck-full.ms"), QStringLiteral("helgrind-full.ms"), QStringLiteral("massif-full.ms"), QStringLiteral("massif-allocs.ms")};
        for (const QString &name : files) {
            const auto data = loadFixture(QStringLiteral("xtree/") + name);
            QVERIFY(data);
            const QList<Massif::XtreeEvent> events = data->xtreeEvents();
            for (int i = 0; i < events.size(); ++i) {
                // Other events have nothing to check here, so they get no row.
                if (events.at(i).unit == Massif::XtreeEvent::Unit::Blocks || events.at(i).freed) {
                    QTest::addRow("%s %s", qPrintable(name), qPrintable(events.at(i).name)) << QStringLiteral("xtree/") + name << i;
                }
            }
        }
    }

    // Holds the current row's fixture. init fills it and cleanup clears it.
    std::unique_ptr<Massif::FileData> m_data;
};

QTEST_MAIN(XtreeUnitsTest)

#include "xtreeunitstest.moc"
