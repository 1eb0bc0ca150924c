/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "graphviewerpart.h"
#include "graphviewerdebug.h"
#include "threadhandoff.h"

#include "graphview.h"

#include <KLocalizedString>
#include <KPluginFactory>

#include <QCoreApplication>
#include <QDebug>
#include <QProcess>

// Makes GraphViewerPart the product of the plugin's factory, with the metadata from the JSON file.
K_PLUGIN_FACTORY_WITH_JSON(GraphViewerPartFactory, "kgraphviewerpart.json", registerPlugin<GraphViewer::GraphViewerPart>();)

namespace GraphViewer {

// The ticket holder is shared with the worker through count() and read(), so it can outlive the
// part and still reject results meant for it.
GraphViewerPart::GraphViewerPart(QWidget *parentWidget, QObject *parent, const KPluginMetaData &metaData, const QVariantList &args)
    : KParts::ReadOnlyPart(parent, metaData), view(new GraphView(parentWidget)), latestTicket(std::make_shared<std::atomic<quint64>>(0))
{
    Q_UNUSED(args)
    setWidget(view);
    connect(view, &GraphView::nodeClicked, this, &GraphViewerPart::nodeClicked);
    connect(view, &GraphView::nodeContextMenuRequested, this, &GraphViewerPart::nodeContextMenuRequested);
    // The worker is one shared instance whose signals reach every part, so each handler compares
    // the ticket against latestTicket.
    connect(GraphLayoutWorker::instance(), &GraphLayoutWorker::counted, this, &GraphViewerPart::nodesCounted);
    connect(GraphLayoutWorker::instance(), &GraphLayoutWorker::laidOut, this, &GraphViewerPart::layoutFinished);
    // A part whose deletion is still pending when the program ends would
    // leave its dot process running behind it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &GraphViewerPart::stopLayout);
}

GraphViewerPart::~GraphViewerPart()
{
    // A reading still queued for this part is skipped.
    latestTicket->store(0);
    stopLayout();
}

bool GraphViewerPart::openFile()
{
    // The new ticket is stored before anything else, so results still in flight for the previous
    // file no longer match.
    const quint64 ticket = GraphLayoutWorker::nextTicket();
    latestTicket->store(ticket);
    stopLayout();
    pendingFile = localFilePath();
    // Failures are reported through the status line and the log, not through the return value.
    startLayout(ticket);
    return true;
}

void GraphViewerPart::startLayout(quint64 ticket)
{
    const QString program = dotExecutable();
    if (program.isEmpty()) {
        // layoutFailed clears the status line, so the message is set after it and stays shown.
        layoutFailed(QStringLiteral("Graphviz's dot program was not found"));
        if (view) {
            view->setStatus(i18nc("@info", "The graph cannot be shown: Graphviz's dot program is not installed."));
        }
        return;
    }
    // Counting runs alongside dot; nodesCounted shows the count only while the dot process still
    // runs.
    GraphLayoutWorker::instance()->count(ticket, pendingFile, latestTicket);
    process = new QProcess(this);
    // The ticket is captured so that a signal from a replaced process is ignored.
    connect(process, &QProcess::finished, this, [this, ticket]() {
        dotFinished(ticket);
    });
    connect(process, &QProcess::errorOccurred, this, [this, ticket](QProcess::ProcessError error) {
        // May come from within start(): the process object goes later.
        if (error == QProcess::FailedToStart && process && ticket == latestTicket->load()) {
            const QString message = process->errorString();
            process->disconnect(this);
            process->deleteLater();
            process = nullptr;
            layoutFailed(message);
        }
    });
    // Read-only mode gives dot no standard input, so the file reaches it only through the
    // arguments.
    process->start(program, dotArguments(pendingFile), QIODevice::ReadOnly);
}

// Kills the dot process at once; nothing waits for Graphviz to finish.
void GraphViewerPart::stopLayout()
{
    if (view) {
        view->setStatus(QString());
    }
    if (!process) {
        return;
    }
    QProcess *const stopped = process;
    // The member is cleared and signals are disconnected before the kill, so the finished signal
    // the kill causes never reaches dotFinished.
    process = nullptr;
    stopped->disconnect(this);
    if (stopped->state() != QProcess::NotRunning) {
        stopped->kill();
        // The wait of at most a second lets the killed process end before its object is deleted.
        stopped->waitForFinished(1000);
    }
    delete stopped;
}

void GraphViewerPart::dotFinished(quint64 ticket)
{
    // A stale ticket or an already stopped process means this result is no longer wanted.
    if (!process || ticket != latestTicket->load()) {
        return;
    }
    const bool crashed = process->exitStatus() != QProcess::NormalExit;
    const int exitCode = process->exitCode();
    const QByteArray output = process->readAllStandardOutput();
    const QString errors = QString::fromUtf8(process->readAllStandardError());
    // deleteLater, since this runs inside the process's own finished signal; its output is read
    // first.
    process->deleteLater();
    process = nullptr;
    if (crashed || exitCode != 0) {
        // The message prefers dot's error output, then a crash, then the exit code, such as "dot
        // ended with exit code 1".
        layoutFailed(!errors.trimmed().isEmpty() ? errors
                         : crashed               ? QStringLiteral("dot crashed")
                                                 : QStringLiteral("dot ended with exit code %1").arg(exitCode));
        return;
    }
    // The output is parsed on the worker thread and comes back through laidOut to layoutFinished.
    GraphLayoutWorker::instance()->read(ticket, output, latestTicket);
}

void GraphViewerPart::nodesCounted(quint64 ticket, int nodes)
{
    // Once dot has finished the process is null, so a count arriving late does not overwrite a
    // later status.
    if (ticket != latestTicket->load() || !process || !view || nodes < 0) {
        return;
    }
    view->setStatus(i18ncp("@info:status", "Laying out %1 node…", "Laying out %1 nodes…", nodes));
}

void GraphViewerPart::layoutFailed(const QString &error)
{
    if (view) {
        view->setStatus(QString());
    }
    qCWarning(QUILLMAP_GRAPHVIEWER) << "graph viewer: could not show" << pendingFile << ":" << error.trimmed();
}

bool GraphViewerPart::openUrl(const QUrl &url)
{
    // Any closeUrl() called while the base openUrl() runs keeps the current graph and layout;
    // openFile() replaces them through its new ticket.
    opening = true;
    const bool opened = KParts::ReadOnlyPart::openUrl(url);
    opening = false;
    return opened;
}

bool GraphViewerPart::closeUrl()
{
    if (!opening) {
        // Ticket 0 is stored so that results still queued for the closed file no longer match.
        latestTicket->store(0);
        stopLayout();
        if (view) {
            view->clearGraph();
        }
    }
    return KParts::ReadOnlyPart::closeUrl();
}

void GraphViewerPart::layoutFinished(quint64 ticket, const std::shared_ptr<const GraphLayout> &layout, const QString &error)
{
    // This runs first on every path, including results that are then dropped.
    Massif::acquireFromOtherThread(layout.get());
    if (ticket != latestTicket->load()) {
        return;
    }
    // A null layout means the reading failed, and error says why.
    if (!layout) {
        layoutFailed(error);
        return;
    }
    if (!view) {
        return;
    }
    // The "Laying out" status is removed before the graph is shown.
    view->setStatus(QString());
    view->setGraph(*layout);
    Q_EMIT graphLoaded();
}

void GraphViewerPart::zoomIn()
{
    if (view) {
        view->zoomIn();
    }
}

void GraphViewerPart::zoomOut()
{
    if (view) {
        view->zoomOut();
    }
}

void GraphViewerPart::setZoomFactor(double factor)
{
    if (view) {
        view->setZoomFactor(factor);
    }
}

void GraphViewerPart::setPannerPosition(PannerPosition position)
{
    if (view) {
        view->setPannerPosition(position);
    }
}

void GraphViewerPart::setPannerEnabled(bool enabled)
{
    if (view) {
        view->setPannerEnabled(enabled);
    }
}

void GraphViewerPart::centerOnNode(const QString &nodeId)
{
    if (view) {
        view->centerOnNode(nodeId);
    }
}

void GraphViewerPart::showReadable(const QString &nodeId)
{
    if (view) {
        view->showReadable(nodeId);
    }
}

} // namespace GraphViewer

#include "graphviewerpart.moc"
