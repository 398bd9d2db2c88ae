/* SPDX-License-Identifier: MIT */
/* Runs a program and tells how much memory and CPU time it took:
 *
 *   runmeasured FD PROGRAM NAME [ARG...]
 *
 * runs PROGRAM (a path) with NAME and the ARGs as its arguments, waits for
 * it, writes its peak resident set in KiB and its CPU time in microseconds,
 * user and system together, as one line to the open file descriptor FD, and
 * ends as the program ended. The program is a child of this small process,
 * not of the tests': a child forked from a process counts that process's
 * resident memory at the fork as its own peak. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "Usage: runmeasured FD PROGRAM NAME [ARG...]\n");
        return 127;
    }
    const int fd = atoi(argv[1]);
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
        perror("runmeasured");
        return 127;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 3);
        _exit(127);
    }
    int status = 0;
    struct rusage usage;
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        perror("runmeasured");
        return 127;
    }
    const long long cpu = (long long)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000 +
                          usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    dprintf(fd, "%ld %lld\n", usage.ru_maxrss, cpu);
    if (WIFSIGNALED(status)) {
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
