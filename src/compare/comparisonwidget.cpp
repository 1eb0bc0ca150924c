/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "comparisonwidget.h"

#include "comparison.h"
#include "comparisonchart.h"
#include "difftreemodel.h"
#include "eventunit.h"
#include "filedata.h"
#include "flamegraphview.h"
#include "formatting.h"
#include "profileloader.h"
#include "sitediffmodel.h"
#include "snapshotitem.h"

#include <KLocalizedString>
#include <KMessageWidget>
#include <KXMLGUIFactory>

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Massif;

namespace {

// These values are stack indices. They must match the order in which buildPages() adds the
// content, loading and error pages.
enum Pages {
    ContentPage,
    LoadingPage,
    ErrorPage,
};

// The view sorts by the given column, largest first. The first column stretches and the rest fit
// their contents. For a flat list, @p tree is false, which hides the root decoration.
QTreeView *makeView(QWidget *parent, QSortFilterProxyModel *proxy, int sortColumn, bool tree)
{
    auto *view = new QTreeView(parent);
    view->setModel(proxy);
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(tree);
    view->setAlternatingRowColors(true);
    view->setSortingEnabled(true);
    view->sortByColumn(sortColumn, Qt::DescendingOrder);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < proxy->columnCount(); ++column) {
        view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    return view;
}

} // namespace

ComparisonWidget::ComparisonWidget(const Side &baseline, const Side &current, const QStringList &customAllocators, KXMLGUIClient *guiParent, QWidget *parent)
    : QWidget(parent), m_sides {baseline, current}
{
    // Without a parent client it stands alone, as in a test.
    if (guiParent) {
        // The widget becomes a child client, so its actions merge into the window's GUI. The
        // destructor removes it again.
        guiParent->insertChildClient(this);
    }
    // The pages must exist before loading starts, because startLoading() writes into the loading
    // page and switches the stack.
    buildPages();
    startLoading(customAllocators);
}

ComparisonWidget::~ComparisonWidget()
{
    // The widget leaves the GUI factory before it is destroyed, so the factory keeps no pointer to
    // a dead client.
    if (factory()) {
        factory()->removeClient(this);
    }
    // The parses stop first, then the views let go of what they show.
    for (ProfileLoader *&loader : m_loaders) {
        // Deleting the loaders first means no loaded() signal can arrive in the middle of the
        // teardown.
        delete loader;
        loader = nullptr;
    }
    // The models, the flame graph and the chart let go of the comparison and of the file data
    // before the members that own them are destroyed after this body.
    clearComparison();
    m_chart->setFiles(nullptr, nullptr, QString(), QString());
}

void ComparisonWidget::buildPages()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);

    // The comparison itself.
    auto *content = new QWidget(m_stack);
    auto *contentLayout = new QVBoxLayout(content);
    m_summary = new QLabel(content);
    m_summary->setObjectName(QStringLiteral("comparisonSummary"));
    // Plain text keeps file names and the summary from being read as markup.
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    QFont bold = m_summary->font();
    bold.setBold(true);
    m_summary->setFont(bold);
    contentLayout->addWidget(m_summary);

    auto *pickerRow = new QHBoxLayout;
    const QString pickerLabels[2] = {i18nc("@label:listbox", "Baseline:"), i18nc("@label:listbox", "Current:")};
    const QString pickerNames[2] = {QStringLiteral("baselineSnapshot"), QStringLiteral("currentSnapshot")};
    for (int side = 0; side < 2; ++side) {
        auto *label = new QLabel(pickerLabels[side], content);
        m_pickers[side] = new QComboBox(content);
        m_pickers[side]->setObjectName(pickerNames[side]);
        label->setBuddy(m_pickers[side]);
        pickerRow->addWidget(label);
        pickerRow->addWidget(m_pickers[side]);
        // activated() fires only on the user's choice, not when code sets an index. followEvent()
        // runs first, so that compare() reads both pickers after the other side has followed.
        connect(m_pickers[side], &QComboBox::activated, this, [this, side] {
            followEvent(side);
            snapshotChosen();
        });
    }
    pickerRow->addStretch(1);
    contentLayout->addLayout(pickerRow);
    m_refusal = new KMessageWidget(content);
    m_refusal->setObjectName(QStringLiteral("comparisonRefusal"));
    m_refusal->setMessageType(KMessageWidget::Warning);
    m_refusal->setWordWrap(true);
    m_refusal->setCloseButtonVisible(false);
    m_refusal->hide();
    contentLayout->addWidget(m_refusal);

    m_tabs = new QTabWidget(content);
    m_tabs->setDocumentMode(true);
    m_tabs->setTabPosition(QTabWidget::South);
    contentLayout->addWidget(m_tabs, 1);

    auto *treePage = new QWidget(m_tabs);
    auto *treeLayout = new QVBoxLayout(treePage);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    auto *filter = new QLineEdit(treePage);
    filter->setObjectName(QStringLiteral("filterDiffTree"));
    filter->setPlaceholderText(i18nc("@info:placeholder", "filter"));
    filter->setClearButtonEnabled(true);
    treeLayout->addWidget(filter);
    m_treeModel = new DiffTreeModel(this);
    m_treeProxy = new QSortFilterProxyModel(this);
    m_treeProxy->setSourceModel(m_treeModel);
    m_treeProxy->setSortRole(DiffTreeModel::SortKeyRole);
    m_treeProxy->setFilterRole(DiffTreeModel::FilterTextRole);
    m_treeProxy->setFilterKeyColumn(DiffTreeModel::FunctionColumn);
    m_treeProxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    // A row stays while something below it matches, as in the data tree.
    m_treeProxy->setRecursiveFilteringEnabled(true);
    m_treeView = makeView(treePage, m_treeProxy, DiffTreeModel::ChangeColumn, true);
    m_treeView->setObjectName(QStringLiteral("diffTree"));
    treeLayout->addWidget(m_treeView);
    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(FilterDelayMilliseconds);
    // Each keystroke restarts the single-shot timer. The filter is applied only once typing has
    // paused for FilterDelayMilliseconds, so a large tree is not refiltered on every key.
    connect(filter, &QLineEdit::textChanged, m_filterTimer, qOverload<>(&QTimer::start));
    connect(m_filterTimer, &QTimer::timeout, this, [this, filter] {
        m_treeProxy->setFilterFixedString(filter->text());
    });
    m_tabs->addTab(treePage, QIcon::fromTheme(QStringLiteral("view-list-tree")), i18nc("@title:tab", "Changes"));

    m_sitesModel = new SiteDiffModel(this);
    m_sitesProxy = new QSortFilterProxyModel(this);
    m_sitesProxy->setSourceModel(m_sitesModel);
    m_sitesProxy->setSortRole(SiteDiffModel::SortKeyRole);
    m_sitesView = makeView(m_tabs, m_sitesProxy, SiteDiffModel::ChangeColumn, false);
    m_sitesView->setObjectName(QStringLiteral("diffSites"));
    m_sitesView->header()->setSectionResizeMode(SiteDiffModel::LocationColumn, QHeaderView::Interactive);
    m_tabs->addTab(m_sitesView, QIcon::fromTheme(QStringLiteral("view-list-text")), i18nc("@title:tab", "Sites"));

    m_chart = new ComparisonChart(m_tabs);
    m_chart->setObjectName(QStringLiteral("comparisonChart"));
    m_tabs->addTab(m_chart, QIcon::fromTheme(QStringLiteral("office-chart-line")), i18nc("@title:tab", "Memory Chart"));

    m_flameGraph = new FlameGraphView(m_tabs);
    m_flameGraph->setObjectName(QStringLiteral("comparisonFlameGraph"));
    // A node with no diff row gets a change of zero, which is the pale grey. m_largestChange sets
    // how strong the red or blue of the other nodes is.
    m_flameGraph->setColorFunction([this](const TreeLeafItem *node) {
        const auto row = m_currentRows.constFind(node);
        return Comparison::changeColor(row == m_currentRows.constEnd() ? 0 : m_comparison->tree().row(*row).change(), m_largestChange);
    });
    m_flameGraph->setToolTipRows([this](const TreeLeafItem *node) {
        const auto found = m_currentRows.constFind(node);
        if (found == m_currentRows.constEnd()) {
            return QString();
        }
        const HeapTreeDiff::Row &row = m_comparison->tree().row(*found);
        QString change = Comparison::formatChange(row.change());
        // A new node says so instead of giving a percentage. A percentage is shown only when the
        // baseline cost is nonzero, which keeps the division by zero out.
        if (row.isNew()) {
            change = i18nc("@info:tooltip %1 change", "%1, new", change);
        } else if (row.baselineCost) {
            change = i18nc("@info:tooltip %1 change, %2 change in percent", "%1, %2", change, Comparison::formatPercent(row.changePercent()));
        }
        return i18nc("@info:tooltip", "<dt>change:</dt><dd>%1</dd>", change.toHtmlEscaped());
    });
    m_tabs->addTab(m_flameGraph, QIcon::fromTheme(QStringLiteral("office-chart-bar-stacked")), i18nc("@title:tab", "Flame Graph"));
    m_stack->addWidget(content);

    // Loading.
    auto *loading = new QWidget(m_stack);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addStretch(1);
    m_loadingMessage = new QLabel(loading);
    m_loadingMessage->setAlignment(Qt::AlignCenter);
    m_loadingMessage->setWordWrap(true);
    loadingLayout->addWidget(m_loadingMessage);
    m_progress = new QProgressBar(loading);
    // A range of 0 to 0 shows a busy bar until the first loader reports its range.
    m_progress->setRange(0, 0);
    loadingLayout->addWidget(m_progress);
    auto *stop = new QToolButton(loading);
    stop->setObjectName(QStringLiteral("stopParsing"));
    stop->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    stop->setIcon(QIcon::fromTheme(QStringLiteral("process-stop")));
    stop->setIconSize(QSize(48, 48));
    // Stopping asks the owner to close the tab. The destructor then deletes the loaders.
    connect(stop, &QToolButton::clicked, this, &ComparisonWidget::requestClose);
    auto *stopRow = new QHBoxLayout;
    stopRow->addStretch(1);
    stopRow->addWidget(stop);
    stopRow->addStretch(1);
    loadingLayout->addLayout(stopRow);
    loadingLayout->addStretch(1);
    m_stack->addWidget(loading);

    // Failure.
    m_errorMessage = new KMessageWidget(m_stack);
    m_errorMessage->setWordWrap(true);
    m_errorMessage->setMessageType(KMessageWidget::Error);
    m_errorMessage->setCloseButtonVisible(false);
    m_stack->addWidget(m_errorMessage);
}

bool ComparisonWidget::sameFile() const
{
    return m_sides[0].file == m_sides[1].file;
}

bool ComparisonWidget::refersTo(const QUrl &file) const
{
    return m_sides[0].file == file || m_sides[1].file == file;
}

const FileData *ComparisonWidget::sideData(int side) const
{
    // When both sides name one file, that file is parsed once into m_data[0], and both sides read
    // it.
    return sameFile() ? m_data[0].get() : m_data[side].get();
}

QString ComparisonWidget::title() const
{
    QString names[2];
    for (int side = 0; side < 2; ++side) {
        names[side] = m_sides[side].file.fileName();
        // A side on its peak stores -1 and shows no number. Example: "a.out #3 vs a.out" compares
        // snapshot 3 with the peak.
        if (m_sides[side].snapshot >= 0) {
            names[side] = i18nc("@title:tab %1 file name, %2 snapshot number", "%1 #%2", names[side], QString::number(m_sides[side].snapshot));
        }
    }
    return i18nc("@title:tab baseline and current side of a comparison", "%1 vs %2", names[0], names[1]);
}

QString ComparisonWidget::summary() const
{
    return m_comparison ? m_comparison->summary() : QString();
}

void ComparisonWidget::startLoading(const QStringList &customAllocators)
{
    m_loaded = false;
    m_progress->setRange(0, 0);
    m_loadingMessage->setText(sameFile() ? xi18nc("@info:status", "Loading file <filename>%1</filename>…", m_sides[0].file.toString())
                                         : xi18nc("@info:status",
                                                  "Loading files <filename>%1</filename> and <filename>%2</filename>…",
                                                  m_sides[0].file.toString(),
                                                  m_sides[1].file.toString()));
    m_stack->setCurrentIndex(LoadingPage);
    // A single file needs only one loader. Each loader is parented to this widget.
    for (int side = 0; side < (sameFile() ? 1 : 2); ++side) {
        auto *loader = new ProfileLoader(m_sides[side].file, customAllocators, this);
        m_loaders[side] = loader;
        connect(loader, &ProfileLoader::loaded, this, [this, side](FileData *data) {
            sideLoaded(side, data);
        });
        connect(loader, &ProfileLoader::failed, this, &ComparisonWidget::showError);
        // One bar for both files would jump back and forth: the first file's progress stands for both.
        if (side == 0) {
            // Only the first loader drives the progress bar.
            connect(loader, &ProfileLoader::progressRange, m_progress, &QProgressBar::setRange);
            connect(loader, &ProfileLoader::progress, m_progress, &QProgressBar::setValue);
        }
    }
}

void ComparisonWidget::sideLoaded(int side, FileData *data)
{
    // The widget takes ownership of the parsed data.
    m_data[side].reset(data);
    // Done with its file; it goes once its signal has returned.
    m_loaders[side]->deleteLater();
    m_loaders[side] = nullptr;
    // The comparison waits until both sides have data. For a single file, sideData(1) is
    // m_data[0], so one load is enough.
    if (!sideData(0) || !sideData(1)) {
        return;
    }
    for (int s = 0; s < 2; ++s) {
        fillPicker(m_pickers[s], sideData(s), m_sides[s].snapshot);
    }
    m_chart->setFiles(sideData(0), sideData(1), m_sides[0].file.fileName(), m_sides[1].file.fileName());
    // An xtree file has no time to chart.
    m_tabs->setTabVisible(m_tabs->indexOf(m_chart), !sideData(0)->isXtree() && !sideData(1)->isXtree());
    compare();
    // The widget counts as loaded only after the first compare(), so followEvent() and
    // snapshotChosen() do nothing until then.
    m_loaded = true;
    m_stack->setCurrentIndex(ContentPage);
    Q_EMIT loadingFinished();
}

// Each item carries its snapshot number. A chosen value of -1 selects the peak, and any other
// value selects the snapshot with that number. If neither is found, the combo box keeps the first
// item it selected when filled.
void ComparisonWidget::fillPicker(QComboBox *picker, const FileData *data, qint64 chosen)
{
    picker->clear();
    const QList<SnapshotItem *> snapshots = data->snapshots();
    for (const SnapshotItem *snapshot : snapshots) {
        // The peak is offered even without a tree of its own: it is compared by the tree standing for it.
        if (!snapshot->heapTree() && snapshot != data->peak()) {
            continue;
        }
        if (data->isXtree()) {
            // An xtree file's trees are its events, with no peak among them.
            picker->addItem(i18nc("@item:inlistbox %1 xtree event, %2 its total",
                                  "%1: %2",
                                  snapshotName(data, snapshot),
                                  formatSnapshotValue(data, snapshot, snapshot->cost())),
                            qint64(snapshot->number()));
            if ((chosen < 0 && snapshot == data->peak()) || qint64(snapshot->number()) == chosen) {
                picker->setCurrentIndex(picker->count() - 1);
            }
            continue;
        }
        const QString text = snapshot == data->peak()
            ? i18nc("@item:inlistbox %1 snapshot number, %2 cost", "Snapshot #%1 (peak): %2", QString::number(snapshot->number()), formatCost(snapshot->cost()))
            : i18nc("@item:inlistbox %1 snapshot number, %2 cost", "Snapshot #%1: %2", QString::number(snapshot->number()), formatCost(snapshot->cost()));
        picker->addItem(text, qint64(snapshot->number()));
        if ((chosen < 0 && snapshot == data->peak()) || qint64(snapshot->number()) == chosen) {
            picker->setCurrentIndex(picker->count() - 1);
        }
    }
}

void ComparisonWidget::clearComparison()
{
    // The models and the flame graph hold raw pointers into the comparison, so they are detached
    // before it is destroyed.
    m_treeModel->setComparison(nullptr);
    m_sitesModel->setComparison(nullptr);
    m_flameGraph->setSnapshot(nullptr, false);
    m_currentRows.clear();
    m_largestChange = 0;
    m_comparison.reset();
}

void ComparisonWidget::compare()
{
    const SnapshotItem *snapshots[2] = {nullptr, nullptr};
    for (int side = 0; side < 2; ++side) {
        const FileData *data = sideData(side);
        const QVariant chosen = m_pickers[side]->currentData();
        // A picker with no current item falls back to the file's peak.
        snapshots[side] = chosen.isValid() ? Comparison::snapshotByNumber(data, quint32(chosen.toLongLong())) : data->peak();
        // Choosing the peak stores -1 rather than its number, so the title and any refill keep
        // following the peak.
        m_sides[side].snapshot = snapshots[side] && snapshots[side] != data->peak() ? qint64(snapshots[side]->number()) : -1;
    }
    clearComparison();
    const QString refusal = Comparison::refusal(sideData(0), snapshots[0], sideData(1), snapshots[1]);
    m_refusal->setText(refusal);
    m_refusal->setVisible(!refusal.isEmpty());
    m_tabs->setEnabled(refusal.isEmpty());
    // When the sides are refused, the tabs are disabled and the summary is cleared, but the title
    // still follows the chosen snapshots.
    if (!refusal.isEmpty()) {
        m_summary->clear();
        Q_EMIT titleChanged(title());
        return;
    }
    m_comparison = std::make_unique<Comparison>(sideData(0), snapshots[0], sideData(1), snapshots[1]);
    m_treeModel->setComparison(m_comparison.get());
    m_sitesModel->setComparison(m_comparison.get());
    const HeapTreeDiff &diff = m_comparison->tree();
    m_currentRows = diff.currentNodeRows();
    for (qsizetype i = 0; i < diff.size(); ++i) {
        const qint64 change = diff.row(i).change();
        // The absolute value is taken in unsigned arithmetic, so even the most negative change
        // does not overflow. Example: a change of -5 gives 5.
        m_largestChange = std::max(m_largestChange, change < 0 ? quint64(0) - quint64(change) : quint64(change));
    }
    m_flameGraph->setFileData(sideData(1));
    // The flame graph draws the current side's tree, coloured by the diff rows found in
    // m_currentRows.
    m_flameGraph->setSnapshot(snapshots[1], false);
    m_summary->setText(m_comparison->summary());
    Q_EMIT titleChanged(title());
}

void ComparisonWidget::followEvent(int side)
{
    // Two xtree files compare the same event: the other side follows the one chosen.
    const FileData *chosenData = sideData(side);
    const FileData *otherData = sideData(1 - side);
    // This runs only after loading, when both sides are xtree files.
    if (!m_loaded || !chosenData->isXtree() || !otherData->isXtree()) {
        return;
    }
    const SnapshotItem *chosen = Comparison::snapshotByNumber(chosenData, quint32(m_pickers[side]->currentData().toLongLong()));
    const std::optional<XtreeEvent> event = eventOfSnapshot(chosenData, chosen);
    const QList<XtreeEvent> otherEvents = otherData->xtreeEvents();
    // The events and the snapshots are read at the same index. The loop stops at the shorter list.
    // If no event of that name exists, the other picker is left alone and compare() shows the
    // refusal.
    for (qsizetype i = 0; event && i < otherEvents.size() && i < otherData->snapshots().size(); ++i) {
        if (otherEvents.at(i).name == event->name) {
            const int index = m_pickers[1 - side]->findData(qint64(otherData->snapshots().at(i)->number()));
            if (index >= 0) {
                m_pickers[1 - side]->setCurrentIndex(index);
            }
            return;
        }
    }
}

void ComparisonWidget::snapshotChosen()
{
    if (m_loaded) {
        compare();
    }
}

// Before loading ends, only the numbers are stored; sideLoaded() then fills the pickers with them.
void ComparisonWidget::setSnapshots(qint64 baseline, qint64 current)
{
    m_sides[0].snapshot = baseline;
    m_sides[1].snapshot = current;
    if (!m_loaded) {
        return;
    }
    for (int side = 0; side < 2; ++side) {
        fillPicker(m_pickers[side], sideData(side), m_sides[side].snapshot);
    }
    compare();
}

void ComparisonWidget::reload(const QStringList &customAllocators)
{
    // Running parses stop first. Then the comparison and the chart forget the old data before it
    // is released.
    for (ProfileLoader *&loader : m_loaders) {
        delete loader;
        loader = nullptr;
    }
    clearComparison();
    m_chart->setFiles(nullptr, nullptr, QString(), QString());
    m_data[0].reset();
    m_data[1].reset();
    startLoading(customAllocators);
}

void ComparisonWidget::showError(const QString &title, const QString &message)
{
    // The title and the message go into the text as they are, shown as rich text: the title in
    // bold above the left-aligned message.
    m_errorMessage->setText(QStringLiteral("<b>%1</b><p style=\"text-align:left\">%2</p>").arg(title, message));
    m_stack->setCurrentIndex(ErrorPage);
}
