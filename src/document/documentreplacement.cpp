/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// DocumentWidget's replacement of its data: a reload, a recording's live
// dumps and its final file, parsed and built beside the shown tabs.

#include "documenttabfactory.h"
#include "documenttabinterface.h"
#include "documentwidget.h"
#include "filedata.h"
#include "parseworker.h"
#include "snapshotitem.h"
#include "threadhandoff.h"
#include "treeleafitem.h"

#include <KXMLGUIFactory>

#include <QPixmap>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>

namespace {

/// The snapshot of @p data at the time of @p old, or the nearest one; among
/// those at one time (an xtree file's events) the one whose root reads the same.
const Massif::SnapshotItem *matchingSnapshot(const Massif::FileData *data, const Massif::SnapshotItem *old)
{
    const Massif::SnapshotItem *nearest = nullptr;
    const auto rootLabel = [](const Massif::SnapshotItem *snapshot) {
        return snapshot->heapTree() ? snapshot->heapTree()->label() : QByteArray();
    };
    const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
    for (const Massif::SnapshotItem *snapshot : snapshots) {
        const double distance = qAbs(snapshot->time() - old->time());
        if (!nearest || distance < qAbs(nearest->time() - old->time()) ||
            (distance == qAbs(nearest->time() - old->time()) && rootLabel(snapshot) == rootLabel(old) && rootLabel(nearest) != rootLabel(old))) {
            nearest = snapshot;
        }
    }
    return nearest;
}

/// The node of @p tree at the place of @p old in its own tree: the same labels from the root down.
const Massif::TreeLeafItem *matchingNode(const Massif::TreeLeafItem *tree, const Massif::TreeLeafItem *old)
{
    QList<QByteArray> path;
    for (const Massif::TreeLeafItem *node = old; node && node->parent(); node = node->parent()) {
        path.prepend(node->label());
    }
    const Massif::TreeLeafItem *node = tree;
    for (const QByteArray &label : std::as_const(path)) {
        const QList<Massif::TreeLeafItem *> children = node->children();
        const auto found = std::find_if(children.cbegin(), children.cend(), [&label](const Massif::TreeLeafItem *child) {
            return child->label() == label;
        });
        if (found == children.cend()) {
            return nullptr;
        }
        node = *found;
    }
    return node;
}

/// What every view opens on: the peak, or the snapshot standing for it when the peak has no heap tree.
Massif::ModelItem openingItem(const Massif::FileData *data)
{
    return {nullptr, data->peakTree() ? data->peakTree() : data->peak()};
}

/// @p item of other data found in @p data: its snapshot by time, its node by place.
Massif::ModelItem matchingItem(const Massif::FileData *data, const Massif::ModelItem &item)
{
    const Massif::SnapshotItem *snapshot = item.second ? matchingSnapshot(data, item.second) : nullptr;
    if (!snapshot) {
        return openingItem(data);
    }
    const Massif::TreeLeafItem *node = item.first && snapshot->heapTree() ? matchingNode(snapshot->heapTree(), item.first) : nullptr;
    return {node, snapshot};
}

} // namespace

void DocumentWidget::replaceData(const QUrl &file, Replacement replacement)
{
    if (!m_parseWorker) {
        return;
    }
    if (m_replacing) {
        // Only the latest matters; a final file is not given up for a live one.
        if (m_nextFile.isEmpty() || m_nextReplacement == Replacement::Live) {
            m_nextFile = file;
            m_nextReplacement = replacement;
        }
        return;
    }
    m_replacing = true;
    m_replacement = replacement;
    // A live dump's parse would take the cores from the run it shows.
    m_parseWorker->setBackground(replacement == Replacement::Live);
    m_parseWorker->parse(file, m_customAllocators);
}

void DocumentWidget::endReplacement()
{
    m_replacing = false;
    if (!m_nextFile.isEmpty()) {
        const QUrl next = m_nextFile;
        m_nextFile.clear();
        replaceData(next, m_nextReplacement);
    }
}

void DocumentWidget::takeFile(const QUrl &file)
{
    m_file = file;
    if (!m_title.isEmpty()) {
        m_title.clear();
        Q_EMIT titleChanged(title());
    }
}

void DocumentWidget::buildReplacement(const QUrl &file, Massif::FileData *data)
{
    m_incoming = data;
    // The new tabs are built hidden beside the shown ones, a step per turn of
    // the event loop, and swapped in without a flicker.
    m_buildSteps.clear();
    for (const auto &factory : std::as_const(m_tabFactories)) {
        m_buildSteps << [this, factory] {
            if (DocumentTabInterface *tab = factory->create(m_incoming, title(), this, this)) {
                tab->hide();
                // Told here rather than when swapped in: some tabs build anew for it.
                if (m_programRunning) {
                    tab->setProgramRunning(true);
                }
                m_incomingTabs.append({tab, factory});
            }
        };
    }
    m_buildSteps << [this] {
        layOutIncomingShownTab();
    };
    m_buildSteps << [this, file] {
        swapInReplacement(file);
    };
    m_buildTimer->start();
}

void DocumentWidget::swapInReplacement(const QUrl &file)
{
    const QList<DocumentTabInterface *> old = documentTabs();
    const bool sameTabs = old.size() == m_incomingTabs.size() &&
        std::equal(old.cbegin(), old.cend(), m_incomingTabs.cbegin(), [](const DocumentTabInterface *tab, const auto &incoming) {
                              return tab->metaObject() == incoming.first->metaObject();
                          });
    if (!sameTabs) {
        swapInAllTabs(file);
        return;
    }

    // Only the current tab is swapped in this turn, so that the window stops
    // no longer than one tab's swap and paint; each hidden one follows in a
    // turn of its own, and shows the data before until then.
    for (int i = 0; i < old.size(); ++i) {
        disconnect(old.at(i), nullptr, this, nullptr);
        m_pendingSwaps.append({old.at(i), m_incomingTabs.at(i).first, m_incomingTabs.at(i).second});
    }
    m_incomingTabs.clear();
    m_retiredData = m_data;
    takeIncomingData(file);

    m_tabs->setUpdatesEnabled(false);
    if (factory() && m_currentTab) {
        factory()->removeClient(m_currentTab);
    }
    m_currentTab = nullptr;
    swapTab(old.value(m_tabs->currentIndex()));
    slotTabChanged(m_tabs->currentIndex());
    m_tabs->setUpdatesEnabled(true);
    Q_EMIT dataReplaced();

    for (DocumentTabInterface *tab : old) {
        m_buildSteps << [this, tab] {
            swapTab(tab);
        };
    }
    m_buildSteps << [this] {
        retireData();
        endReplacement();
    };
    m_buildTimer->start();
}

void DocumentWidget::layOutIncomingShownTab()
{
    // Laid out and drawn once off screen at the size of the tab it replaces,
    // the new tab takes less of the turn in which it is swapped in and shown.
    QWidget *shown = m_tabs->currentWidget();
    DocumentTabInterface *incoming = m_incomingTabs.value(m_tabs->currentIndex()).first;
    if (!shown || !incoming || incoming->metaObject() != shown->metaObject()) {
        return;
    }
    incoming->setGeometry(shown->geometry());
    QPixmap offScreen(incoming->size() * incoming->devicePixelRatioF());
    offScreen.setDevicePixelRatio(incoming->devicePixelRatioF());
    incoming->render(&offScreen);
}

void DocumentWidget::takeIncomingData(const QUrl &file)
{
    // The opening snapshot, which nobody chose, moves to the new peak.
    const Massif::FileData *before = m_data;
    m_selectedItem = before && m_selectedItem == openingItem(before) ? openingItem(m_incoming) : matchingItem(m_incoming, m_selectedItem);
    m_data = m_incoming;
    m_incoming = nullptr;
    if (m_replacement == Replacement::Final) {
        takeFile(file);
        watchFile();
    }
}

void DocumentWidget::swapTab(DocumentTabInterface *stale)
{
    const auto pending = std::find_if(m_pendingSwaps.cbegin(), m_pendingSwaps.cend(), [stale](const PendingSwap &swap) {
        return swap.stale == stale;
    });
    if (pending == m_pendingSwaps.cend()) {
        return;
    }
    const PendingSwap swap = *pending;
    m_pendingSwaps.erase(pending);

    const int index = m_tabs->indexOf(stale);
    QWidget *shown = m_tabs->currentWidget();
    {
        // Moving tabs about is no change of the user's.
        const QSignalBlocker blocker(m_tabs);
        // In before the stale one goes: removing the current tab first would show another.
        installTab(swap.fresh, *swap.factory, index);
        m_tabs->setCurrentWidget(shown == stale ? swap.fresh : shown);
        m_tabs->removeTab(index + 1);
    }
    // What the user made the tab before show, such as the chart's zoom.
    swap.fresh->restoreViewState(stale->viewState());
    if (m_shownRange) {
        swap.fresh->setTimeRangeShown(m_shownRange->first, m_shownRange->second);
    }
    swap.fresh->selectModelItem(m_selectedItem);
    delete stale;
}

void DocumentWidget::retireData()
{
    // Freeing the nodes of a large file would hold the window, so the parse
    // thread frees them. (It lives there already: the data is made on that thread.)
    if (m_retiredData) {
        Massif::releaseToOtherThread(m_retiredData);
        m_retiredData->deleteLater();
        m_retiredData = nullptr;
    }
}

void DocumentWidget::swapInAllTabs(const QUrl &file)
{
    const int current = m_tabs->currentIndex();
    const QList<DocumentTabInterface *> old = documentTabs();

    m_tabs->setUpdatesEnabled(false);
    // The tabs passing through while they are moved about are no change of the user's.
    m_tabs->blockSignals(true);
    if (factory() && m_currentTab) {
        factory()->removeClient(m_currentTab);
    }
    m_currentTab = nullptr;
    while (m_tabs->count()) {
        m_tabs->removeTab(0);
    }
    for (const auto &incoming : std::as_const(m_incomingTabs)) {
        installTab(incoming.first, *incoming.second);
        const auto before = std::find_if(old.cbegin(), old.cend(), [tab = incoming.first](const DocumentTabInterface *oldTab) {
            return oldTab->metaObject() == tab->metaObject();
        });
        if (before != old.cend()) {
            incoming.first->restoreViewState((*before)->viewState());
        }
    }
    m_incomingTabs.clear();
    m_retiredData = m_data;
    takeIncomingData(file);
    m_tabs->setCurrentIndex(qMin(current, m_tabs->count() - 1));
    m_tabs->blockSignals(false);
    if (m_tabs->currentIndex() != current) {
        Q_EMIT m_tabs->currentChanged(m_tabs->currentIndex());
    } else {
        slotTabChanged(current);
    }
    selectModelItem(m_selectedItem);
    m_tabs->setUpdatesEnabled(true);

    Q_EMIT dataReplaced();
    // The tabs go before the data they show.
    qDeleteAll(old);
    retireData();
    endReplacement();
}
