/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "comparisonlauncher.h"

#include "customallocators.h"
#include "filedata.h"
#include "snapshotitem.h"

#include <KLocalizedString>

#include <QAction>
#include <QFileDialog>
#include <QMenu>

// The launcher is a child of the window, which deletes it. m_currentFile is called anew each time,
// so it always gives the file of the document shown right now.
ComparisonLauncher::ComparisonLauncher(const std::function<QUrl()> &currentFile, KXMLGUIClient *guiParent, QWidget *window)
    : QObject(window)
    , m_currentFile(currentFile)
    , m_guiParent(guiParent)
    , m_window(window)
    , m_compareWithAction(new QAction(QIcon::fromTheme(QStringLiteral("document-compare")), i18nc("@action", "Compare With…"), this))
{
    m_compareWithAction->setToolTip(i18nc("@info:tooltip", "Compare the current file with another, its baseline"));
    connect(m_compareWithAction, &QAction::triggered, this, &ComparisonLauncher::compareWith);
    // This sets the action's first enabled state. After that, the owner calls updateAction()
    // whenever the current document changes.
    updateAction();
}

ComparisonLauncher::~ComparisonLauncher() = default;

void ComparisonLauncher::updateAction()
{
    m_compareWithAction->setEnabled(m_currentFile().isValid());
}

void ComparisonLauncher::compareWith()
{
    // The check is repeated here, because the action may fire after the document has changed
    // without updateAction() having been called.
    const QUrl current = m_currentFile();
    if (!current.isValid()) {
        return;
    }
    // The dialog opens in the current file's folder. Cancelling returns an invalid URL, and
    // nothing is compared.
    const QUrl baseline = QFileDialog::getOpenFileUrl(
        m_window, i18nc("@title:window", "Compare With Baseline"), current.adjusted(QUrl::RemoveFilename), i18n("Massif data files (massif.out.*)"));
    if (baseline.isValid()) {
        // A snapshot of -1 on both sides means each file's peak.
        compare({baseline, -1}, {current, -1});
    }
}

ComparisonWidget *ComparisonLauncher::compare(const ComparisonWidget::Side &baseline, const ComparisonWidget::Side &current)
{
    // Custom allocators are read fresh for each comparison. The widget is parented to the window,
    // and the owner shows it in response to comparisonOpened().
    auto *comparison = new ComparisonWidget(baseline, current, Massif::CustomAllocators::load(), m_guiParent, m_window);
    // The QPointers turn null when their widgets are deleted. Dropping those entries keeps the
    // list from growing with closed comparisons.
    m_comparisons.removeAll(nullptr);
    m_comparisons.append(comparison);
    Q_EMIT comparisonOpened(comparison);
    return comparison;
}

void ComparisonLauncher::fileOpened(const QUrl &file)
{
    // Only comparisons that are still alive and name the file are reloaded. Each reload reads the
    // custom allocators again.
    for (const QPointer<ComparisonWidget> &comparison : std::as_const(m_comparisons)) {
        if (comparison && comparison->refersTo(file)) {
            comparison->reload(Massif::CustomAllocators::load());
        }
    }
}

void ComparisonLauncher::addSnapshotEntries(const QUrl &file, const Massif::FileData *data, const Massif::SnapshotItem *snapshot, QMenu *menu)
{
    // Only snapshots with a tree of their own get these entries.
    if (!file.isValid() || !data || !snapshot || !snapshot->heapTree()) {
        return;
    }
    const qint64 number = snapshot->number();
    const Massif::SnapshotItem *peak = data->peak();
    menu->addSeparator();
    if (peak && peak != snapshot) {
        // The earlier snapshot is the baseline: what grew until the peak, or what was freed after it.
        const bool beforePeak = snapshot->time() <= peak->time();
        QAction *withPeak = menu->addAction(QIcon::fromTheme(QStringLiteral("document-compare")), i18nc("@action:inmenu", "Compare With Peak"));
        connect(
            withPeak,
            &QAction::triggered,
            this,
            [this, file, number, beforePeak] {
                if (beforePeak) {
                    compare({file, number}, {file, -1});
                } else {
                    compare({file, -1}, {file, number});
                }
            },
            Qt::QueuedConnection);
    }
    QAction *setBaseline = menu->addAction(i18nc("@action:inmenu", "Set as Baseline"));
    // This only records the baseline. It opens nothing, so it needs no queued connection.
    connect(setBaseline, &QAction::triggered, this, [this, file, number] {
        m_baselineFile = file;
        m_baselineSnapshot = number;
    });
    // This entry is offered once a baseline has been set, and only when the baseline is not this
    // very snapshot.
    if (m_baselineFile.isValid() && !(m_baselineFile == file && m_baselineSnapshot == number)) {
        // The baseline is copied when the menu is built, so a later "Set as Baseline" does not
        // change an entry that is already shown.
        const QUrl baselineFile = m_baselineFile;
        const qint64 baselineSnapshot = m_baselineSnapshot;
        QAction *withBaseline =
            menu->addAction(QIcon::fromTheme(QStringLiteral("document-compare")),
                            i18nc("@action:inmenu %1 number of the baseline snapshot", "Compare With Snapshot #%1", QString::number(baselineSnapshot)));
        // A baseline in another file would otherwise be named only by its snapshot number, so the
        // tooltip shows which file it is in.
        if (baselineFile != file) {
            withBaseline->setToolTip(baselineFile.toDisplayString());
        }
        connect(
            withBaseline,
            &QAction::triggered,
            this,
            [this, file, number, baselineFile, baselineSnapshot] {
                compare({baselineFile, baselineSnapshot}, {file, number});
            },
            Qt::QueuedConnection);
    }
}
