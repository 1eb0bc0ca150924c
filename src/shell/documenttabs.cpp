/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "documenttabs.h"

#include "allocatorstab.h"
#include "callgraphtabfactory.h"
#include "charttabfactory.h"
#include "filedata.h"
#include "flamegraphtab.h"
#include "plaindocumenttabfactory.h"
#include "summarytab.h"
#include "xtreeeventstabfactory.h"
#include "xtreefunctionstab.h"
#include "xtreesitestab.h"

namespace {
/// The Summary speaks of a run over time, its peak and growth, which an
/// xtree file has none of; its Events tab says what the file is. The
/// allocators of a run would merge the trees of all its events: an xtree
/// file has its sites with the events side by side instead.
bool isRun(const Massif::FileData *data)
{
    return !data->isXtree() && !data->callgrindXtree();
}

/// The flame graph lays out whole stacks, which callgrind's form lacks.
bool hasTrees(const Massif::FileData *data)
{
    return !data->callgrindXtree();
}

bool isCallgrindXtree(const Massif::FileData *data)
{
    return data->callgrindXtree() != nullptr;
}

bool isXtree(const Massif::FileData *data)
{
    return data->isXtree();
}
} // namespace

// Written out by hand: a factory that registered itself from a static
// library would be dropped by the linker, as nothing refers to it.
DocumentWidget::TabFactories documentTabFactories()
{
    static const DocumentWidget::TabFactories factories {
        std::make_shared<PlainDocumentTabFactory<SummaryTab>>(ki18nc("@title:tab", "Summary"), QStringLiteral("documentinfo"), isRun),
        std::make_shared<ChartTabFactory>(),
        std::make_shared<XtreeEventsTabFactory>(),
        std::make_shared<CallGraphTabFactory>(),
        std::make_shared<PlainDocumentTabFactory<FlameGraphTab>>(ki18nc("@title:tab", "Flame Graph"), QStringLiteral("office-chart-bar-stacked"), hasTrees),
        std::make_shared<PlainDocumentTabFactory<AllocatorsTab>>(ki18nc("@title:tab", "Allocators"), QStringLiteral("view-list-text"), isRun),
        std::make_shared<PlainDocumentTabFactory<XtreeSitesTab>>(ki18nc("@title:tab", "Allocators"), QStringLiteral("view-list-text"), isXtree),
        std::make_shared<PlainDocumentTabFactory<XtreeFunctionsTab>>(ki18nc("@title:tab", "Functions"), QStringLiteral("view-list-text"), isCallgrindXtree),
    };
    return factories;
}
