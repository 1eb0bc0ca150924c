/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef SESSIONTABS_H
#define SESSIONTABS_H

#include "modelitem.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>

class DocumentWidget;
class KConfigGroup;

/**
 * The window's tabs as a session keeps them: each document's file, the
 * view it showed and its selected snapshot, and each comparison's sides.
 */
struct SessionTabs
{
    struct Tab
    {
        enum class Kind { Document, Comparison };
        Kind kind = Kind::Document;
        QUrl file; // a document's, or a comparison's current side
        QString view; // the class of the view a document showed
        qint64 snapshot = -1; // the snapshot a document had selected, or the current side's
        QUrl baseline; // a comparison's baseline side
        qint64 baselineSnapshot = -1;

        /// The files the tab needs, all of which must still be there.
        QList<QUrl> files() const;
    };

    QList<Tab> tabs;
    int current = 0;

    void write(KConfigGroup &group) const;
    /// The tabs saved in @p group; tabs the file cannot make sense of are left out.
    static SessionTabs read(const KConfigGroup &group);

    /**
     * Once @p document has loaded, shows the view @p tab saved and selects its
     * snapshot, telling @p selected first.
     */
    static void restoreView(DocumentWidget *document, const Tab &tab, const std::function<void(const Massif::ModelItem &)> &selected);
};

#endif
