/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef CALLGRAPHTAB_H
#define CALLGRAPHTAB_H

#include "documenttabinterface.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>

#include <KParts/ReadOnlyPart>

#include <memory>

class QAction;
class QPrinter;

namespace KGraphViewer {
class KGraphViewerInterface;
}

namespace Massif {
class DotGraphGenerator;
}

/**
 * The document tab that shows the call graph of the selected snapshot or
 * heap tree node in the graph viewer part; for an xtree file in callgrind's
 * form, which has no trees, the graph of its functions and calls.
 *
 * Generators read the document's heap trees on their own threads. Before the
 * document's FileData is destroyed, the tab must be destroyed or
 * stopGenerators() called: both cancel every generator of the tab, including
 * those released by earlier requests, and wait until they have ended.
 */
class CallGraphTab : public DocumentTabInterface
{
    Q_OBJECT
public:
    CallGraphTab(Massif::FileData *data, KParts::ReadOnlyPart *part, KXMLGUIClient *guiParent, QWidget *parent = nullptr);
    ~CallGraphTab() override;

    void setVisible(bool visible) override;
    void settingsChanged() override;
    /// The event chosen for an xtree file in callgrind's form, by its name.
    QVariant viewState() const override;
    void restoreViewState(const QVariant &state) override;

    /**
     * Cancels every generator of this tab and waits for them; none reads the
     * data afterwards, and no new one is started.
     */
    void stopGenerators();

    /// Draws the whole graph shown on one page of @p printer.
    void print(QPrinter *printer) const;

public Q_SLOTS:
    void selectModelItem(const Massif::ModelItem &item) override;
    void showDotGraph();

protected:
    void showEvent(QShowEvent *event) override;

private Q_SLOTS:
    void slotGraphLoaded();
    void slotNodeClicked(const QString &nodeId);
    void slotNodeContextMenu(const QString &nodeId, const QPoint &globalPos);
    void zoomIn();
    void zoomOut();
    void focusExpensiveGraphNode();
    void showPrintPreview();

private:
    void setupActions();
    /// For an xtree file in callgrind's form: which of its events the graph shows.
    void setupCallgrindEventAction();
    void showCallgrindEvent(int event);
    void requestGraph(const Massif::ModelItem &item);
    void releaseGenerator();
    void showCallgrindGraph();

    // Owned by the document widget, which may destroy it before the tab.
    QPointer<KParts::ReadOnlyPart> part;
    KGraphViewer::KGraphViewerInterface *graphViewer;
    Massif::DotGraphGenerator *generator = nullptr;
    Massif::ModelItem shownItem;
    Massif::ModelItem pendingItem;
    QAction *zoomInAction = nullptr;
    QAction *zoomOutAction = nullptr;
    QAction *focusExpensiveAction = nullptr;
    QAction *printAction = nullptr;
    // Numbers the generators, so that a finished() still queued from a
    // replaced generator does not show the current one's unfinished file.
    quint64 generatorSerial = 0;
    bool stopped = false;
    // Cancelled generators that delete themselves once their run ends.
    QList<QPointer<Massif::DotGraphGenerator>> releasedGenerators;
    // What a finished generator wrote, copied when its file is handed to the
    // part: the graph on its way, then the graph shown. A newer generator may
    // be writing meanwhile, and the part shows the older graph until the
    // newer one is laid out.
    struct Graph
    {
        QUrl url;
        QString mostExpensiveNodeId;
        QHash<QString, Massif::ModelItem> items;
    };
    Graph openedGraph;
    Graph shownGraph;
    // The graph of an xtree file in callgrind's form, written once it is first shown.
    std::unique_ptr<QTemporaryFile> callgrindFile;
    QString callgrindExpensiveNodeId;
    /// The event whose costs that graph shows.
    int callgrindEvent = -1;
    // While the tab's own selection goes round the program and back.
    bool selectingFromGraph = false;
};

#endif
