/*
    SPDX-FileCopyrightText: 2026 Quillmap developers
    SPDX-License-Identifier: GPL-2.0-or-later
*/

/* The program the recording tests run under massif. It allocates 100000
 * bytes per step and waits for SIGUSR1 before each further step, so that the
 * test decides when the heap grows, then exits with the status asked for.
 *
 *   steps STEPS [STATUS [term|keep [ARGUMENT...]]]
 *
 * "keep" ignores SIGTERM. It prints "step N" to standard output after each
 * step, each ARGUMENT as "arg=ARGUMENT", STEPS_GREETING as "env=VALUE" when
 * set, and "done" to standard error at the end. */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static volatile sig_atomic_t go;

static void on_usr1(int sig)
{
    (void)sig;
    go = 1;
}

int main(int argc, char **argv)
{
    int steps = argc > 1 ? atoi(argv[1]) : 3;
    int status = argc > 2 ? atoi(argv[2]) : 0;
    struct sigaction action;
    sigset_t usr1, old;

    /* A buffer of its own, so that the heap holds the steps alone. */
    static char out[4096];
    setvbuf(stdout, out, _IOLBF, sizeof out);
    if (argc > 3 && strcmp(argv[3], "keep") == 0)
        signal(SIGTERM, SIG_IGN);
    for (int i = 4; i < argc; ++i)
        printf("arg=%s\n", argv[i]);
    if (getenv("STEPS_GREETING"))
        printf("env=%s\n", getenv("STEPS_GREETING"));

    memset(&action, 0, sizeof action);
    action.sa_handler = on_usr1;
    sigaction(SIGUSR1, &action, NULL);
    /* Blocked outside sigsuspend, so that no signal slips in between the test and the wait. */
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, &old);

    for (int i = 1; i <= steps; ++i) {
        char *block = malloc(100000);
        memset(block, i, 100000);
        printf("step %d\n", i);
        fflush(stdout);
        if (i == steps)
            break;
        while (!go)
            sigsuspend(&old);
        go = 0;
    }
    fprintf(stderr, "done\n");
    return status;
}
