/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef DOCUMENTTABINTERFACE_H
#define DOCUMENTTABINTERFACE_H

#include "modelitem.h"

#include <KXMLGUIClient>

#include <QVariant>
#include <QWidget>

class QMenu;

namespace Massif {
class FileData;
}

/**
 * Base of every page of a document: a widget and an XML GUI client at once,
 * taking part in the selection protocol built on Massif::ModelItem.
 */
class DocumentTabInterface
    : public QWidget
    , public KXMLGUIClient
{
    Q_OBJECT
public:
    DocumentTabInterface(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent = nullptr);
    ~DocumentTabInterface() override;

    /// Re-reads whatever the tab takes from the settings.
    virtual void settingsChanged() = 0;

    /// Another tab shows the time from @p from to @p to of the run; the whole run unless told otherwise.
    virtual void setTimeRangeShown(double from, double to);

    /// The program whose file the tab shows is still running, as in a live
    /// recording: the last snapshot is not the end of its run. Not by default.
    virtual void setProgramRunning(bool running);

    /// What the user made the tab show beyond the selection (a zoom, say),
    /// for the tab of the same kind that takes its place when the document's
    /// data is replaced; empty by default.
    virtual QVariant viewState() const;
    /// Shows what viewState() of the tab this one replaces gave.
    virtual void restoreViewState(const QVariant &state);

public Q_SLOTS:
    /// Shows @p item as selected; either member may be null.
    virtual void selectModelItem(const Massif::ModelItem &item) = 0;

Q_SIGNALS:
    void modelItemSelected(const Massif::ModelItem &item);
    /// Listeners may add entries to @p menu before the tab runs it.
    void contextMenuRequested(const Massif::ModelItem &item, QMenu *menu);
    /// Two snapshots of the document's file to compare, numbered as in the file.
    void compareSnapshotsRequested(qint64 baseline, qint64 current);
    /// The tab now shows the time from @p from to @p to, in the file's time unit.
    void timeRangeShown(double from, double to);

protected:
    Massif::FileData *const data;
};

#endif
