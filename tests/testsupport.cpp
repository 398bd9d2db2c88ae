// SPDX-License-Identifier: MIT
#include "testsupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

#include "gtest/gtest.h"

// Gives tests temporary folders, edited disk images, child processes under controlled conditions
// and file systems that misbehave. The centre is run(), which prepares argument and environment
// lists, starts a separate writer process for input, forks the program, waits for it and collects
// output, exit status and figures in a RunResult. Output goes to temporary files or a
// pseudo-terminal, and readStream() both reads and closes such a file. runUnderWine() and
// expectNoTornLines() build on run(), while BadBlockMount forks its own long-lived child and ends
// it in its destructor. Lists for exec hold pointers into string vectors, which must stay
// unchanged until the fork.
extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

// mkdtemp replaces the X's inside the string it is given, so path_ is taken from the pattern only
// after the call.
TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "d88test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder: " << std::strerror(errno);
    }
    path_ = pattern;
}

// Deleting an entry needs write permission on the folder that holds it, so permissions are
// restored before remove_all. Errors go to an error code because a destructor must not throw.
TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken write permission away from a folder inside.
    for (const auto& entry : fs::recursive_directory_iterator(path_, ignored)) {
        if (entry.is_directory(ignored)) {
            // Adding the owner's bits leaves those of group and others as they are.
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
    }
    fs::remove_all(path_, ignored);
}

// A failed write marks the test as failed but does not stop it, and the path is returned either
// way.
std::string TempDir::write(const std::string& name, const fixture::Bytes& bytes) const {
    const std::string path = file(name);
    EXPECT_TRUE(fixture::writeFile(path, bytes)) << path;
    return path;
}

// Lists files and folders directly inside, not those deeper down. The order of a directory
// iterator is unspecified, so the names are sorted to let tests compare them with a fixed list.
std::vector<std::string> TempDir::names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A file that cannot be opened gives the same empty result as an empty file; only `exists`, which
// may be null, tells them apart.
fixture::Bytes readFile(const std::string& path, bool* exists) {
    fixture::Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (exists != nullptr) {
        *exists = file != nullptr;
    }
    if (file == nullptr) {
        return bytes;
    }
    std::uint8_t chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    std::fclose(file);
    return bytes;
}

fixture::Bytes toBytes(const std::string& text) { return fixture::Bytes(text.begin(), text.end()); }

// The range must lie within the bytes, since nothing checks it here. From 2 with a count of 3
// takes the bytes at 2, 3 and 4.
fixture::Bytes slice(const fixture::Bytes& bytes, std::size_t from, std::size_t count) {
    return fixture::Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                          bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// Searches by the index stored in the track, not by its place in the list, so it still works after
// removeTrack(). The pointer leads into disk.tracks and must not be kept across a change to that
// list. Null means that no track has the index.
fixture::Track* findTrack(fixture::Disk& disk, int index) {
    for (fixture::Track& track : disk.tracks) {
        if (track.index == index) {
            return &track;
        }
    }
    return nullptr;
}

// The track must exist and mark.r must lie between 1 and its number of sectors. The sector is
// chosen by position: r = 1 takes sectors[0].
void markSector(fixture::Disk& disk, const SectorMark& mark) {
    fixture::Sector& sector =
        findTrack(disk, mark.track)->sectors[static_cast<std::size_t>(mark.r - 1)];
    sector.density = mark.density;
    sector.deletedMark = mark.deletedMark;
    sector.status = mark.status;
}

// The other tracks keep their order and their stored index, so a gap in the numbering remains. An
// index that no track has changes nothing.
void removeTrack(fixture::Disk& disk, int index) {
    disk.tracks.erase(std::remove_if(disk.tracks.begin(), disk.tracks.end(),
                                     [&](const fixture::Track& t) { return t.index == index; }),
                      disk.tracks.end());
}

// The text starts at offset 1 and byte 0 stays zero, so at most 255 bytes of text fit. What the
// text does not fill is zero as well.
fixture::Bytes bootSectorWith(const std::string& text) {
    fixture::Bytes boot(256, 0);
    std::copy(text.begin(), text.end(), boot.begin() + 1);
    return boot;
}

namespace {

// Takes over the stream and closes it, so the caller must not use it afterwards. The rewind is
// needed because a child that writes through an inherited descriptor moves the file position it
// shares with this process.
std::string readStream(std::FILE* stream) {
    std::string text;
    std::rewind(stream);
    char chunk[4096];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, stream)) > 0) {
        text.append(chunk, got);
    }
    std::fclose(stream);
    return text;
}

// Copies this process's environment except for the names that `extra` sets, then appends `extra`,
// so no inherited value competes with a new one.
std::vector<std::string> childEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& e) {
            // The "=" is part of the comparison, so that a name does not match a longer one: an
            // extra "PATHX=1" leaves an inherited "PATH=/bin" in place.
            return e.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!replaced) {
            entries.push_back(text);
        }
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// The result points into the strings themselves, so the vector must outlive it and must not grow
// or change meanwhile. The null at the end is what the exec functions need to find the end of the
// list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) {
        result.push_back(s.data());
    }
    result.push_back(nullptr);
    return result;
}

// A pseudo-terminal: the program writes to `child`, the test reads `parent`.
struct Terminal {
    int parent = -1;
    int child = -1;
};

// O_NOCTTY keeps the terminal from becoming the controlling terminal of the tests. The child's
// side can be opened only after grantpt and unlockpt; when one of them fails, `child` stays -1.
Terminal openTerminal() {
    Terminal terminal;
    terminal.parent = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal.parent < 0 || ::grantpt(terminal.parent) != 0 ||
        ::unlockpt(terminal.parent) != 0) {
        ADD_FAILURE() << "cannot open a pseudo-terminal: " << std::strerror(errno);
        return terminal;
    }
    terminal.child = ::open(::ptsname(terminal.parent), O_RDWR | O_NOCTTY);
    return terminal;
}

// Reads what the terminal shows until the child has ended, then what is left.
// The test holds the child's side open itself, so that the terminal never
// hangs up before the child opens it, and no process that the child started
// and that keeps it open (Wine's server, say) holds the test up.
std::string readTerminal(const Terminal& terminal, pid_t pid, int& status) {
    std::string text;
    bool ended = false;
    for (;;) {
        pollfd ready = {terminal.parent, POLLIN, 0};
        // While the child runs, a wait of up to 20 ms avoids a busy loop. Once it has ended the
        // wait is zero, so the loop only empties what is left and returns at the first poll that
        // finds nothing.
        if (::poll(&ready, 1, ended ? 0 : 20) > 0 && (ready.revents & POLLIN) != 0) {
            char chunk[4096];
            const ssize_t got = ::read(terminal.parent, chunk, sizeof chunk);
            if (got > 0) {
                text.append(chunk, static_cast<std::size_t>(got));
                continue;
            }
        }
        if (ended) {
            return text;
        }
        // waitpid gives 0 while the child still runs. The end is noted but not acted on at once:
        // the next pass picks up what the child wrote between the last poll and its end.
        ended = ::waitpid(pid, &status, WNOHANG) != 0;
    }
}

// Writes `bytes` to `fd`; false when a write fails, as when the reader has
// gone.
bool writeAll(int fd, const fixture::Bytes& bytes) {
    // One write may take only part of the bytes, as on a pipe that is nearly full, so the loop
    // goes on from where the last one stopped.
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Starts a process that writes `bytes` to `fd`, or, with `fifos`, to each
// FIFO at those paths in turn once a reader opens it, and then ends. A reader
// that stops early costs it no signal.
pid_t startWriter(const fixture::Bytes& bytes, int fd, const std::vector<std::string>& fifos) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    // The caller gets the process number, or -1 when the fork failed; only the new process goes on
    // below and it never returns from here.
    if (pid != 0) {
        return pid;
    }
    ::signal(SIGPIPE, SIG_IGN);
    if (fifos.empty()) {
        writeAll(fd, bytes);
    }
    for (const std::string& fifo : fifos) {
        // This open waits until someone opens the FIFO for reading, so the paths must be listed in
        // the order in which the program reads them.
        const int out = ::open(fifo.c_str(), O_WRONLY);
        if (out < 0 || !writeAll(out, bytes)) {
            break;
        }
        ::close(out);
    }
    ::_exit(0);
}

}  // namespace

// Runs the program to its end, so a program that never ends blocks the test unless whileRunning or
// a limit stops it. A failed exec shows as exit status 127 and a failed change of folder as 126.
RunResult run(const std::string& program, const RunOptions& options) {
    RunResult result;
    // Files rather than pipes take the output: a program can write much without anyone reading,
    // where a full pipe would block it while this process waits for its end.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::vector<std::string> argvStrings = options.argv;
    if (!options.launcher.empty()) {
        // The launcher takes the place of argv[0] and the program becomes its first argument:
        // launcher "wine", program "p.exe" and argv {"p", "-x"} give {"wine", "p.exe", "-x"}.
        argvStrings = {options.launcher, program};
        if (!options.argv.empty()) {
            argvStrings.insert(argvStrings.end(), options.argv.begin() + 1, options.argv.end());
        }
    }
    std::string executable = options.launcher.empty() ? program : options.launcher;
    // A measured child runs under runmeasured, which writes its figures here.
    std::FILE* usage = options.measured ? std::tmpfile() : nullptr;
    if (usage != nullptr) {
        // Must come after the launcher step, since `executable` is what gets measured. Program
        // "/bin/p" with argv {"p", "-x"} and descriptor 5 becomes {runmeasured, "5", "/bin/p",
        // "p", "-x"}, the order that runmeasured expects.
        argvStrings.insert(argvStrings.begin(),
                           {RUNMEASURED_PATH, std::to_string(::fileno(usage)), executable});
        executable = RUNMEASURED_PATH;
    }
    std::vector<std::string> envStrings = childEnvironment(options.environment);
    // The pointers are taken only now because each insertion above could have moved the strings.
    std::vector<char*> argv = pointers(argvStrings);
    std::vector<char*> envp = pointers(envStrings);
    const Terminal terminal = options.terminal ? openTerminal() : Terminal{};

    int inputPipe[2] = {-1, -1};
    pid_t writer = -1;
    if (options.input != nullptr && options.inputFifos.empty()) {
        const bool made = options.inputSocket
                              ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, inputPipe) == 0
                              : ::pipe(inputPipe) == 0;
        if (!made) {
            ADD_FAILURE() << "cannot make a pipe or sockets: " << std::strerror(errno);
        }
        // A process of its own writes the input, as a pipe holds only so much and this process
        // would block before the program starts. The writing end is then closed here, before the
        // program is forked, so that the program sees the end of its input once the writer is
        // done.
        writer = startWriter(*options.input, inputPipe[1], {});
        ::close(inputPipe[1]);
    } else if (options.input != nullptr) {
        // The FIFOs must exist before the writer starts, because its open does not create them.
        for (const std::string& fifo : options.inputFifos) {
            if (::mkfifo(fifo.c_str(), 0600) != 0) {
                ADD_FAILURE() << "cannot make a FIFO: " << std::strerror(errno);
            }
        }
        writer = startWriter(*options.input, -1, options.inputFifos);
    }

    int outputPipe[2] = {-1, -1};
    // With its reading end closed before the program starts, the pipe makes the program's first
    // write to standard output fail or raise SIGPIPE.
    if (options.closedOutput) {
        if (::pipe(outputPipe) != 0) {
            ADD_FAILURE() << "cannot make a pipe: " << std::strerror(errno);
        }
        ::close(outputPipe[0]);
    }

    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (inputPipe[0] >= 0) {
            ::dup2(inputPipe[0], STDIN_FILENO);
            ::close(inputPipe[0]);
        }
        // An ignored signal stays ignored across exec, so SIGPIPE is set back to its default here
        // whatever the tests inherited.
        if (options.closedOutput) {
            ::signal(SIGPIPE, SIG_DFL);
            ::dup2(outputPipe[1], STDOUT_FILENO);
            ::close(outputPipe[1]);
        } else if (!options.outputFile.empty()) {
            // The file must exist already, as it is neither created nor emptied. A relative path
            // counts from the tests' folder, because the working directory changes only further
            // down.
            const int file = ::open(options.outputFile.c_str(), O_WRONLY);
            ::dup2(file, STDOUT_FILENO);
            ::close(file);
        } else {
            ::dup2(options.terminal ? terminal.child : ::fileno(out), STDOUT_FILENO);
        }
        // Comes after standard output is in place, so both descriptors share one file position and
        // neither overwrites the other. result.err then stays empty.
        if (options.errorToOutput) {
            ::dup2(STDOUT_FILENO, STDERR_FILENO);
        } else {
            ::dup2(options.terminal ? terminal.child : ::fileno(err), STDERR_FILENO);
        }
        if (options.terminal) {
            ::close(terminal.child);
            ::close(terminal.parent);
        }
        if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
            ::_exit(126);
        }
        // The defaults come first and the ignored signals after them; the other way round, a
        // signal named in both lists would not stay ignored.
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
            ::signal(signal, SIG_DFL);
        }
        for (const int signal : options.ignoredSignals) {
            ::signal(signal, SIG_IGN);
        }
        if (options.fileSizeLimit != 0) {
            // With the signal ignored, a write beyond the limit fails with an error that the
            // program can handle; otherwise SIGXFSZ ends a program that does not catch it.
            if (!options.fileSizeSignal) {
                ::signal(SIGXFSZ, SIG_IGN);
            }
            const rlimit limit = {static_cast<rlim_t>(options.fileSizeLimit),
                                  static_cast<rlim_t>(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.cpuSecondsLimit != 0) {
            const rlimit limit = {static_cast<rlim_t>(options.cpuSecondsLimit),
                                  static_cast<rlim_t>(options.cpuSecondsLimit)};
            ::setrlimit(RLIMIT_CPU, &limit);
        }
        ::execve(executable.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    if (outputPipe[1] >= 0) {
        ::close(outputPipe[1]);
    }
    // The child is not yet reaped here, so its number cannot belong to another process. For a
    // measured run it is the number of runmeasured, not of the program.
    if (pid > 0 && options.whileRunning) {
        options.whileRunning(pid);
    }
    int status = 0;
    bool ended = false;
    // A terminal holds little unread output, so it has to be read while the program runs.
    // readTerminal() also reaps the child, hence no second waitpid.
    if (pid > 0 && options.terminal) {
        result.out = readTerminal(terminal, pid, status);
        ended = true;
    } else if (pid > 0) {
        ended = ::waitpid(pid, &status, 0) == pid;
    }
    // Status and signal are set only for the way the child really ended; the other one keeps its
    // initial value.
    if (ended && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    if (ended && WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    }
    if (inputPipe[0] >= 0) {
        ::close(inputPipe[0]);
    }
    // Once the child has ended, no one reads what the writer has left, and
    // it may never get rid of it: a FIFO that the child never opened, or a
    // pipe that a process of Wine's still holds open.
    if (writer > 0) {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    if (options.terminal) {
        ::close(terminal.child);
        ::close(terminal.parent);
        std::fclose(out);
    } else {
        result.out = readStream(out);
    }
    result.err = readStream(err);
    if (usage != nullptr) {
        std::rewind(usage);
        long long cpuMicroseconds = 0;
        // A line "5120 250000" gives a peak of 5120 KiB and 0.25 seconds. Without a complete line,
        // as when runmeasured was killed, cpuSeconds keeps its initial value.
        if (std::fscanf(usage, "%ld %lld", &result.peakKiB, &cpuMicroseconds) == 2) {
            result.cpuSeconds = static_cast<double>(cpuMicroseconds) / 1e6;
        }
        std::fclose(usage);
    }
    return result;
}

BadBlockMount::BadBlockMount(const std::string& badblockfs, const std::string& image,
                             const std::string& folder, long long first, long long count,
                             bool shortBeforeBadSpot)
    : BadBlockMount(badblockfs,
                    shortBeforeBadSpot
                        ? std::vector<std::string>{"--short", image, std::to_string(first),
                                                   std::to_string(count), folder}
                        : std::vector<std::string>{image, std::to_string(first),
                                                   std::to_string(count), folder},
                    folder) {}

// The mount is built directly in the caller's variable, so no temporary is destroyed on return,
// which would unmount the folder at once.
BadBlockMount BadBlockMount::slowSync(const std::string& badblockfs, const std::string& backing,
                                      const std::string& folder, int milliseconds) {
    return BadBlockMount(badblockfs, {"--slow-sync", backing, std::to_string(milliseconds), folder},
                         folder);
}

BadBlockMount BadBlockMount::failingClose(const std::string& badblockfs, const std::string& backing,
                                          const std::string& folder) {
    return BadBlockMount(badblockfs, {"--failing-close", backing, folder}, folder);
}

// Returns only once the folder is mounted or the attempt has failed. Nothing is thrown: the reason
// for a failure goes to failure_.
BadBlockMount::BadBlockMount(const std::string& badblockfs,
                             const std::vector<std::string>& arguments, const std::string& folder) {
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        failure_ = std::string("/dev/fuse: ") + std::strerror(errno);
        return;
    }
    // The folder must not exist yet; one that does counts as a failure.
    if (::mkdir(folder.c_str(), 0755) != 0) {
        failure_ = folder + ": " + std::strerror(errno);
        return;
    }
    // The device number from before the mount is what the loop below compares with.
    struct stat unmounted;
    if (::stat(folder.c_str(), &unmounted) != 0) {
        failure_ = folder + ": " + std::strerror(errno);
        return;
    }
    std::FILE* err = std::tmpfile();
    std::vector<std::string> argvStrings = {badblockfs};
    argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = pointers(argvStrings);
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(::fileno(err), STDERR_FILENO);
        ::execv(badblockfs.c_str(), argv.data());
        // Standard error is the temporary file by now, so this message ends up in failure_.
        std::fprintf(stderr, "cannot run %s: %s\n", badblockfs.c_str(), std::strerror(errno));
        ::_exit(127);
    }
    // The folder is another file system once the mount is in place.
    for (int waited = 0; pid_ > 0; waited += 10) {
        struct stat status;
        if (::stat(folder.c_str(), &status) == 0 && status.st_dev != unmounted.st_dev) {
            std::fclose(err);
            return;
        }
        // The child ended before a mount appeared. It is reaped by this call, so pid_ is cleared
        // to keep the destructor from signalling a number that may belong to another process by
        // then.
        if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        // Gives up after about five seconds of sleeping, 500 rounds of 10 ms. pid_ is kept, so
        // that the destructor still ends the child.
        if (waited >= 5000) {
            break;
        }
        ::usleep(10000);
    }
    // A failed fork comes here too, without a message from the child. readStream() closes the
    // file.
    failure_ = "badblockfs did not mount: " + readStream(err);
}

BadBlockMount::~BadBlockMount() {
    // badblockfs unmounts on SIGTERM; a child that has exited already is
    // reaped here.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

bool makeLatin1Locale(const std::string& folder) {
    // The POSIX locale's definitions in another character set; localedef
    // warns of the categories that it lacks, which only -c lets pass, and
    // then exits with 1, so the locale's files tell whether it was made.
    const std::string command = "localedef -c -i POSIX -f ISO-8859-1 '" + folder + "/" +
                                kLatin1Locale + "' >/dev/null 2>&1";
    const int ignored = std::system(command.c_str());
    static_cast<void>(ignored);
    std::error_code missing;
    // The overload with an error code returns false instead of throwing when the path cannot be
    // examined.
    return fs::exists(folder + "/" + kLatin1Locale + "/LC_CTYPE", missing);
}

// A variable that is not set and one that is set to nothing both give an empty string.
std::string environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

namespace {

// Windows writes the standard streams in text mode, which ends every line with
// "\r\n"; this gives the lines with "\n" alone.
std::string fromTextMode(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            EXPECT_TRUE(i > 0 && text[i - 1] == '\r') << "a line ends without \\r: " << text;
        }
        // Drops a "\r" only directly before a "\n": "a\r\nb\rc\r\n" becomes "a\nb\rc\n". A "\r" at
        // the very end stays, since no newline follows it.
        if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') {
            lines += text[i];
        }
    }
    return lines;
}

}  // namespace

// The options are taken by value, so the launcher and the added variable do not reach the caller's
// copy. Terminal output is left as it came, with its line ends unconverted.
RunResult runUnderWine(const std::string& wine, const std::string& program, RunOptions options) {
    options.launcher = wine;
    // Wine's own messages would mix with the program's.
    options.environment.push_back("WINEDEBUG=-all");
    RunResult result = run(program, options);
    if (!options.terminal) {
        result.out = fromTextMode(result.out);
    }
    result.err = fromTextMode(result.err);
    return result;
}

// Compares the lines of many runs at once with those of a single run. `oneRun` is shell text that
// must end with its own separator; with "&" the runs overlap and the final wait holds the shell
// until they are done.
void expectNoTornLines(const std::string& folder, const std::string& oneRun) {
    const auto runs = [&](int count) {
        RunOptions options;
        options.argv = {"sh", "-c",
                        "i=0; while [ $i -lt " + std::to_string(count) + " ]; do " + oneRun +
                            " i=$((i+1)); done; wait"};
        options.environment = {"LC_ALL=C.UTF-8"};
        options.workingDirectory = folder;
        options.errorToOutput = true;
        return run("/bin/sh", options).out;
    };
    // Lines are counted without regard to order, because runs side by side may finish their lines
    // in any order. A torn line shows as an unknown key and as a missing count of the whole one.
    const auto lines = [](const std::string& text) {
        std::map<std::string, int> counted;
        std::size_t from = 0;
        for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1) {
            ++counted[text.substr(from, end - from)];
        }
        // A piece after the last newline is a torn line too.
        if (from < text.size()) {
            ++counted["(no newline) " + text.substr(from)];
        }
        return counted;
    };
    std::map<std::string, int> alone = lines(runs(1));
    // Too few different lines would prove little, and a command that printed nothing would pass;
    // the function stops here in that case.
    ASSERT_GT(alone.size(), 20u);
    constexpr int kRuns = 24;
    for (auto& [line, count] : alone) {
        // A line that one run prints twice must appear 48 times in 24 runs.
        count *= kRuns;
    }
    // Whether writes collide depends on timing, so the comparison is made three times.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(lines(runs(kRuns)), alone);
    }
}

::testing::AssertionResult hasLine(const std::string& text, const std::string& line) {
    // The newlines on both sides make only whole lines match, and the one put before the text lets
    // the first line match too. In "ab\ncd" the line "ab" is found but "cd" is not, as no newline
    // ends it.
    if (("\n" + text).find("\n" + line + "\n") != std::string::npos) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no line \"" << line << "\" in:\n" << text;
}

}  // namespace testing_support
