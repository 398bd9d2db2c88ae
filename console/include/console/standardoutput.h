// SPDX-License-Identifier: MIT
// The end of a program's standard output.
#ifndef CONSOLE_STANDARDOUTPUT_H
#define CONSOLE_STANDARDOUTPUT_H

namespace d88::console {

// Flushes standard output and tells whether all that the program wrote to it
// so far arrived: 0, or the errno of the first write that failed. A program
// flushes through it right after it writes, so that the reason of a failure
// is still known, and calls it before it exits, so that a full disk or a
// closed pipe is not taken for success.
int flushStandardOutput();

// Makes standard output and standard error write each piece as it is
// written, in one write. A program writes whole lines, each as one piece
// (console::write), and a stream's buffer would split a piece where it fills:
// then the lines of programs that share a stream, as runs in parallel do,
// could tear into each other. Called before anything is written.
void writeWholeLines();

// A program's whole run: the user's locale for the text it prints, whole
// lines on the standard streams, `commandLine`, which does what the command
// line asks and returns the exit status, and standard output's last check,
// after which a write that failed is said with `program`'s name and makes
// the status 1. Returns the exit status.
int runProgram(const char* program, int argc, char** argv, int (*commandLine)(int, char**));

}  // namespace d88::console

#endif
