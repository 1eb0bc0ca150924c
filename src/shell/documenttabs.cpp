/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "documenttabs.h"

#include "allocatorstabfactory.h"
#include "callgraphtabfactory.h"
#include "charttabfactory.h"
#include "flamegraphtabfactory.h"
#include "summarytabfactory.h"

// Written out by hand: a factory that registered itself from a static
// library would be dropped by the linker, as nothing refers to it.
DocumentWidget::TabFactories documentTabFactories()
{
    static const DocumentWidget::TabFactories factories {
        std::make_shared<SummaryTabFactory>(),
        std::make_shared<ChartTabFactory>(),
        std::make_shared<CallGraphTabFactory>(),
        std::make_shared<FlameGraphTabFactory>(),
        std::make_shared<AllocatorsTabFactory>(),
    };
    return factories;
}
