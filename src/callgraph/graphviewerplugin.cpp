/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "graphviewerplugin.h"
#include "callgraphdebug.h"
#include "kgraphviewerinterface.h"

#include <KParts/ReadOnlyPart>
#include <KPluginFactory>
#include <KPluginMetaData>

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace Massif {

// canonicalPath() resolves links and returns an empty string for a missing directory, so absent
// candidates drop out and equal directories compare equal.
static QString canonicalDirectory(const QString &path)
{
    return QDir(path).canonicalPath();
}

static QStringList ownPluginDirectories()
{
    const QString applicationDir = canonicalDirectory(QCoreApplication::applicationDirPath());
    const QString buildDir = canonicalDirectory(QStringLiteral(QUILLMAP_BUILD_DIR));
    QStringList candidates;
    // The build plugin directory is used only when the program runs from inside the build tree;
    // the added '/' stops a sibling such as build2 from matching build.
    if (!buildDir.isEmpty() && (applicationDir == buildDir || applicationDir.startsWith(buildDir + QLatin1Char('/')))) {
        candidates << QStringLiteral(QUILLMAP_BUILD_PLUGIN_DIR);
    }
    // Relative to the program first, so that a relocated installation uses its own copy.
    candidates << QCoreApplication::applicationDirPath() + QStringLiteral("/../" QUILLMAP_INSTALL_LIBDIR "/quillmap/plugins");
    // The configured installation directory comes last, after the build tree and the copy relative
    // to the program.
    candidates << QStringLiteral(QUILLMAP_INSTALL_PLUGIN_DIR);

    QStringList directories;
    for (const QString &candidate : std::as_const(candidates)) {
        const QString directory = canonicalDirectory(candidate);
        // Duplicates keep their first place, so the list stays in order of priority.
        if (!directory.isEmpty() && !directories.contains(directory)) {
            directories << directory;
        }
    }
    return directories;
}

void addGraphViewerPluginPaths()
{
    const QStringList own = ownPluginDirectories();
    // The program's own directories go first so they are searched before the others; existing
    // entries that resolve to one of them are dropped to avoid duplicates.
    QStringList paths = own;
    const QStringList current = QCoreApplication::libraryPaths();
    for (const QString &path : current) {
        if (!own.contains(canonicalDirectory(path))) {
            paths << path;
        }
    }
    QCoreApplication::setLibraryPaths(paths);
}

QStringList graphViewerPluginDirectories()
{
    return ownPluginDirectories();
}

KPluginFactory *loadGraphViewerFactory(const QStringList &directories)
{
    for (const QString &directory : directories) {
        // The first directory whose part file exists and loads wins; a file that fails to load is
        // logged and the next directory is tried.
        const QString path = directory + QStringLiteral("/kf6/parts/kgraphviewerpart.so");
        if (!QFileInfo::exists(path)) {
            continue;
        }
        // An absolute file name: the metadata is read from that file, not searched for.
        const auto result = KPluginFactory::loadFactory(KPluginMetaData(QFileInfo(path).absoluteFilePath()));
        if (result.plugin) {
            return result.plugin;
        }
        qCWarning(QUILLMAP_CALLGRAPH) << "graph viewer part" << path << "cannot be loaded:" << result.errorText;
    }
    return nullptr;
}

KPluginFactory *graphViewerFactory()
{
    // A missing part stays missing for the rest of the run.
    static KPluginFactory *const factory = loadGraphViewerFactory(ownPluginDirectories());
    return factory;
}

KParts::ReadOnlyPart *createGraphViewerPart(KPluginFactory *factory, QWidget *parentWidget, QObject *parent)
{
    if (!factory) {
        return nullptr;
    }
    KParts::ReadOnlyPart *part = factory->create<KParts::ReadOnlyPart>(parentWidget, parent);
    // qobject_cast checks the program's own interface id, so a part of the same name built with
    // another interface is refused and deleted; a null part from create() is returned as null.
    if (part && !qobject_cast<KGraphViewer::KGraphViewerInterface *>(part)) {
        qCWarning(QUILLMAP_CALLGRAPH) << "the graph viewer part lacks the program's viewer interface; the call graph is left out";
        delete part;
        return nullptr;
    }
    return part;
}

} // namespace Massif
