/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "documenttabfactory.h"

DocumentTabFactory::~DocumentTabFactory() = default;
