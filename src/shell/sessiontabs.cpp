/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "sessiontabs.h"

#include "comparison.h"
#include "documentwidget.h"

#include <KConfigGroup>

#include <QTabWidget>

namespace {

// Written as each tab's "Kind" entry; read() skips any tab whose kind matches neither of these,
// including one with no kind at all.
const QString documentKind = QStringLiteral("document");
const QString comparisonKind = QStringLiteral("comparison");

// Each tab gets a subgroup named by its position, e.g. index 2 gives "Tab 2"; read() looks these
// up from 0 up to the saved count.
QString tabGroupName(int index)
{
    return QStringLiteral("Tab %1").arg(index);
}

} // namespace

// A document needs only its file; a comparison lists its baseline before its current side.
QList<QUrl> SessionTabs::Tab::files() const
{
    return kind == Kind::Document ? QList<QUrl> {file} : QList<QUrl> {baseline, file};
}

void SessionTabs::write(KConfigGroup &group) const
{
    for (int i = 0; i < tabs.size(); ++i) {
        const Tab &saved = tabs.at(i);
        KConfigGroup tab = group.group(tabGroupName(i));
        // A comparison's current side lives in file and snapshot, as a document's does, but is
        // written under "Current" and "CurrentSnapshot".
        if (saved.kind == Tab::Kind::Document) {
            tab.writeEntry("Kind", documentKind);
            tab.writeEntry("File", saved.file);
            tab.writeEntry("View", saved.view);
            tab.writeEntry("Snapshot", saved.snapshot);
        } else {
            tab.writeEntry("Kind", comparisonKind);
            tab.writeEntry("Baseline", saved.baseline);
            tab.writeEntry("BaselineSnapshot", saved.baselineSnapshot);
            tab.writeEntry("Current", saved.file);
            tab.writeEntry("CurrentSnapshot", saved.snapshot);
        }
    }
    // read() looks up only as many subgroups as this count says, and finds no tabs when the entry
    // is missing.
    group.writeEntry("Tabs", int(tabs.size()));
    group.writeEntry("CurrentTab", current);
}

SessionTabs SessionTabs::read(const KConfigGroup &group)
{
    SessionTabs session;
    const int count = group.readEntry("Tabs", 0);
    const int current = group.readEntry("CurrentTab", 0);
    for (int i = 0; i < count; ++i) {
        const KConfigGroup tab = group.group(tabGroupName(i));
        const QString kind = tab.readEntry("Kind", QString());
        Tab saved;
        if (kind == documentKind) {
            saved.file = tab.readEntry("File", QUrl());
            saved.view = tab.readEntry("View", QString());
            saved.snapshot = tab.readEntry("Snapshot", qint64(-1));
        } else if (kind == comparisonKind) {
            saved.kind = Tab::Kind::Comparison;
            saved.baseline = tab.readEntry("Baseline", QUrl());
            saved.baselineSnapshot = tab.readEntry("BaselineSnapshot", qint64(-1));
            saved.file = tab.readEntry("Current", QUrl());
            saved.snapshot = tab.readEntry("CurrentSnapshot", qint64(-1));
        } else {
            continue;
        }
        // Skipped tabs shift the later ones down, so the saved index is mapped to the tab's new
        // position: with tab 0 of unknown kind and CurrentTab 2, current becomes 1. If the current
        // tab itself is skipped, current stays 0.
        if (i == current) {
            session.current = int(session.tabs.size());
        }
        session.tabs.append(saved);
    }
    return session;
}

// The view and snapshot are copied out so that the lambda does not depend on tab outliving this
// call.
void SessionTabs::restoreView(DocumentWidget *document, const Tab &tab, const std::function<void(const Massif::ModelItem &)> &selected)
{
    const QString view = tab.view;
    const qint64 snapshot = tab.snapshot;
    // Single-shot with document as context: the lambda runs on the first loadingFinished only, and
    // not at all if document is destroyed first.
    QObject::connect(
        document,
        &DocumentWidget::loadingFinished,
        document,
        [document, view, snapshot, selected] {
            // The first tab widget inside the document holds its views; the page whose class name
            // equals the saved view is shown, and with no match the current page stays.
            if (auto *views = document->findChild<QTabWidget *>()) {
                for (int i = 0; i < views->count(); ++i) {
                    if (QString::fromLatin1(views->widget(i)->metaObject()->className()) == view) {
                        views->setCurrentIndex(i);
                        break;
                    }
                }
            }
            // A file that has changed since may not have it any more: it stays on its peak.
            const Massif::SnapshotItem *found = snapshot < 0 ? nullptr : Massif::Comparison::snapshotByNumber(document->data(), quint32(snapshot));
            // A snapshot of -1 means none was saved, so no lookup is made.
            if (!found) {
                return;
            }
            // selected hears of the item before the document selects it.
            const Massif::ModelItem item(nullptr, found);
            selected(item);
            document->selectModelItem(item);
        },
        Qt::SingleShotConnection);
}
