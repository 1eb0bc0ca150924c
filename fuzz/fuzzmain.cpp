/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

// libFuzzer's entry to one target, chosen by QUILLMAP_FUZZ_TARGET at build time.

#include "fuzzinput.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    QStandardPaths::setTestModeEnabled(true);
    // Warnings for every malformed line would drown the fuzzer's own output; a fatal one still shows.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &message) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(message));
        }
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return QUILLMAP_FUZZ_TARGET(data, size);
}
