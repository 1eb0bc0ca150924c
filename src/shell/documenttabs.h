/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#ifndef DOCUMENTTABS_H
#define DOCUMENTTABS_H

#include "documentwidget.h"

/// The tabs every document shows, in their order.
DocumentWidget::TabFactories documentTabFactories();

#endif
