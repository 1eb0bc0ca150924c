/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "datatreedock.h"
#include "datatreemodel.h"
#include "filedata.h"
#include "filtereddatatreemodel.h"
#include "formatting.h"

#include <KLineEdit>
#include <KLocalizedString>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

using namespace Massif;

DataTreeDock::DataTreeDock(QWidget *parent) : QDockWidget(parent), m_model(new DataTreeModel(this)), m_proxy(new FilteredDataTreeModel(m_model))
{
    // The saved window state finds the dock by its name.
    setObjectName(QStringLiteral("dataTreeDock"));
    setWindowTitle(i18nc("@title:window", "Massif Data"));

    auto *contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("dockWidgetContents"));
    m_layout = new QVBoxLayout(contents);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_filter = new KLineEdit(contents);
    m_filter->setObjectName(QStringLiteral("filterDataTree"));
    m_filter->setPlaceholderText(i18nc("@info:placeholder", "filter"));
    m_filter->setClearButtonEnabled(true);
    m_layout->addWidget(m_filter);
    m_view = new QTreeView(contents);
    m_view->setObjectName(QStringLiteral("dataTreeView"));
    m_layout->addWidget(m_view);
    // An xtree file in callgrind's form keeps each function's cost, not the
    // stacks the tree is made of; the note says how to get them.
    m_noStacks = new QLabel(i18nc("@info",
                                  "This xtree file in callgrind's form has no whole stacks. "
                                  "Valgrind writes them with --xtree-memory-file=NAME.ms."),
                            contents);
    m_noStacks->setObjectName(QStringLiteral("noWholeStacksNote"));
    m_noStacks->setWordWrap(true);
    m_noStacks->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_noStacks->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_noStacks->hide();
    m_layout->addWidget(m_noStacks, 1);
    setWidget(contents);

    m_view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_view, &QWidget::customContextMenuRequested, this, &DataTreeDock::treeContextMenuRequested);

    // Ctrl+C while the tree has the focus, whatever else the window binds it to.
    m_copyAction = new QAction(QIcon::fromTheme(QStringLiteral("edit-copy")), i18nc("@action", "Copy"), m_view);
    m_copyAction->setShortcuts(QKeySequence::Copy);
    m_copyAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(m_copyAction, &QAction::triggered, this, &DataTreeDock::copyRows);
    m_view->addAction(m_copyAction);

    // Connected before the view's selection model exists, so that these run
    // first: a row that a filter change takes away moves the current index,
    // which is no choice of the user's and must not reach the views.
    connect(m_proxy, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] {
        m_removingRows = true;
    });
    connect(m_proxy, &QAbstractItemModel::rowsRemoved, this, [this] {
        m_removingRows = false;
        m_restoreTimer.start();
    });
    connect(m_proxy, &QAbstractItemModel::rowsInserted, &m_restoreTimer, qOverload<>(&QTimer::start));
    connect(m_proxy, &QAbstractItemModel::layoutChanged, &m_restoreTimer, qOverload<>(&QTimer::start));
    m_restoreTimer.setSingleShot(true);
    m_restoreTimer.setInterval(0);
    connect(&m_restoreTimer, &QTimer::timeout, this, &DataTreeDock::restoreTreeSelection);

    m_view->setModel(m_proxy);
    connect(m_filter, &QLineEdit::textChanged, m_proxy, &FilteredDataTreeModel::setFilter);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this, &DataTreeDock::treeSelectionChanged);
}

void DataTreeDock::clear()
{
    // The nodes of the previous selection may go with their file.
    m_selected = ModelItem(nullptr, nullptr);
    m_model->setFileData(nullptr);
    m_proxy->setFilter(QString());
    showTreeOrNote(nullptr);
}

void DataTreeDock::setFileData(const FileData *data, const ModelItem &selected)
{
    showTreeOrNote(data);
    m_model->setFileData(data);
    // The tree forgot its rows; it shows again what the views show.
    showItem(selected);
}

void DataTreeDock::replaceFileData(const FileData *data, const ModelItem &selected)
{
    QSet<QString> expanded;
    collectExpanded(QModelIndex(), QString(), expanded);
    showTreeOrNote(data);
    m_model->setFileData(data);
    expandAgain(QModelIndex(), QString(), expanded);
    showItem(selected);
}

void DataTreeDock::showTreeOrNote(const FileData *data)
{
    const bool noStacks = data && data->callgrindXtree();
    m_filter->setVisible(!noStacks);
    m_view->setVisible(!noStacks);
    m_noStacks->setVisible(noStacks);
}

QString DataTreeDock::rowKey(const QModelIndex &index, const QString &parentKey) const
{
    const ModelItem item = index.data(DataTreeModel::ItemPairRole).value<ModelItem>();
    if (item.first) {
        return parentKey + QLatin1Char('\n') + QString::fromUtf8(item.first->label());
    }
    return item.second ? QString::number(item.second->time(), 'g', 17) : QString();
}

void DataTreeDock::collectExpanded(const QModelIndex &parent, const QString &parentKey, QSet<QString> &keys) const
{
    for (int row = 0; row < m_proxy->rowCount(parent); ++row) {
        const QModelIndex index = m_proxy->index(row, 0, parent);
        if (m_view->isExpanded(index)) {
            const QString key = rowKey(index, parentKey);
            keys.insert(key);
            collectExpanded(index, key, keys);
        }
    }
}

void DataTreeDock::expandAgain(const QModelIndex &parent, const QString &parentKey, const QSet<QString> &keys)
{
    for (int row = 0; row < m_proxy->rowCount(parent); ++row) {
        const QModelIndex index = m_proxy->index(row, 0, parent);
        const QString key = rowKey(index, parentKey);
        if (keys.contains(key)) {
            m_view->expand(index);
            expandAgain(index, key, keys);
        }
    }
}

ModelItem DataTreeDock::currentItem() const
{
    return m_view->currentIndex().data(DataTreeModel::ItemPairRole).value<ModelItem>();
}

void DataTreeDock::treeSelectionChanged(const QModelIndex &now, const QModelIndex &before)
{
    if (m_syncing || m_removingRows || now == before) {
        return;
    }
    m_syncing = true;
    const QVariant value = now.data(DataTreeModel::ItemPairRole);
    const ModelItem item = value.canConvert<ModelItem>() ? value.value<ModelItem>() : ModelItem(nullptr, nullptr);
    m_selected = item;
    Q_EMIT itemSelected(item);
    m_syncing = false;
}

void DataTreeDock::selectItem(const ModelItem &item)
{
    if (m_syncing) {
        return;
    }
    m_syncing = true;
    showItem(item);
    // Back to every view, the one that chose it included.
    Q_EMIT itemSelected(item);
    m_syncing = false;
}

void DataTreeDock::showItem(const ModelItem &item)
{
    const bool syncing = m_syncing;
    m_syncing = true;
    m_selected = item;
    const QModelIndex viewIndex = m_proxy->mapFromSource(m_model->modelItemIndex(item));
    QItemSelectionModel *selection = m_view->selectionModel();
    selection->clearSelection();
    selection->setCurrentIndex(viewIndex, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!viewIndex.isValid()) {
        // Set by the view itself: given the focus, it would otherwise make
        // its first row current, and the views would show snapshot #0.
        m_view->setCurrentIndex(QModelIndex());
    }
    m_view->scrollTo(selection->currentIndex(), QAbstractItemView::EnsureVisible);
    m_syncing = syncing;
}

void DataTreeDock::restoreTreeSelection()
{
    if (!m_selected.first && !m_selected.second) {
        return;
    }
    const QModelIndex viewIndex = m_proxy->mapFromSource(m_model->modelItemIndex(m_selected));
    if (!viewIndex.isValid()) {
        // Hidden by the filter, or gone with its file; it comes back when the
        // filter lets it through.
        return;
    }
    QItemSelectionModel *selection = m_view->selectionModel();
    if (selection->currentIndex() != viewIndex || !selection->isSelected(viewIndex)) {
        m_syncing = true;
        selection->clearSelection();
        selection->setCurrentIndex(viewIndex, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_syncing = false;
    }
    // Also expands the rows above it, which the filter may have collapsed.
    m_view->scrollTo(viewIndex, QAbstractItemView::EnsureVisible);
}

void DataTreeDock::copyRows()
{
    QModelIndexList rows = m_view->selectionModel()->selectedRows();
    if (rows.isEmpty() && m_view->currentIndex().isValid()) {
        rows << m_view->currentIndex();
    }
    if (rows.isEmpty()) {
        return;
    }
    // Top to bottom as shown, not in the order they were selected in.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return m_view->visualRect(a).top() < m_view->visualRect(b).top();
    });
    QStringList lines;
    for (const QModelIndex &row : std::as_const(rows)) {
        lines << row.data().toString();
    }
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

static const TreeLeafItem *nodeOf(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<const TreeLeafItem *>()) {
        return value.value<const TreeLeafItem *>();
    }
    if (value.metaType() == QMetaType::fromType<TreeLeafItem *>()) {
        return value.value<TreeLeafItem *>();
    }
    return value.value<const TreeLeafItem *>();
}

void DataTreeDock::treeContextMenuRequested(const QPoint &pos)
{
    const QModelIndex index = m_view->indexAt(pos);
    if (!index.isValid()) {
        return;
    }
    QMenu menu;
    // The row under the mouse, which need not be the selected one; its text
    // holds the cost and the label.
    QAction *copy = menu.addAction(m_copyAction->icon(), m_copyAction->text());
    copy->setShortcuts(m_copyAction->shortcuts());
    const QString text = index.data().toString();
    connect(copy, &QAction::triggered, this, [text] {
        QApplication::clipboard()->setText(text);
    });
    if (const TreeLeafItem *node = nodeOf(index.data(DataTreeModel::NodeRole))) {
        menu.addSeparator();
        Q_EMIT contextMenuRequested(ModelItem(node, nullptr), &menu);
    } else {
        // A snapshot row: its comparisons.
        Q_EMIT contextMenuRequested(index.data(DataTreeModel::ItemPairRole).value<ModelItem>(), &menu);
    }
    menu.exec(m_view->viewport()->mapToGlobal(pos));
}

void DataTreeDock::updateMinimumWidth(QDockWidget *tabbedWith)
{
    // Wide enough for the row of a large peak snapshot to read whole, measured
    // as the tree's delegate lays the row out, with the style's margins.
    QStandardItemModel sample;
    sample.appendRow(new QStandardItem(i18nc("%1: cost, %2: snapshot number", "%1: Snapshot #%2 (peak)", formatCost(quint64(999.9 * 1024 * 1024)), 999)));
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.font = m_view->font();
    const int rowWidth = m_view->itemDelegate()->sizeHint(option, sample.index(0, 0)).width();
    const QMargins layoutMargins = m_layout->contentsMargins();
    const int treeWidth = rowWidth + m_view->indentation() + 2 * m_view->frameWidth() +
        m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view) + layoutMargins.left() + layoutMargins.right();

    // The two docks share one place, with their titles on tabs below it,
    // drawn as the window draws its tabs.
    const QWidget *window = parentWidget() ? parentWidget() : this;
    const auto *mainWindow = qobject_cast<const QMainWindow *>(window);
    QTabBar titles;
    titles.setFont(window->font());
    titles.setDocumentMode(mainWindow && mainWindow->documentMode());
    titles.setUsesScrollButtons(false);
    titles.addTab(windowTitle());
    titles.addTab(tabbedWith->windowTitle());

    const int width = std::max(treeWidth, titles.sizeHint().width());
    widget()->setMinimumWidth(width);
    tabbedWith->widget()->setMinimumWidth(width);
}

void DataTreeDock::settingsChanged()
{
    m_view->viewport()->update();
}
