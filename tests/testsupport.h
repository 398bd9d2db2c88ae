// SPDX-License-Identifier: MIT
// Temporary folders, files and child processes for the tests.
#ifndef TESTS_TESTSUPPORT_H
#define TESTS_TESTSUPPORT_H

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "fixtures/d88writer.h"
#include "gtest/gtest.h"

namespace testing_support {

// A build with AddressSanitizer, whose programs are built alike, keeps freed
// memory aside for a while and shadows the memory in use, so that the peak
// memory of its programs is not what the programs themselves take.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakMemoryIsTheProgramsOwn = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakMemoryIsTheProgramsOwn = false;
#else
inline constexpr bool kPeakMemoryIsTheProgramsOwn = true;
#endif
#else
inline constexpr bool kPeakMemoryIsTheProgramsOwn = true;
#endif

// A fresh folder that is removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` inside the folder.
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes `bytes` to `name` inside the folder and returns its path.
    std::string write(const std::string& name, const fixture::Bytes& bytes) const;
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::string path_;
};

// The whole content of a file; `exists` tells whether it could be read.
fixture::Bytes readFile(const std::string& path, bool* exists = nullptr);

fixture::Bytes toBytes(const std::string& text);

// `count` bytes of `bytes` from `from` on.
fixture::Bytes slice(const fixture::Bytes& bytes, std::size_t from, std::size_t count);

// The track of `disk` with index `index`, or null.
fixture::Track* findTrack(fixture::Disk& disk, int index);
void removeTrack(fixture::Disk& disk, int index);

// A boot sector of 256 bytes whose bytes 1-17 are `text`, the rest zero.
fixture::Bytes bootSectorWith(const std::string& text);

// The state bytes to store in the header of R `r` of track `track` of a
// standard disk, whose records are stored R 1 first.
struct SectorMark {
    int track;
    int r;
    std::uint8_t density;
    std::uint8_t deletedMark;
    std::uint8_t status;
};
void markSector(fixture::Disk& disk, const SectorMark& mark);

struct RunOptions {
    // Run with exactly these arguments, the program name included, so that
    // a test can pass an odd name or none at all.
    std::vector<std::string> argv;
    // Extra environment entries, NAME=value.
    std::vector<std::string> environment;
    std::string workingDirectory;
    // When not 0, the child's file-size limit in bytes. SIGXFSZ is ignored, so
    // that a write past the limit fails instead of killing the child, unless
    // `fileSizeSignal` leaves it its default action, as `ulimit -f` does: then
    // the signal kills the child unless the child ignores it itself.
    long fileSizeLimit = 0;
    bool fileSizeSignal = false;
    // SIGINT, SIGTERM and SIGHUP have their default action in the child, as an
    // interactive shell gives them to a command, but for the ones here, which
    // it ignores, as `nohup` ignores SIGHUP.
    std::vector<int> ignoredSignals;
    // When set, it is called with the child's process ID once the child has
    // started, and the child is waited for once it returns: to signal the
    // child on the way, say.
    std::function<void(pid_t)> whileRunning;
    // When not empty, the program that runs the program, as Wine runs a
    // Windows program: it gets the program's path and the arguments after the
    // program name, and the program name is its choice.
    std::string launcher;
    // Standard output and standard error go to one pseudo-terminal, and what
    // it shows comes back in `out`.
    bool terminal = false;
    // Standard error goes to standard output's file, as `>log 2>&1` sends
    // both to one, and both come back in `out`, in the order written.
    bool errorToOutput = false;
    // When set, bytes that a writer process of their own feed to the child:
    // through a pipe on its standard input, or, when `inputFifos` is not
    // empty, through FIFOs made at those paths, each fed the bytes in turn,
    // which the child is to open in that order.
    const fixture::Bytes* input = nullptr;
    std::vector<std::string> inputFifos;
    // With `input` and no FIFOs, standard input is one end of a pair of UNIX
    // sockets in place of a pipe: a file that cannot be opened by its name.
    bool inputSocket = false;
    // When not empty, standard output goes to this file, such as /dev/full,
    // and `out` stays empty.
    std::string outputFile;
    // Standard output is a pipe whose reading end is closed before the child
    // starts, and SIGPIPE has its default action in the child, as a shell
    // gives it to `program | head` once head is gone.
    bool closedOutput = false;
    // The child's peak memory and CPU time come back in the result.
    bool measured = false;
    // When not 0, the child's limit of CPU time in seconds, past which the
    // system ends it.
    long cpuSecondsLimit = 0;
};

struct RunResult {
    // The exit status, or -1 when the child did not exit normally.
    int status = -1;
    // The signal that ended the child, 0 when none did.
    int signal = 0;
    std::string out;
    std::string err;
    // With RunOptions::measured, the child's peak resident memory in KiB and
    // its CPU time, user and system, in seconds; -1 when not known.
    long peakKiB = -1;
    double cpuSeconds = -1;
};

RunResult run(const std::string& program, const RunOptions& options);

// A mount of badblockfs, the tests' FUSE file system, that serves `image` as
// `folder`/disk.d88 and fails every read request that touches the `count`
// bytes from `first` on with EIO; with `shortBeforeBadSpot`, a request that
// starts before them gets the bytes before them instead. Or, made by slowSync,
// it serves the files of a folder as a slow USB stick does, or, made by
// failingClose, as a file system that fails a write only at its close. It is
// unmounted when the object goes.
class BadBlockMount {
public:
    BadBlockMount(const std::string& badblockfs, const std::string& image,
                  const std::string& folder, long long first, long long count,
                  bool shortBeforeBadSpot);
    // Serves the files of `backing`, read and write, as those of `folder`,
    // and each sync of a file waits `milliseconds` first.
    static BadBlockMount slowSync(const std::string& badblockfs, const std::string& backing,
                                  const std::string& folder, int milliseconds);
    // Serves the files of `backing`, read and write, as those of `folder`,
    // and takes every write and sync, but every close of a file fails with
    // ENOSPC, as on NFS or past a quota.
    static BadBlockMount failingClose(const std::string& badblockfs, const std::string& backing,
                                      const std::string& folder);
    ~BadBlockMount();
    BadBlockMount(const BadBlockMount&) = delete;
    BadBlockMount& operator=(const BadBlockMount&) = delete;

    // Empty when the file is served; else why the mount failed.
    const std::string& failure() const { return failure_; }

private:
    BadBlockMount(const std::string& badblockfs, const std::vector<std::string>& arguments,
                  const std::string& folder);

    pid_t pid_ = -1;
    std::string failure_;
};

// The name of the locale that makeLatin1Locale makes.
inline constexpr char kLatin1Locale[] = "latin1";

// Makes kLatin1Locale, of the ISO-8859-1 character set, in `folder`, where a
// program finds it when LOCPATH names the folder: a locale that Shift_JIS
// converts into, though it lacks the Japanese characters. Returns false when
// it cannot be made, without localedef or the locale sources it builds from.
bool makeLatin1Locale(const std::string& folder);

// The value of the environment variable `name`, empty when it is not set.
std::string environmentValue(const char* name);

// Runs the Windows `program` with Wine's launcher `wine`, as run does, and
// gives its streams with the "\n" that ends each line, as a POSIX program
// writes them: Windows writes them in text mode, with "\r\n". What a
// terminal shows comes back as it is.
RunResult runUnderWine(const std::string& wine, const std::string& program, RunOptions options);

// Runs `oneRun`, shell commands in which $i is the number of the run, once
// alone and then 24 times side by side in `folder`, three times over, with
// both streams of every program on one pipe, and expects each line that
// comes out to be one that a run alone writes, each as many times as the
// runs write it: programs that share a stream tear no line.
void expectNoTornLines(const std::string& folder, const std::string& oneRun);

// True when `text` holds `line` as a whole line.
::testing::AssertionResult hasLine(const std::string& text, const std::string& line);

}  // namespace testing_support

#endif
