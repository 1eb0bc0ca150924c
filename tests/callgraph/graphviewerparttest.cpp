/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "colorcontrast.h"
#include "dotgraphgenerator.h"
#include "filedata.h"
#include "fixtures.h"
#include "graphviewerplugin.h"
#include "kgraphviewerinterface.h"
#include "snapshotitem.h"

#include <KLocalizedString>
#include <KParts/ReadOnlyPart>
#include <KPluginFactory>
#include <KPluginMetaData>

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cerrno>
#include <csignal>
#include <memory>

using KGraphViewer::KGraphViewerInterface;

namespace {

// Shared between recordWarnings and malformedFiles, which clears it before opening a bad file and
// then polls it until the part has written something.
QStringList warnings;

// Installed only for the duration of one open in malformedFiles. It keeps warnings alone and drops
// every other message type instead of passing it on, so debug output is lost while it is
// installed.
void recordWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg) {
        warnings << message;
    }
}

// The node ids of a dot file, read with a pattern of our own.
QSet<QString> dotNodeIds(const QString &fileName)
{
    QFile file(fileName);
    file.open(QIODevice::ReadOnly);
    // Multiline mode lets ^ anchor at each line, so only node statements match. For example, "42"
    // [shape=box,... captures 42, while an edge line such as "1" -> "0"; fails, because " ->"
    // follows the closing quote.
    static const QRegularExpression nodeLine(QStringLiteral("^\"([^\"]+)\" \\[shape="), QRegularExpression::MultilineOption);
    QSet<QString> ids;
    // The whole file is read in one go. A file that could not be opened reads as empty and yields
    // an empty set.
    auto it = nodeLine.globalMatch(QString::fromUtf8(file.readAll()));
    while (it.hasNext()) {
        ids.insert(it.next().captured(1));
    }
    return ids;
}

// Picks out scene items whose data key 1 is "node" and keys them by data key 0, which holds their
// dot id. Two items with the same id keep only the one inserted last, so the size counts distinct
// ids.
QHash<QString, QGraphicsItem *> sceneNodes(QGraphicsView *view)
{
    QHash<QString, QGraphicsItem *> nodes;
    const QList<QGraphicsItem *> items = view->scene()->items();
    for (QGraphicsItem *item : items) {
        if (item->data(1).toString() == QLatin1String("node")) {
            nodes.insert(item->data(0).toString(), item);
        }
    }
    return nodes;
}

} // namespace

// The slots run in declaration order and share one part, created in loadsByName. Later slots rely
// on earlier ones: zoom and centerOnNode use the peak graph loaded by showsEveryNode, and
// pannerFollowsPalette needs the panner that panner() leaves enabled. That is why each slot starts
// with QVERIFY(part).
class GraphViewerPartTest : public QObject
{
    Q_OBJECT

private:
    // Parsed fixture. The two generators below write their dot files from its snapshots.
    std::unique_ptr<Massif::FileData> data;
    std::unique_ptr<Massif::DotGraphGenerator> peakGraph;
    std::unique_ptr<Massif::DotGraphGenerator> smallGraph;
    // Holds every file the tests write. It is deleted together with the test object.
    QTemporaryDir dir;
    std::unique_ptr<QWidget> window;
    // Created with window as both parent widget and parent object, so window owns it. The three
    // raw pointers are valid only until window is reset.
    KParts::ReadOnlyPart *part = nullptr;
    KGraphViewerInterface *viewer = nullptr;
    QGraphicsView *view = nullptr;

    // Overwrites any earlier file of the same name in the temporary directory and returns its full
    // path.
    QString writeFile(const QString &name, const QByteArray &contents)
    {
        QFile file(dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return file.fileName();
    }

    // A graph that Graphviz takes many seconds over.
    QString largeGraph(int nodes)
    {
        // A fixed seed gives the same graph on every run.
        QRandomGenerator random(7);
        QByteArray dot("digraph large {\n");
        // Ids 1 to nodes-1 are declared, and each gets two edges to a random earlier id in [0, i).
        // Id 0 is never declared but appears through edges, so largeGraph(2500) yields 2500 nodes.
        // Every edge points backwards, so the graph has no cycles.
        for (int i = 1; i < nodes; ++i) {
            dot += '"' + QByteArray::number(i) + "\" [shape=box,label=\"function number " + QByteArray::number(i) + "\"];\n";
            for (int edge = 0; edge < 2; ++edge) {
                dot += '"' + QByteArray::number(i) + "\" -> \"" + QByteArray::number(random.bounded(i)) + "\";\n";
            }
        }
        return writeFile(QStringLiteral("large.dot"), dot + "}\n");
    }

    // The spy is attached before openUrl so an emission during the call is not missed. The load
    // counts only if exactly one graphLoaded() arrives within 30 seconds.
    bool load(const QString &fileName)
    {
        QSignalSpy loaded(part, SIGNAL(graphLoaded()));
        part->openUrl(QUrl::fromLocalFile(fileName));
        return loaded.wait(30000) && loaded.count() == 1;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps standard paths away from the user's real configuration while testing.
        QStandardPaths::setTestModeEnabled(true);
        const QString warmUp = i18n("x");
        Q_UNUSED(warmUp)
        Massif::addGraphViewerPluginPaths();

        data = loadFixture(QStringLiteral("many.massif"));
        QVERIFY(data && data->peak());
        // Both generators are started before either is waited on, so the two dot files are
        // produced side by side. The snapshot at index 1 requires the fixture to have at least two
        // snapshots.
        peakGraph = std::make_unique<Massif::DotGraphGenerator>(data->peak(), data->timeUnit());
        peakGraph->start();
        const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
        smallGraph = std::make_unique<Massif::DotGraphGenerator>(snapshots.at(1), data->timeUnit());
        smallGraph->start();
        QVERIFY(peakGraph->wait() && smallGraph->wait());
    }

    void loadsByName()
    {
        // Resolved by relative id through the plugin paths added in initTestCase.
        const KPluginMetaData metaData(QStringLiteral("kf6/parts/kgraphviewerpart"));
        QVERIFY(metaData.isValid());
        // The program's own build, not one installed elsewhere.
        QVERIFY2(metaData.fileName().contains(QLatin1String("/plugins/kf6/parts/kgraphviewerpart")), qPrintable(metaData.fileName()));
        const auto factory = KPluginFactory::loadFactory(metaData);
        QVERIFY2(factory.plugin, qPrintable(factory.errorText));
        window = std::make_unique<QWidget>();
        // Window is given as both parent widget and parent, so resetting window in cleanupTestCase
        // also deletes the part.
        part = factory.plugin->create<KParts::ReadOnlyPart>(window.get(), window.get());
        QVERIFY(part);
        viewer = qobject_cast<KGraphViewerInterface *>(part);
        QVERIFY(viewer);
        // The part's widget is the graphics view itself, which the later checks inspect directly.
        view = qobject_cast<QGraphicsView *>(part->widget());
        QVERIFY(view);
        view->resize(500, 400);
        window->resize(500, 400);
        window->show();
        // Waits for the window to appear on screen so that the geometry and the grabs in later
        // slots reflect real on-screen sizes.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void showsEveryNode()
    {
        QVERIFY(part);
        QVERIFY(load(peakGraph->outputFileName()));
        const QSet<QString> expected = dotNodeIds(peakGraph->outputFileName());
        QVERIFY(expected.size() > 5);
        const QHash<QString, QGraphicsItem *> nodes = sceneNodes(view);
        // The scene must hold one node per node statement in the dot file, with the same ids.
        QCOMPARE(nodes.size(), expected.size());
        QCOMPARE(QSet<QString>(nodes.keyBegin(), nodes.keyEnd()), expected);
        // The snapshot box is on top: rankdir BT puts the root above its callees.
        const QGraphicsItem *snapshotBox = nodes.value(QString::number(reinterpret_cast<qintptr>(data->peak())));
        QVERIFY(snapshotBox);
        for (const QGraphicsItem *node : nodes) {
            // Scene y grows downwards, so an equal or larger centre y means level with the box or
            // below it.
            QVERIFY(node->sceneBoundingRect().center().y() >= snapshotBox->sceneBoundingRect().center().y());
        }
    }

    void zoom()
    {
        QVERIFY(part);
        // m11 is the horizontal scale of the view's transform.
        viewer->setZoomFactor(0.75);
        QCOMPARE(view->transform().m11(), 0.75);
        viewer->zoomIn();
        QVERIFY(view->transform().m11() > 0.75);
        viewer->zoomOut();
        // Zooming in and then out returns to 0.75, apart from rounding in the multiply and divide.
        QVERIFY(qAbs(view->transform().m11() - 0.75) < 1e-9);
        viewer->zoomOut();
        QVERIFY(view->transform().m11() < 0.75);

        // A notch of the mouse wheel zooms in, the other way out.
        const double before = view->transform().m11();
        const QPointF position = view->viewport()->rect().center();
        // An angle delta of 120 is one standard wheel notch. No pixel delta is given, so only the
        // angle delta drives the zoom.
        QWheelEvent up(position, view->viewport()->mapToGlobal(position), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &up);
        QVERIFY(view->transform().m11() > before);
        QWheelEvent down(position, view->viewport()->mapToGlobal(position), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &down);
        QVERIFY(qAbs(view->transform().m11() - before) < 1e-9);
    }

    void centerOnNode()
    {
        QVERIFY(part);
        // At zoom 3 the scene is larger than the viewport. A node near the middle then has room to
        // scroll on every side, whereas a node near an edge would be held off centre by the scroll
        // bar limits.
        viewer->setZoomFactor(3);
        const QHash<QString, QGraphicsItem *> nodes = sceneNodes(view);
        // The node nearest the middle of the scene can always be centred.
        const QPointF middle = view->sceneRect().center();
        QString nearest;
        for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
            // The first node is taken while nearest is empty. After that only a strictly shorter
            // distance replaces it, so on a tie the earlier node is kept.
            if (nearest.isEmpty() ||
                QLineF(it.value()->sceneBoundingRect().center(), middle).length() <
                    QLineF(nodes.value(nearest)->sceneBoundingRect().center(), middle).length()) {
                nearest = it.key();
            }
        }
        // Scrolling to the top left first makes centerOnNode actually move the view.
        view->horizontalScrollBar()->setValue(0);
        view->verticalScrollBar()->setValue(0);
        viewer->centerOnNode(nearest);
        const QPoint shown = view->mapFromScene(nodes.value(nearest)->sceneBoundingRect().center());
        const QPoint centre = view->viewport()->rect().center();
        // A Manhattan distance of 3 pixels allows for rounding between scene and view coordinates.
        QVERIFY2((shown - centre).manhattanLength() <= 3, qPrintable(QStringLiteral("%1,%2").arg(shown.x()).arg(shown.y())));

        const int before = view->verticalScrollBar()->value();
        // An unknown id must leave the scroll position where it was.
        viewer->centerOnNode(QStringLiteral("no such node"));
        QCOMPARE(view->verticalScrollBar()->value(), before);
    }

    void panner()
    {
        QVERIFY(part);
        QWidget *panner = view->findChild<QWidget *>(QStringLiteral("graphPanner"));
        QVERIFY(panner);
        const QRect area = view->viewport()->geometry();
        viewer->setPannerEnabled(true);
        viewer->setPannerPosition(KGraphViewerInterface::BottomRight);
        QVERIFY(panner->isVisible());
        // The corners are judged against the viewport's centre, not against exact offsets.
        QVERIFY(panner->geometry().right() > area.center().x() && panner->geometry().bottom() > area.center().y());
        viewer->setPannerPosition(KGraphViewerInterface::TopLeft);
        QVERIFY(panner->geometry().left() < area.center().x() && panner->geometry().top() < area.center().y());
        // A click in the overview's middle shows the middle of the graph.
        QTest::mouseClick(panner, Qt::LeftButton, {}, panner->rect().center());
        const QPointF shown = view->mapToScene(view->viewport()->rect().center());
        // The centre of the view must land within a tenth of the scene's width from the scene's
        // centre.
        QVERIFY(QLineF(shown, view->sceneRect().center()).length() < view->sceneRect().width() / 10);
        viewer->setPannerEnabled(false);
        QVERIFY(!panner->isVisible());
        viewer->setPannerEnabled(true);
        // Leaves the panner enabled at the bottom right, which pannerFollowsPalette expects.
        viewer->setPannerPosition(KGraphViewerInterface::BottomRight);
    }

    void pannerFollowsPalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The overview draws the edges as the view does: they read on a dark colour scheme too.
    void pannerFollowsPalette()
    {
        QFETCH(bool, dark);
        QVERIFY(part);
        QWidget *panner = view->findChild<QWidget *>(QStringLiteral("graphPanner"));
        QVERIFY(panner && panner->isVisible());
        const QPalette before = QApplication::palette();
        QList<QGraphicsItem *> nodes;
        // Runs on any return, including a failed QVERIFY or QCOMPARE, so the nodes are shown again
        // and the palette is put back for the slots that follow.
        const auto restore = qScopeGuard([&] {
            for (QGraphicsItem *node : std::as_const(nodes)) {
                node->setVisible(true);
            }
            QApplication::setPalette(before);
        });
        QPalette palette = before;
        if (dark) {
            palette.setColor(QPalette::Base, QColor(20, 22, 24));
            palette.setColor(QPalette::Text, QColor(252, 252, 252));
        }
        // The frame of the part shown vanishes on the background, so that the
        // edges alone stand out in the picture.
        palette.setColor(QPalette::Highlight, palette.color(QPalette::Base));
        const QList<QGraphicsItem *> items = view->scene()->items();
        for (QGraphicsItem *item : items) {
            if (item->data(1).toString() == QLatin1String("node")) {
                // With the nodes hidden, only edges can differ from the background in the grab.
                item->setVisible(false);
                nodes << item;
            }
        }
        // As a colour scheme is applied, reaching the widgets in no set order.
        QApplication::setPalette(palette);
        // Delivers the palette change events before the panner is grabbed.
        QCoreApplication::processEvents();
        const QImage image = panner->grab().toImage();
        QHash<QRgb, int> counts;
        // The grab is sized in device pixels. Trimming 4 pixels on every side leaves out the
        // frame.
        const QRect inside = QRect(QPoint(0, 0), panner->size() * panner->devicePixelRatioF()).adjusted(4, 4, -4, -4);
        for (int y = inside.top(); y <= inside.bottom(); ++y) {
            for (int x = inside.left(); x <= inside.right(); ++x) {
                // Forcing full alpha counts pixels that differ only in transparency as one colour.
                ++counts[image.pixel(x, y) | 0xff000000];
            }
        }
        // The colour covering the most pixels is taken to be the background.
        QRgb background = counts.cbegin().key();
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > counts.value(background)) {
                background = it.key();
            }
        }
        QCOMPARE(QColor::fromRgb(background), palette.color(QPalette::Base));
        // Starts at 1.0 and keeps the largest contrast ratio against the background found among
        // all colours in the picture. At least one colour must reach 3.0.
        double edges = 1.0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            edges = std::max(edges, Massif::contrastRatio(QColor::fromRgb(it.key()), QColor::fromRgb(background)));
        }
        QVERIFY2(edges >= 3.0, qPrintable(QStringLiteral("edges at %1:1").arg(edges, 0, 'f', 2)));
    }

    void malformedFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::newRow("garbage") << QByteArray("this is not a graph \x01\xff {{{");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray("digraph callgraph {\nrankdir = BT;\n\"1\" -> ");
        QTest::newRow("unterminated string") << QByteArray("digraph callgraph {\n\"1\" [label=\"abc];\n}\n");
        // A marker, not file contents: this row opens a path in the temporary directory that is
        // never written.
        QTest::newRow("missing") << QByteArray("<missing>");
    }

    // The view keeps what it showed, a warning is written, and no graphLoaded().
    void malformedFiles()
    {
        QFETCH(QByteArray, contents);
        QVERIFY(part);
        // Loading the small graph first gives a known scene that the bad file must not replace.
        QVERIFY(load(smallGraph->outputFileName()));
        const QSet<QString> before = dotNodeIds(smallGraph->outputFileName());
        const QString fileName = contents == "<missing>" ? dir.filePath(QStringLiteral("missing.dot")) : writeFile(QStringLiteral("bad.dot"), contents);

        warnings.clear();
        // The handler is installed before openUrl so that warnings written during the call are
        // caught, and the previous handler is put back afterwards.
        const QtMessageHandler previous = qInstallMessageHandler(recordWarnings);
        QSignalSpy loaded(part, SIGNAL(graphLoaded()));
        part->openUrl(QUrl::fromLocalFile(fileName));
        // Polls for up to 10 seconds, since the warning may come only once the attempt to read the
        // file has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!warnings.isEmpty(), 10000);
        qInstallMessageHandler(previous);
        QCOMPARE(loaded.count(), 0);
        const QHash<QString, QGraphicsItem *> nodes = sceneNodes(view);
        QCOMPARE(QSet<QString>(nodes.keyBegin(), nodes.keyEnd()), before);

        // Graphviz reads the next file normally.
        QVERIFY(load(peakGraph->outputFileName()));
        // The peak graph's scene must hold exactly as many nodes as its dot file declares.
        QCOMPARE(sceneNodes(view).size(), dotNodeIds(peakGraph->outputFileName()).size());
    }

    // Only the newest of several quick requests is shown.
    void newerFileSupersedes()
    {
        QVERIFY(part);
        QVERIFY(load(smallGraph->outputFileName()));
        // Attached after the first load, so it counts only the two requests below.
        QSignalSpy loaded(part, SIGNAL(graphLoaded()));
        part->openUrl(QUrl::fromLocalFile(peakGraph->outputFileName()));
        // Sent right after the peak graph's request, so the peak layout is still under way when it
        // is superseded.
        part->openUrl(QUrl::fromLocalFile(smallGraph->outputFileName()));
        QVERIFY(loaded.wait(30000));
        // The older layout was stopped: no dot process is left to finish and
        // send it.
        QTRY_VERIFY(part->findChildren<QProcess *>().isEmpty());
        // Flushes anything already queued before counting the emissions.
        QCoreApplication::processEvents();
        QCOMPARE(loaded.count(), 1);
        const QHash<QString, QGraphicsItem *> nodes = sceneNodes(view);
        QCOMPARE(QSet<QString>(nodes.keyBegin(), nodes.keyEnd()), dotNodeIds(smallGraph->outputFileName()));
    }

    void stopsLayout_data()
    {
        QTest::addColumn<QString>("stop");
        QTest::newRow("newer file") << QStringLiteral("newer");
        QTest::newRow("closed") << QStringLiteral("close");
        QTest::newRow("destroyed") << QStringLiteral("destroy");
    }

    // A layout runs in a dot process that a newer file, closing or
    // destroying the part kills at once; meanwhile the view says what it does.
    void stopsLayout()
    {
        QFETCH(QString, stop);
        // Each row makes a part of its own, since the "destroy" row deletes it.
        const auto factory = KPluginFactory::loadFactory(KPluginMetaData(QStringLiteral("kf6/parts/kgraphviewerpart")));
        QVERIFY(factory.plugin);
        QWidget window;
        // The QPointer becomes null when the part is deleted, which is how the checks at the end
        // tell the "destroy" row apart.
        QPointer<KParts::ReadOnlyPart> own = factory.plugin->create<KParts::ReadOnlyPart>(&window, &window);
        auto *ownView = qobject_cast<QGraphicsView *>(own->widget());
        window.resize(500, 400);
        ownView->resize(500, 400);
        window.show();

        // 2500 nodes, counting id 0 that appears only through edges, as worked out in largeGraph.
        own->openUrl(QUrl::fromLocalFile(largeGraph(2500)));
        auto *status = ownView->findChild<QLabel *>(QStringLiteral("graphStatus"));
        QVERIFY(status);
        QTRY_VERIFY_WITH_TIMEOUT(status->isVisible(), 10000);
        // Whatever digit grouping the locale uses.
        QVERIFY2(QRegularExpression(QStringLiteral("^Laying out 2\\D?500 nodes…$")).match(status->text()).hasMatch(), qPrintable(status->text()));
        auto *process = own->findChild<QProcess *>();
        QVERIFY(process);
        QCOMPARE(process->state(), QProcess::Running);
        // The pid is read while dot is still running, so the process can still be checked after
        // the part lets go of it.
        const qint64 pid = process->processId();
        QVERIFY(pid > 0);

        QSignalSpy loaded(own.data(), SIGNAL(graphLoaded()));
        QElapsedTimer timer;
        timer.start();
        if (stop == QLatin1String("newer")) {
            own->openUrl(QUrl::fromLocalFile(smallGraph->outputFileName()));
        } else if (stop == QLatin1String("close")) {
            own->closeUrl();
        } else {
            delete own.data();
        }
        const qint64 elapsed = timer.elapsed();
        // The stop must return within 100 ms, which means the dot process is killed, not waited
        // for.
        QVERIFY2(elapsed < 100, qPrintable(QString::number(elapsed)));
        // Ended and reaped.
        QCOMPARE(::kill(pid_t(pid), 0), -1);
        QCOMPARE(errno, ESRCH);

        if (stop == QLatin1String("newer")) {
            QVERIFY(loaded.wait(30000));
            const QHash<QString, QGraphicsItem *> nodes = sceneNodes(ownView);
            QCOMPARE(QSet<QString>(nodes.keyBegin(), nodes.keyEnd()), dotNodeIds(smallGraph->outputFileName()));
            QVERIFY(status->isHidden());
        } else if (own) {
            QVERIFY(status->isHidden());
            // The dot process is gone: what it counted is queued by now, and
            // no layout follows.
            QCoreApplication::processEvents();
            QVERIFY(own->findChildren<QProcess *>().isEmpty());
            QCOMPARE(loaded.count(), 0);
        }
    }

    void nodeClicks_data()
    {
        QTest::addColumn<bool>("onNode");
        QTest::addColumn<QPoint>("moved");
        QTest::addColumn<bool>("reported");
        QTest::newRow("click on a node") << true << QPoint() << true;
        QTest::newRow("drag from a node") << true << QPoint(30, 0) << false;
        QTest::newRow("click beside the graph") << false << QPoint() << false;
    }

    // A click on a node reports its dot id; dragging only pans.
    void nodeClicks()
    {
        QFETCH(bool, onNode);
        QFETCH(QPoint, moved);
        QFETCH(bool, reported);
        QVERIFY(part);
        QVERIFY(load(peakGraph->outputFileName()));
        // Zoom 1 and no panner keep the overview from covering the point clicked.
        viewer->setZoomFactor(1);
        viewer->setPannerEnabled(false);
        const QString snapshotId = QString::number(reinterpret_cast<qintptr>(data->peak()));
        const QGraphicsItem *box = sceneNodes(view).value(snapshotId);
        QVERIFY(box);
        viewer->centerOnNode(snapshotId);
        QPoint position = view->mapFromScene(box->sceneBoundingRect().center());
        if (!onNode) {
            // Above the snapshot box, on the top margin of the scene.
            position = view->mapFromScene(QPointF(box->sceneBoundingRect().center().x(), view->sceneRect().top() + 2));
        }
        QSignalSpy clicked(part, SIGNAL(nodeClicked(QString)));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, position);
        // Releasing 30 pixels to the right of the press makes a drag, which must pan and not count
        // as a click.
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, position + moved);
        QCOMPARE(clicked.count(), reported ? 1 : 0);
        // The node clicked, and only that one, is framed.
        for (const QGraphicsItem *node : sceneNodes(view)) {
            // Data key 2 marks the framed node. Exactly the clicked box is framed, and nothing is
            // framed when no click was reported.
            QCOMPARE(node->data(2).toBool(), reported && node == box);
        }
        if (reported) {
            QCOMPARE(clicked.constFirst().constFirst().toString(), snapshotId);
        }
        // Puts the panner back for the slots that follow.
        viewer->setPannerEnabled(true);
    }

    void ownPluginOnly_data()
    {
        QTest::addColumn<QStringList>("directories");
        QTest::addColumn<QString>("searchPathFirst");
        QTest::addColumn<bool>("factory");
        QTest::addColumn<bool>("part");
        // Columns: the plugin directories searched, a path put first on the library path, whether
        // a factory is expected, and whether a part is expected.
        QTest::newRow("own") << Massif::graphViewerPluginDirectories() << QString() << true << true;
        // Found where ours should be, but not ours: its interface is not ours.
        QTest::newRow("foreign in our place") << QStringList {QStringLiteral(QUILLMAP_FOREIGN_PLUGIN_DIR)} << QString() << true << false;
        // Ours missing: the search path is not looked through.
        QTest::newRow("ours missing") << QStringList {dir.path()} << QStringLiteral(QUILLMAP_FOREIGN_PLUGIN_DIR) << false << false;
    }

    // Only our own viewer part is used; without it there is no viewer at all.
    void ownPluginOnly()
    {
        QFETCH(QStringList, directories);
        QFETCH(QString, searchPathFirst);
        QFETCH(bool, factory);
        QFETCH(bool, part);
        // Saved so the library path can be put back right after loading.
        const QStringList libraryPaths = QCoreApplication::libraryPaths();
        if (!searchPathFirst.isEmpty()) {
            QCoreApplication::setLibraryPaths(QStringList {searchPathFirst} + libraryPaths);
            // The hazard itself: by name alone, the other package's part is found.
            QCOMPARE(KPluginMetaData(QStringLiteral("kf6/parts/kgraphviewerpart")).fileName(),
                     QStringLiteral(QUILLMAP_FOREIGN_PLUGIN_DIR "/kf6/parts/kgraphviewerpart.so"));
        }
        KPluginFactory *loaded = Massif::loadGraphViewerFactory(directories);
        QCoreApplication::setLibraryPaths(libraryPaths);
        QCOMPARE(loaded != nullptr, factory);
        QWidget parent;
        // With no factory, as in "ours missing", no part may be made either.
        QPointer<KParts::ReadOnlyPart> created = Massif::createGraphViewerPart(loaded, &parent, &parent);
        QCOMPARE(created != nullptr, part);
        if (created) {
            QVERIFY(qobject_cast<KGraphViewerInterface *>(created.data()));
        }
        if (loaded && !part) {
            // The other package's part does answer to that package's id.
            std::unique_ptr<KParts::ReadOnlyPart> foreign(loaded->create<KParts::ReadOnlyPart>(&parent, nullptr));
            // qt_metacast answers for an interface id only if the object declares it.
            QVERIFY(foreign && foreign->qt_metacast("org.kde.KGraphViewerInterface"));
        }
    }

    void closeUrlEmptiesView()
    {
        QVERIFY(part);
        // After closing, the scene holds no nodes and the part's url is no longer valid.
        QVERIFY(part->closeUrl());
        QVERIFY(sceneNodes(view).isEmpty());
        QVERIFY(!part->url().isValid());
    }

    void cleanupTestCase()
    {
        // Deletes the window, and with it the shared part it owns.
        window.reset();
    }
};

// Builds the QApplication the widgets need and runs the slots in declaration order.
QTEST_MAIN(GraphViewerPartTest)

#include "graphviewerparttest.moc"
