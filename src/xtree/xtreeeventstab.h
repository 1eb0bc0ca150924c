/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef XTREEEVENTSTAB_H
#define XTREEEVENTSTAB_H

#include "documenttabinterface.h"

class QLabel;
class QStandardItemModel;
class QTreeView;
class XtreeEventBars;

/**
 * What an xtree memory file shows in place of the memory chart, which it has
 * no time for: its events with their totals, as a list and as bars. Choosing
 * an event selects the snapshot holding its tree, so the other views show it.
 */
class XtreeEventsTab : public DocumentTabInterface
{
    Q_OBJECT
public:
    XtreeEventsTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent = nullptr);
    ~XtreeEventsTab() override;

    void settingsChanged() override;

    /// The event chosen, -1 for none.
    int currentEvent() const;

public Q_SLOTS:
    void selectModelItem(const Massif::ModelItem &item) override;

private:
    void chooseEvent(int index);
    void fillTotals();

    QLabel *m_intro;
    QStandardItemModel *m_model;
    QTreeView *m_view;
    XtreeEventBars *m_bars;
    bool m_selecting = false;
};

#endif
