/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef XTREEFUNCTIONSTAB_H
#define XTREEFUNCTIONSTAB_H

#include "documenttabinterface.h"

class QTreeView;

namespace Massif {
class XtreeFunctionsModel;
}

/**
 * The functions of an xtree memory file in callgrind's form, which holds a
 * call graph rather than whole stacks: every event's inclusive and self cost
 * side by side, sorted by allocations first. It has no tree nodes to select.
 */
class XtreeFunctionsTab : public DocumentTabInterface
{
    Q_OBJECT
public:
    XtreeFunctionsTab(Massif::FileData *data, KXMLGUIClient *guiParent, QWidget *parent = nullptr);
    ~XtreeFunctionsTab() override;

    void settingsChanged() override;

public Q_SLOTS:
    void selectModelItem(const Massif::ModelItem &item) override;

private:
    Massif::XtreeFunctionsModel *m_model;
    QTreeView *m_view;
};

#endif
