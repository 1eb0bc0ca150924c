/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "callgraphtab.h"
#include "callgraphdebug.h"

#include "callgrinddotgenerator.h"
#include "callgrindxtree.h"
#include "dotgraphgenerator.h"
#include "eventunit.h"
#include "filedata.h"
#include "kgraphviewerinterface.h"

#include <KActionCollection>
#include <KLocalizedString>
#include <KSelectAction>
#include <KStandardAction>

#include <QAction>
#include <QDebug>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using Massif::DotGraphGenerator;

// graphViewer is the part viewed through the viewer interface, null when the part lacks it. The
// shown and pending items start empty, so the first request always differs from what is shown.
CallGraphTab::CallGraphTab(Massif::FileData *data, KParts::ReadOnlyPart *part, KXMLGUIClient *guiParent, QWidget *parent)
    : DocumentTabInterface(data, guiParent, parent)
    , part(part)
    , graphViewer(qobject_cast<KGraphViewer::KGraphViewerInterface *>(part))
    , shownItem(nullptr, nullptr)
    , pendingItem(nullptr, nullptr)
{
    setXMLFile(QStringLiteral("callgraphtabui.rc"), true);
    setupActions();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (part) {
        layout->addWidget(part->widget());
        // String-based connects: the part's signals are reached only through its meta-object, by
        // name.
        connect(part, SIGNAL(graphLoaded()), this, SLOT(slotGraphLoaded()));
        connect(part, SIGNAL(nodeClicked(QString)), this, SLOT(slotNodeClicked(QString)));
        connect(part, SIGNAL(nodeContextMenuRequested(QString, QPoint)), this, SLOT(slotNodeContextMenu(QString, QPoint)));
    }

    // The peak's own tree, or the one standing for it; data made by hand may name a peak only.
    const Massif::SnapshotItem *peak = !data ? nullptr : data->peakTree() ? data->peakTree() : data->peak();
    // Until the tab is visible, this only records the item as pending.
    requestGraph(Massif::ModelItem(nullptr, peak));
}

// The order matters: releasing first moves a running generator to the released list, so
// stopGenerators then cancels it and waits for it along with the others before they are deleted.
CallGraphTab::~CallGraphTab()
{
    releaseGenerator();
    stopGenerators();
    // Finished now: deleting them here also removes their files when no
    // event loop runs any more to carry out their deleteLater().
    qDeleteAll(releasedGenerators);
    releasedGenerators.clear();
    if (part && graphViewer) {
        part->closeUrl();
    }
    shownItem = Massif::ModelItem(nullptr, nullptr);
}

void CallGraphTab::setupActions()
{
    zoomInAction = KStandardAction::zoomIn(this, &CallGraphTab::zoomIn, this);
    actionCollection()->addAction(QStringLiteral("zoomIn"), zoomInAction);
    zoomOutAction = KStandardAction::zoomOut(this, &CallGraphTab::zoomOut, this);
    actionCollection()->addAction(QStringLiteral("zoomOut"), zoomOutAction);
    focusExpensiveAction = new QAction(QIcon::fromTheme(QStringLiteral("flag-red")), i18nc("@action", "Focus Most Expensive Node"), this);
    actionCollection()->addAction(QStringLiteral("focusExpensive"), focusExpensiveAction);
    connect(focusExpensiveAction, &QAction::triggered, this, &CallGraphTab::focusExpensiveGraphNode);
    // In no menu of its own: the main window's Print stands for it. There
    // is something to print once a graph is shown.
    printAction = KStandardAction::print(this, &CallGraphTab::showPrintPreview, actionCollection());
    // Enabled in slotGraphLoaded once a graph has loaded.
    printAction->setEnabled(false);
    setupCallgrindEventAction();
}

void CallGraphTab::setupCallgrindEventAction()
{
    const Massif::CallgrindXtree *xtree = data ? data->callgrindXtree() : nullptr;
    // Set even without callgrind data; the selector below exists only when there are two or more
    // events.
    callgrindEvent = Massif::CallgrindDotGenerator::defaultEvent(xtree);
    if (!xtree || xtree->events.size() < 2) {
        return;
    }
    auto *eventAction = new KSelectAction(QIcon::fromTheme(QStringLiteral("view-statistics")), i18nc("@action", "Event"), this);
    eventAction->setToolTip(i18nc("@info:tooltip", "The event whose costs the graph shows"));
    eventAction->setToolBarMode(KSelectAction::ComboBoxMode);
    for (const Massif::XtreeEvent &event : xtree->events) {
        eventAction->addAction(event.displayName());
    }
    eventAction->setCurrentItem(callgrindEvent);
    actionCollection()->addAction(QStringLiteral("callgraph_event"), eventAction);
    // The action's index is the event's index in the xtree's list.
    connect(eventAction, &KSelectAction::indexTriggered, this, &CallGraphTab::showCallgrindEvent);
}

void CallGraphTab::showCallgrindEvent(int event)
{
    if (event == callgrindEvent) {
        return;
    }
    callgrindEvent = event;
    // The file holds one event's graph, so it is dropped and written again for the new event.
    callgrindFile.reset();
    showCallgrindGraph();
}

QVariant CallGraphTab::viewState() const
{
    const Massif::CallgrindXtree *xtree = data ? data->callgrindXtree() : nullptr;
    // Stored as the event's name rather than its index; there is no state without callgrind data
    // or with no event chosen.
    return xtree && callgrindEvent >= 0 ? QVariant(xtree->events.at(callgrindEvent).name) : QVariant();
}

void CallGraphTab::restoreViewState(const QVariant &state)
{
    const Massif::CallgrindXtree *xtree = data ? data->callgrindXtree() : nullptr;
    auto *eventAction = qobject_cast<KSelectAction *>(actionCollection()->action(QStringLiteral("callgraph_event")));
    // A name the file does not have maps to -1 and leaves the current event alone.
    const int event = xtree && state.typeId() == QMetaType::QString ? xtree->eventIndex(state.toString()) : -1;
    if (eventAction && event >= 0) {
        eventAction->setCurrentItem(event);
        showCallgrindEvent(event);
    }
}

void CallGraphTab::setVisible(bool visible)
{
    DocumentTabInterface::setVisible(visible);
    if (visible) {
        // requestGraph does nothing while the tab is hidden apart from keeping the item, so the
        // pending one is made once it shows.
        requestGraph(pendingItem);
    }
}

// The tab also becomes visible without setVisible() when a hidden ancestor is shown.
void CallGraphTab::showEvent(QShowEvent *event)
{
    DocumentTabInterface::showEvent(event);
    requestGraph(pendingItem);
}

void CallGraphTab::settingsChanged()
{
}

void CallGraphTab::selectModelItem(const Massif::ModelItem &item)
{
    // The echo of a click in the graph: the graph stays as it is.
    if (selectingFromGraph) {
        return;
    }
    requestGraph(item);
}

// Keeps the item as pending in every case, then starts a generator only when the item differs from
// the shown one and the tab is visible and not stopped. A finished generator for the same item is
// shown instead of being made again.
void CallGraphTab::requestGraph(const Massif::ModelItem &item)
{
    // Callgrind's form has one graph of functions and no tree nodes to follow.
    // Once stopped, the data may be gone already.
    if (!stopped && data && data->callgrindXtree()) {
        showCallgrindGraph();
        return;
    }
    pendingItem = item;
    if (item == shownItem && generator && !stopped) {
        // Being made, or made while the tab was hidden and not shown yet.
        if (!generator->isRunning()) {
            showDotGraph();
        }
        return;
    }
    // Already loaded into the part; nothing to redo.
    if (item == shownItem && part && part->url().isValid()) {
        return;
    }
    if (!isVisible() || stopped) {
        return;
    }
    shownItem = item;
    qCDebug(QUILLMAP_CALLGRAPH) << "new dot graph requested" << item;
    releaseGenerator();
    // An empty item clears the generator without starting another.
    if (!item.first && !item.second) {
        return;
    }

    const QString timeUnit = data ? data->timeUnit() : QString();
    if (item.second) {
        generator = new DotGraphGenerator(item.second, timeUnit, this);
    } else {
        generator = new DotGraphGenerator(item.first, timeUnit, this);
    }
    // The cost event comes from the snapshot when there is one, else from the node.
    generator->setEvent(item.second ? Massif::eventOfSnapshot(data, item.second) : Massif::eventOfNode(data, item.first));
    // Each generator captures its own serial, so only the newest one's finished() shows a graph:
    // if A gets 1 and B then gets 2, A's queued signal carries 1 and is ignored.
    const quint64 serial = ++generatorSerial;
    connect(generator, &QThread::finished, this, [this, serial]() {
        if (serial == generatorSerial) {
            showDotGraph();
        }
    });
    generator->start();
}

void CallGraphTab::showCallgrindGraph()
{
    if (!part || !isVisible() || stopped) {
        return;
    }
    // Written once per event and reused by later calls.
    if (!callgrindFile) {
        const Massif::CallgrindXtree *xtree = data->callgrindXtree();
        Massif::CallgrindDotGenerator dotGenerator(xtree, callgrindEvent);
        callgrindFile = std::make_unique<QTemporaryFile>();
        if (!callgrindFile->open() || callgrindFile->write(dotGenerator.generate()) < 0 || !callgrindFile->flush()) {
            qCWarning(QUILLMAP_CALLGRAPH) << "could not write the call graph to" << callgrindFile->fileName();
            return;
        }
        callgrindExpensiveNodeId = dotGenerator.mostExpensiveNodeId();
    }
    const QUrl url = QUrl::fromLocalFile(callgrindFile->fileName());
    // The same file is not reopened, which would reload the view.
    if (url != part->url()) {
        openedGraph = Graph {url, callgrindExpensiveNodeId, {}};
        part->openUrl(url);
    }
}

// A finished generator is deleted at once. A running one is cancelled and detached from the tab,
// so the tab's deletion no longer takes it down mid-run, and it deletes itself when it finishes.
void CallGraphTab::releaseGenerator()
{
    if (!generator) {
        return;
    }
    qCDebug(QUILLMAP_CALLGRAPH) << "existing generator is running:" << generator->isRunning();
    if (generator->isRunning()) {
        disconnect(generator, nullptr, this, nullptr);
        connect(generator, &QThread::finished, generator, &QObject::deleteLater);
        generator->cancel();
        generator->setParent(nullptr);
        // It may have ended before the connection was made.
        if (!generator->isRunning()) {
            generator->wait();
            generator->deleteLater();
        }
        // Entries are QPointers, so generators already deleted have become null and are dropped
        // here.
        releasedGenerators.removeAll(nullptr);
        releasedGenerators.append(generator);
    } else {
        delete generator;
    }
    generator = nullptr;
}

void CallGraphTab::stopGenerators()
{
    // From now on requestGraph and showCallgrindGraph do nothing.
    stopped = true;
    // A finished() still queued for it must not show its cut-short file.
    ++generatorSerial;
    if (generator) {
        generator->cancel();
        generator->wait();
    }
    // Waits for every released generator still alive, so none is left running once the tab has
    // gone.
    for (const QPointer<DotGraphGenerator> &released : std::as_const(releasedGenerators)) {
        if (released) {
            released->wait();
        }
    }
    releasedGenerators.removeAll(nullptr);
}

void CallGraphTab::showDotGraph()
{
    if (!generator || !part || !isVisible()) {
        return;
    }
    qCDebug(QUILLMAP_CALLGRAPH) << "show dot graph in output file" << generator->outputFileName();
    const QUrl url = QUrl::fromLocalFile(generator->outputFileName());
    if (url.isValid() && url != part->url()) {
        // Only called once the generator has finished: its results are complete.
        openedGraph = Graph {url, generator->mostExpensiveNodeId(), generator->nodeItems()};
        part->openUrl(url);
    }
}

// The part reports the newest file it was given, which is the one opened last.
void CallGraphTab::slotGraphLoaded()
{
    // A load report for an older file than the last one opened is ignored.
    if (!graphViewer || !part || openedGraph.url.isEmpty() || part->url() != openedGraph.url) {
        return;
    }
    shownGraph = openedGraph;
    printAction->setEnabled(true);
    graphViewer->setPannerPosition(KGraphViewer::KGraphViewerInterface::BottomRight);
    graphViewer->setPannerEnabled(true);
    // Fitted to the view where the text stays readable, else on the node
    // that holds the most at full size.
    graphViewer->showReadable(shownGraph.mostExpensiveNodeId);
}

void CallGraphTab::slotNodeClicked(const QString &nodeId)
{
    // Node ids that are not in the shown graph's items give an empty item, and nothing is
    // selected.
    const Massif::ModelItem item = shownGraph.items.value(nodeId, Massif::ModelItem(nullptr, nullptr));
    if (!item.first && !item.second) {
        return;
    }
    // While set, selectModelItem ignores the selection coming back from the other views.
    selectingFromGraph = true;
    Q_EMIT modelItemSelected(item);
    selectingFromGraph = false;
}

void CallGraphTab::slotNodeContextMenu(const QString &nodeId, const QPoint &globalPos)
{
    const Massif::ModelItem item = shownGraph.items.value(nodeId, Massif::ModelItem(nullptr, nullptr));
    // Items without a node, such as snapshot-only ones, get no menu.
    if (!item.first) {
        return;
    }
    QMenu menu;
    Q_EMIT contextMenuRequested(item, &menu);
    if (!menu.actions().isEmpty()) {
        menu.exec(globalPos);
    }
}

void CallGraphTab::showPrintPreview()
{
    QPrinter printer(QPrinter::ScreenResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setWindowTitle(i18nc("@title:window", "Call Graph Print Preview"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, &CallGraphTab::print);
    preview.exec();
}

void CallGraphTab::print(QPrinter *printer) const
{
    const auto *view = part ? qobject_cast<const QGraphicsView *>(part->widget()) : nullptr;
    if (!view || !view->scene()) {
        return;
    }
    QPainter painter(printer);
    if (!painter.isActive()) {
        return;
    }
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The whole graph, whatever part of it the view shows, shrunk to the page.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    const QRectF graph = view->sceneRect();
    // Never enlarged: a 2000 by 1000 graph on an 800 by 1000 page gives min(1, 0.4, 1) = 0.4.
    const double scale = std::min({1.0, page.width() / graph.width(), page.height() / graph.height()});
    const QRectF target(QPointF(0, 0), graph.size() * scale);
    view->scene()->render(&painter, target, graph, Qt::KeepAspectRatio);
}

void CallGraphTab::zoomIn()
{
    if (graphViewer && part) {
        graphViewer->zoomIn();
    }
}

void CallGraphTab::zoomOut()
{
    if (graphViewer && part) {
        graphViewer->zoomOut();
    }
}

void CallGraphTab::focusExpensiveGraphNode()
{
    // Needs a shown graph with a known most expensive node.
    if (graphViewer && part && !shownGraph.mostExpensiveNodeId.isEmpty()) {
        graphViewer->centerOnNode(shownGraph.mostExpensiveNodeId);
    }
}
