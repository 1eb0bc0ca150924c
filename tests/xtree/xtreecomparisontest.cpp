/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// Comparing xtree files by an event: two xtree files by the same one, an
// xtree file with a massif run by an event in bytes only.

#include "comparisonwidget.h"
#include "fixtures.h"

#include <KLocalizedString>
#include <KMessageWidget>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

namespace {

// Owns a top-level window and the ComparisonWidget inside it; the widget is the window's child, so
// it is destroyed with the window. Parts of the widget are found by object name.
struct Shown
{
    QWidget window;
    ComparisonWidget *widget = nullptr;

    // Side 0 is the baseline picker; any other value gives the current one.
    QComboBox *picker(int side) const
    {
        return widget->findChild<QComboBox *>(side == 0 ? QStringLiteral("baselineSnapshot") : QStringLiteral("currentSnapshot"));
    }
    KMessageWidget *refusal() const
    {
        return widget->findChild<KMessageWidget *>(QStringLiteral("comparisonRefusal"));
    }
    QString summary() const
    {
        return widget->findChild<QLabel *>(QStringLiteral("comparisonSummary"))->text();
    }
};

// Opens both fixtures as local file URLs, lays the widget out in a 1000×600 window, and returns
// null if the window is never exposed or loading never finishes.
std::unique_ptr<Shown> showComparison(const QString &baseline, const QString &current)
{
    auto shown = std::make_unique<Shown>();
    shown->widget =
        new ComparisonWidget({QUrl::fromLocalFile(fixturePath(baseline)), -1}, {QUrl::fromLocalFile(fixturePath(current)), -1}, {}, nullptr, &shown->window);
    // The spy is created before the window is shown, so a loadingFinished emitted while showing is
    // still counted.
    QSignalSpy finished(shown->widget, &ComparisonWidget::loadingFinished);
    (new QVBoxLayout(&shown->window))->addWidget(shown->widget);
    shown->window.resize(1000, 600);
    shown->window.show();
    // The files may be read while the window is being shown.
    if (!QTest::qWaitForWindowExposed(&shown->window) || (finished.isEmpty() && !finished.wait(20000))) {
        return nullptr;
    }
    return shown;
}

/// Opens @p side's picker with a click and chooses the entry that starts with @p text by keyboard, as a user would.
bool choose(Shown *shown, int side, const QString &text)
{
    QComboBox *picker = shown->picker(side);
    // Prefix matching, because each entry carries more after the event name, such as "Currently
    // allocated bytes: " and its total.
    const int wanted = picker->findText(text, Qt::MatchStartsWith);
    if (wanted < 0) {
        return false;
    }
    // The click goes through the window handle at the picker's centre, mapped to window
    // coordinates, so it travels the same path as a real mouse click.
    QTest::mouseClick(shown->window.windowHandle(), Qt::LeftButton, {}, picker->mapTo(&shown->window, picker->rect().center()));
    // The popup list lives in its own top-level window, which must be exposed before keys can
    // reach it.
    QWidget *popup = picker->view()->window();
    if (!QTest::qWaitForWindowExposed(popup)) {
        return false;
    }
    // The direction comes from the current index: from index 0 to index 3, Down is pressed three
    // times.
    const Qt::Key key = wanted > picker->currentIndex() ? Qt::Key_Down : Qt::Key_Up;
    for (int steps = std::abs(wanted - picker->currentIndex()); steps > 0; --steps) {
        QTest::keyClick(popup->windowHandle(), key);
    }
    // Return commits the highlighted entry; the result is false if the keys did not move the
    // picker to the wanted entry.
    QTest::keyClick(popup->windowHandle(), Qt::Key_Return);
    return picker->currentIndex() == wanted;
}

// Reads only the top-level rows, and only columns from 1 on, so the name column is left out of the
// unit checks.
QStringList treeTexts(const Shown *shown)
{
    const auto *view = shown->widget->findChild<QTreeView *>(QStringLiteral("diffTree"));
    QStringList texts;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        for (int column = 1; column < model->columnCount(); ++column) {
            texts << model->index(row, column).data().toString();
        }
    }
    return texts;
}

} // namespace

class XtreeComparisonTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The translation domain is set so localized strings are looked up in the application's
        // catalog; the checks compare English text.
        KLocalizedString::setApplicationDomain(QByteArrayLiteral("quillmap"));
    }

    // Each row picks an event on one side; the other side must follow to the same event.
    void twoXtreeFilesBySameEvent_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("event");
        QTest::newRow("baseline chooses blocks") << 0 << QStringLiteral("Total allocated blocks");
        QTest::newRow("current chooses freed bytes") << 1 << QStringLiteral("Total freed bytes");
        QTest::newRow("current chooses blocks now") << 1 << QStringLiteral("Currently allocated blocks");
    }

    // Two full xtree files from different tools share the same events, so any choice can be
    // compared.
    void twoXtreeFilesBySameEvent()
    {
        QFETCH(int, side);
        QFETCH(QString, event);
        const auto shown = showComparison(QStringLiteral("xtree/memcheck-full.ms"), QStringLiteral("xtree/helgrind-full.ms"));
        QVERIFY(shown);
        // Both open on the bytes held now.
        QVERIFY(shown->picker(0)->currentText().startsWith(QLatin1String("Currently allocated bytes: ")));
        QVERIFY(shown->summary().startsWith(QLatin1String("Currently allocated bytes ")));
        QVERIFY(choose(shown.get(), side, event));
        // The other side follows to the same event.
        QVERIFY2(shown->picker(1 - side)->currentText().startsWith(event + QLatin1String(": ")), qPrintable(shown->picker(1 - side)->currentText()));
        QVERIFY(shown->refusal()->isHidden());
        QVERIFY2(shown->summary().startsWith(event + QLatin1Char(' ')), qPrintable(shown->summary()));
        // Block events must be shown as counts: no digit in the summary or the tree may be
        // followed by a byte unit.
        if (event.endsWith(QLatin1String("blocks"))) {
            // Matches "12 KiB" or "3 bytes"; "228 blocks" does not match, because "blocks" is not
            // one of the listed units.
            static const QRegularExpression byteUnit(QStringLiteral("\\d\\s*(B|KiB|MiB|bytes?)\\b"));
            QVERIFY2(!byteUnit.match(shown->summary()).hasMatch(), qPrintable(shown->summary()));
            const QStringList texts = treeTexts(shown.get());
            QVERIFY(!texts.isEmpty());
            for (const QString &text : texts) {
                QVERIFY2(!byteUnit.match(text).hasMatch(), qPrintable(text));
            }
            // At least one tree cell must say "blocks", so an empty or unitless tree does not
            // pass.
            QVERIFY(texts.join(QLatin1Char(' ')).contains(QLatin1String("blocks")));
        }
    }

    // A massif run measures bytes only: byte events can be compared with it, block events must be
    // refused.
    void xtreeWithMassifRun_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("refused");
        QTest::newRow("bytes now") << QStringLiteral("Currently allocated bytes") << false;
        QTest::newRow("allocated bytes") << QStringLiteral("Total allocated bytes") << false;
        QTest::newRow("blocks now") << QStringLiteral("Currently allocated blocks") << true;
        QTest::newRow("allocations") << QStringLiteral("Total allocated blocks") << true;
    }

    void xtreeWithMassifRun()
    {
        QFETCH(QString, event);
        QFETCH(bool, refused);
        const auto shown = showComparison(QStringLiteral("simple.massif"), QStringLiteral("xtree/memcheck-full.ms"));
        QVERIFY(shown);
        // The run's chart over time means nothing beside a file without time.
        auto *tabs = shown->widget->findChild<QTabWidget *>();
        for (int i = 0; i < tabs->count(); ++i) {
            // Exactly the tab titled "Memory Chart" is hidden; every other tab stays visible.
            QVERIFY(tabs->isTabVisible(i) != (tabs->tabText(i) == QLatin1String("Memory Chart")));
        }
        // Choose another event first, so that each row's choice is a change.
        QVERIFY(choose(shown.get(), 1, QStringLiteral("Total freed bytes")));
        QVERIFY(choose(shown.get(), 1, event));
        // A refusal shows its message and disables the tabs; an accepted event does neither.
        QCOMPARE(shown->refusal()->isVisible(), refused);
        QCOMPARE(tabs->isEnabled(), !refused);
        if (refused) {
            QVERIFY2(shown->refusal()->text().contains(QLatin1String("count of blocks")), qPrintable(shown->refusal()->text()));
            // A refused comparison leaves the summary label empty.
            QVERIFY(shown->summary().isEmpty());
        } else {
            QVERIFY2(shown->summary().startsWith(event + QLatin1Char(' ')), qPrintable(shown->summary()));
        }
    }

    // A callgrind-form .kcg file on either side must be refused.
    void callgrindFormHasNoTrees_data()
    {
        QTest::addColumn<QString>("baseline");
        QTest::addColumn<QString>("current");
        QTest::newRow("callgrind form first") << QStringLiteral("xtree/memcheck-full.kcg") << QStringLiteral("xtree/memcheck-full.ms");
        QTest::newRow("callgrind form second") << QStringLiteral("simple.massif") << QStringLiteral("xtree/massif-allocs.kcg");
    }

    void callgrindFormHasNoTrees()
    {
        QFETCH(QString, baseline);
        QFETCH(QString, current);
        const auto shown = showComparison(baseline, current);
        QVERIFY(shown);
        QVERIFY(shown->refusal()->isVisible());
        // The refusal must point to the .ms form.
        QVERIFY2(shown->refusal()->text().contains(QLatin1String(".ms")), qPrintable(shown->refusal()->text()));
        QVERIFY(!shown->widget->findChild<QTabWidget *>()->isEnabled());
    }

    void eventTheOtherFileLacks()
    {
        // An allocs file has only the events held now.
        const auto shown = showComparison(QStringLiteral("xtree/memcheck-full.ms"), QStringLiteral("xtree/memcheck-allocs.ms"));
        // The files open on an event that both have, so there is no refusal at first.
        QVERIFY(shown);
        QVERIFY(shown->refusal()->isHidden());
        // Total allocated bytes exists only in the full file, so choosing it must bring the
        // refusal.
        QVERIFY(choose(shown.get(), 0, QStringLiteral("Total allocated bytes")));
        QVERIFY(shown->refusal()->isVisible());
        QVERIFY2(shown->refusal()->text().contains(QLatin1String("same event")), qPrintable(shown->refusal()->text()));
        // Choosing an event that both files have makes the current side follow and clears the
        // refusal.
        QVERIFY(choose(shown.get(), 0, QStringLiteral("Currently allocated blocks")));
        QVERIFY(shown->picker(1)->currentText().startsWith(QLatin1String("Currently allocated blocks: ")));
        QVERIFY(shown->refusal()->isHidden());
    }
};

// Creates the application and runs each private slot of the test class in turn.
QTEST_MAIN(XtreeComparisonTest)

#include "xtreecomparisontest.moc"
