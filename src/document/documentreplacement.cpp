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
    // the event loop, and swapped in at once: nothing flickers.
    m_buildSteps.clear();
    for (const auto &factory : std::as_const(m_tabFactories)) {
        m_buildSteps << [this, factory] {
            if (DocumentTabInterface *tab = factory->create(m_incoming, title(), this, this)) {
                tab->hide();
                m_incomingTabs.append({tab, factory});
            }
        };
    }
    m_buildSteps << [this, file] {
        swapInReplacement(file);
    };
    m_buildTimer->start();
}

void DocumentWidget::swapInReplacement(const QUrl &file)
{
    const int current = m_tabs->currentIndex();
    const QList<DocumentTabInterface *> old = documentTabs();
    Massif::FileData *oldData = m_data;

    m_tabs->setUpdatesEnabled(false);
    disconnect(m_tabs, &QTabWidget::currentChanged, this, &DocumentWidget::slotTabChanged);
    if (factory() && m_currentTab) {
        factory()->removeClient(m_currentTab);
    }
    m_currentTab = nullptr;
    while (m_tabs->count()) {
        m_tabs->removeTab(0);
    }
    for (const auto &incoming : std::as_const(m_incomingTabs)) {
        installTab(incoming.first, *incoming.second);
        // What the user made the tab before show, such as the chart's zoom.
        const auto before = std::find_if(old.cbegin(), old.cend(), [tab = incoming.first](const DocumentTabInterface *oldTab) {
            return oldTab->metaObject() == tab->metaObject();
        });
        if (before != old.cend()) {
            incoming.first->restoreViewState((*before)->viewState());
        }
    }
    m_incomingTabs.clear();
    m_data = m_incoming;
    m_incoming = nullptr;
    if (m_replacement == Replacement::Final) {
        takeFile(file);
        watchFile();
    }
    m_tabs->setCurrentIndex(qMin(current, m_tabs->count() - 1));
    connect(m_tabs, &QTabWidget::currentChanged, this, &DocumentWidget::slotTabChanged);
    slotTabChanged(m_tabs->currentIndex());
    // The opening snapshot, which nobody chose, moves to the new peak.
    selectModelItem(oldData && m_selectedItem == openingItem(oldData) ? openingItem(m_data) : matchingItem(m_data, m_selectedItem));
    m_tabs->setUpdatesEnabled(true);

    Q_EMIT dataReplaced();
    // The tabs go before the data they show. Freeing the nodes of a large
    // file would hold the window, so the parse thread frees them.
    qDeleteAll(old);
    // (It lives there already: the data is made on that thread.)
    if (oldData) {
        Massif::releaseToOtherThread(oldData);
        oldData->deleteLater();
    }
    endReplacement();
}
