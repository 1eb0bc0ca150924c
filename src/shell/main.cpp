/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

#include "application.h"

int main(int argc, char **argv)
{
    return Massif::runApplication(argc, argv);
}
