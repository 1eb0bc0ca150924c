/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "xtreeeventstab.h"

#include "eventunit.h"
#include "filedata.h"
#include "formatting.h"
#include "xtreeeventbars.h"

#include <KLocalizedString>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

// The bars and fillTotals both take their list from xtreeEventsOf(data). Row i of the list and bar
// i therefore name one event, as long as that call returns the same list each time.
XtreeEventsTab::XtreeEventsTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent)
    : DocumentTabInterface(data, guiParent, parent)
    , m_intro(new QLabel(this))
    , m_model(new QStandardItemModel(this))
    , m_view(new QTreeView(this))
    , m_bars(new XtreeEventBars(Massif::xtreeEventsOf(data), this))
{
    setObjectName(QStringLiteral("xtreeEventsTab"));
    // True if at least one event is a freed one, which adds a paragraph to the introduction.
    bool anyFreed = false;
    for (const Massif::XtreeEvent &event : Massif::xtreeEventsOf(data)) {
        anyFreed = anyFreed || event.freed;
    }
    // The command is escaped because it is placed inside rich text.
    const QString command = data->command().toHtmlEscaped();
    QString intro;
    // The callgrind form has no whole stacks, so its text points to the Functions tab and to the
    // massif form. The other form's text points to the tree views.
    if (data->callgrindXtree()) {
        intro = i18nc("@info %1 the program's command line",
                      "<p>An xtree memory file of valgrind for <b>%1</b> in callgrind's form: a call graph with the costs of each function for "
                      "each event, at one moment rather than over time, listed in the Functions tab. It has no whole stacks: the data tree and the "
                      "flame graph need massif's form, which valgrind writes for a file name with .ms: <tt>--xtree-memory-file=NAME.ms</tt>.</p>",
                      command);
        if (anyFreed) {
            intro += i18nc("@info", "<p>The freed events count where memory was freed, not where it was allocated.</p>");
        }
    } else {
        intro = i18nc("@info %1 the program's command line",
                      "<p>An xtree memory file of valgrind for <b>%1</b>: the heap by call stack, one tree for each event, at one moment "
                      "rather than over time. Choose an event to see its tree in the data tree, the call graph, the flame graph and the allocators.</p>",
                      command);
        if (anyFreed) {
            intro += i18nc("@info", "<p>The trees of the freed events show where memory was freed, not where it was allocated.</p>");
        }
    }
    m_intro->setText(intro);
    m_intro->setWordWrap(true);
    m_intro->setTextFormat(Qt::RichText);

    m_model->setHorizontalHeaderLabels({i18nc("@title:column an xtree event", "Event"), i18nc("@title:column an xtree event's total", "Total")});
    // The header labels are set first, and fillTotals then fills rows under those two columns.
    fillTotals();
    m_view->setObjectName(QStringLiteral("xtreeEventList"));
    m_view->setModel(m_model);
    m_view->setRootIsDecorated(false);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Both columns are sized to their contents and none is stretched, so the list is exactly as
    // wide as its names and totals.
    m_view->header()->setStretchLastSection(false);
    m_view->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_view->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // As wide as names and totals, never cut.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // Fixed horizontally, so the bars, which get stretch 1 below, take all the remaining width.
    m_view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_bars->setObjectName(QStringLiteral("xtreeEventBars"));

    // Every change of the current row goes through chooseEvent, whether it comes from a click, a
    // key or setCurrentIndex. An invalid current index arrives as row -1.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &current) {
        chooseEvent(current.row());
    });
    // A view given the focus without a current row makes its first one
    // current, which would choose that event whenever the tab is shown.
    m_view->setCurrentIndex(QModelIndex());
    // A bar click only moves the list's current row. It then reaches chooseEvent by the same path
    // as a choice in the list, which keeps the list and the bars in step.
    connect(m_bars, &XtreeEventBars::eventClicked, this, [this](int index) {
        m_view->setCurrentIndex(m_model->index(index, 0));
    });

    auto *row = new QHBoxLayout;
    row->addWidget(m_view);
    // Aligned to the top, so the bars keep their fixed height instead of being spread down the
    // tab.
    row->addWidget(m_bars, 1, Qt::AlignTop);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_intro);
    layout->addLayout(row, 1);
}

XtreeEventsTab::~XtreeEventsTab() = default;

void XtreeEventsTab::fillTotals()
{
    const QList<Massif::XtreeEvent> events = Massif::xtreeEventsOf(data);
    // setRowCount and then setItem replace each row's items in place, so the function can run
    // again when settings change.
    m_model->setRowCount(events.size());
    for (int i = 0; i < events.size(); ++i) {
        const Massif::XtreeEvent &event = events.at(i);
        const QString total = Massif::formatEventValue(event.total, event.unit);
        // The tooltip pairs the event's short name with valgrind's title for it.
        const QString tooltip = i18nc("@info:tooltip %1 short name, %2 valgrind's words for it", "%1: %2", event.name, event.title);
        auto *name = new QStandardItem(event.displayName());
        name->setToolTip(tooltip);
        auto *value = new QStandardItem(total);
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        value->setToolTip(tooltip);
        m_model->setItem(i, 0, name);
        m_model->setItem(i, 1, value);
    }
}

void XtreeEventsTab::settingsChanged()
{
    // The sizes follow the precision setting.
    fillTotals();
    // New value texts can change the value column's width, so both the size hint and the painting
    // must be refreshed.
    m_bars->updateGeometry();
    m_bars->update();
}

int XtreeEventsTab::currentEvent() const
{
    return m_view->currentIndex().isValid() ? m_view->currentIndex().row() : -1;
}

void XtreeEventsTab::chooseEvent(int index)
{
    // The bar mark follows even when the change comes from elsewhere or the index is out of range;
    // -1 clears it.
    m_bars->setCurrentEvent(index);
    const QList<Massif::SnapshotItem *> snapshots = data->snapshots();
    // Event i is held by snapshot i. While selectModelItem moves the row, m_selecting is set, so a
    // choice coming from elsewhere is not sent back out as a new selection.
    if (m_selecting || index < 0 || index >= snapshots.size()) {
        return;
    }
    // Only the snapshot is sent, with no node in it.
    Q_EMIT modelItemSelected(Massif::ModelItem(nullptr, snapshots.at(index)));
}

void XtreeEventsTab::selectModelItem(const Massif::ModelItem &item)
{
    // A node chosen elsewhere chooses the event whose tree holds it.
    const Massif::SnapshotItem *snapshot = item.second ? item.second : Massif::snapshotHolding(data, item.first);
    const int index = snapshot ? int(data->snapshots().indexOf(snapshot)) : -1;
    // Nothing changes when no snapshot is found, when it lies beyond the list's rows, or when it
    // is already the current event.
    if (index < 0 || index >= m_model->rowCount() || index == currentEvent()) {
        return;
    }
    m_selecting = true;
    m_view->setCurrentIndex(m_model->index(index, 0));
    m_selecting = false;
}
