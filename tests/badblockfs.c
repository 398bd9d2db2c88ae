// SPDX-License-Identifier: MIT
/* A FUSE file system for the tests, with two modes. In the first it serves
 * one image file as a disk with a bad spot serves it. Every read request that
 * touches the bad bytes fails whole with EIO, and every other one is served in
 * full.
 *
 *   badblockfs [--short] IMAGE FIRST COUNT MOUNTPOINT
 *
 * serves IMAGE, read only, as MOUNTPOINT/disk.d88, with COUNT bad bytes from
 * offset FIRST on. With --short, a request that starts before the bad bytes
 * and reaches into them gets the bytes before them, a short read, as a
 * driver that gives what it read before a bad block; the next request, which
 * starts at them, fails. The file is opened for direct I/O, so that no page
 * cache or read-ahead stands between a program and the file system: each read
 * of the program comes as one request of the size it asked for (up to the
 * largest request, 128 KiB), as from a disk.
 *
 * In the second it serves a folder as a slow USB stick does, whose syncs take
 * their time:
 *
 *   badblockfs --slow-sync FOLDER MILLISECONDS MOUNTPOINT
 *
 * serves the files of FOLDER, read and write, as those of MOUNTPOINT, and each
 * sync of a file waits MILLISECONDS before it syncs the file of FOLDER. One
 * request is served at a time, so a program's next request waits too.
 *
 * In the third it serves a folder as a file system does that reports a failed
 * write only when the file is closed, as NFS or a quota may:
 *
 *   badblockfs --failing-close FOLDER MOUNTPOINT
 *
 * serves the files of FOLDER as the second mode does, with no wait: every
 * write and every sync is taken, and every close of a file fails with ENOSPC.
 *
 * It runs in the foreground until it is unmounted or terminated; the file, or
 * the folder's files, appear once the mount is in place. */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const char kFileName[] = "/disk.d88";

static int image = -1;
static off_t imageSize;
static off_t badFirst;
static off_t badEnd;
static int shortBeforeBad;

static void* initialise(struct fuse_conn_info* connection, struct fuse_config* config) {
    (void)connection;
    config->direct_io = 1;
    config->kernel_cache = 0;
    return NULL;
}

static int getAttributes(const char* path, struct stat* status, struct fuse_file_info* file) {
    (void)file;
    memset(status, 0, sizeof *status);
    if (strcmp(path, "/") == 0) {
        status->st_mode = S_IFDIR | 0755;
        status->st_nlink = 2;
        return 0;
    }
    if (strcmp(path, kFileName) == 0) {
        status->st_mode = S_IFREG | 0444;
        status->st_nlink = 1;
        status->st_size = imageSize;
        return 0;
    }
    return -ENOENT;
}

static int openFile(const char* path, struct fuse_file_info* file) {
    if (strcmp(path, kFileName) != 0) {
        return -ENOENT;
    }
    if ((file->flags & O_ACCMODE) != O_RDONLY) {
        return -EROFS;
    }
    file->direct_io = 1;
    return 0;
}

static int readFile(const char* path, char* buffer, size_t bytes, off_t offset,
                    struct fuse_file_info* file) {
    (void)path;
    (void)file;
    if (offset < badEnd && offset + (off_t)bytes > badFirst) {
        if (!shortBeforeBad || offset >= badFirst) {
            return -EIO;
        }
        bytes = (size_t)(badFirst - offset);
    }
    const ssize_t got = pread(image, buffer, bytes, offset);
    return got < 0 ? -errno : (int)got;
}

/* The folder modes: each path of the mount is that path in the folder. */
static int folder = -1;
static long syncMilliseconds;

/* The path of the mount as a path relative to the folder. */
static const char* inFolder(const char* path) { return path[1] == '\0' ? "." : path + 1; }

static void* slowInitialise(struct fuse_conn_info* connection, struct fuse_config* config) {
    (void)connection;
    /* A file that is removed while it is open goes from the folder at once,
     * as from a disk, not when it is closed; it is still served through its
     * descriptor. */
    config->hard_remove = 1;
    return NULL;
}

static int slowGetAttributes(const char* path, struct stat* status, struct fuse_file_info* file) {
    const int failed = file != NULL ? fstat((int)file->fh, status)
                                    : fstatat(folder, inFolder(path), status, AT_SYMLINK_NOFOLLOW);
    return failed != 0 ? -errno : 0;
}

static int slowOpen(const char* path, struct fuse_file_info* file) {
    const int descriptor = openat(folder, inFolder(path), file->flags);
    if (descriptor < 0) {
        return -errno;
    }
    file->fh = (uint64_t)descriptor;
    return 0;
}

static int slowCreate(const char* path, mode_t mode, struct fuse_file_info* file) {
    const int descriptor = openat(folder, inFolder(path), file->flags | O_CREAT, mode);
    if (descriptor < 0) {
        return -errno;
    }
    file->fh = (uint64_t)descriptor;
    return 0;
}

static int slowRead(const char* path, char* buffer, size_t bytes, off_t offset,
                    struct fuse_file_info* file) {
    (void)path;
    const ssize_t got = pread((int)file->fh, buffer, bytes, offset);
    return got < 0 ? -errno : (int)got;
}

static int slowWrite(const char* path, const char* buffer, size_t bytes, off_t offset,
                     struct fuse_file_info* file) {
    (void)path;
    const ssize_t written = pwrite((int)file->fh, buffer, bytes, offset);
    return written < 0 ? -errno : (int)written;
}

static int slowSync(const char* path, int dataOnly, struct fuse_file_info* file) {
    (void)path;
    (void)dataOnly;
    const struct timespec wait = {syncMilliseconds / 1000, syncMilliseconds % 1000 * 1000000};
    nanosleep(&wait, NULL);
    return fsync((int)file->fh) != 0 ? -errno : 0;
}

static int failingFlush(const char* path, struct fuse_file_info* file) {
    (void)path;
    (void)file;
    return -ENOSPC;
}

static int slowRelease(const char* path, struct fuse_file_info* file) {
    (void)path;
    close((int)file->fh);
    return 0;
}

static int slowRename(const char* from, const char* to, unsigned int flags) {
    if (flags != 0) {
        return -EINVAL;
    }
    return renameat(folder, inFolder(from), folder, inFolder(to)) != 0 ? -errno : 0;
}

static int slowUnlink(const char* path) {
    return unlinkat(folder, inFolder(path), 0) != 0 ? -errno : 0;
}

static int slowChangeMode(const char* path, mode_t mode, struct fuse_file_info* file) {
    const int failed =
        file != NULL ? fchmod((int)file->fh, mode) : fchmodat(folder, inFolder(path), mode, 0);
    return failed != 0 ? -errno : 0;
}

static int slowTruncate(const char* path, off_t size, struct fuse_file_info* file) {
    int failed;
    if (file != NULL) {
        failed = ftruncate((int)file->fh, size);
    } else {
        const int descriptor = openat(folder, inFolder(path), O_WRONLY);
        failed = descriptor < 0 || ftruncate(descriptor, size) != 0;
        if (descriptor >= 0) {
            close(descriptor);
        }
    }
    return failed != 0 ? -errno : 0;
}

/* Serves FOLDER; with `failingClose`, every close of a file fails. */
static int serveFolder(char* program, const char* path, const char* milliseconds, int failingClose,
                       char* mountPoint) {
    folder = open(path, O_RDONLY | O_DIRECTORY);
    if (folder < 0) {
        fprintf(stderr, "%s: %s: %s\n", program, path, strerror(errno));
        return 1;
    }
    syncMilliseconds = strtol(milliseconds, NULL, 0);
    static struct fuse_operations operations = {
        .getattr = slowGetAttributes,
        .open = slowOpen,
        .create = slowCreate,
        .read = slowRead,
        .write = slowWrite,
        .fsync = slowSync,
        .release = slowRelease,
        .rename = slowRename,
        .unlink = slowUnlink,
        .chmod = slowChangeMode,
        .truncate = slowTruncate,
        .init = slowInitialise,
    };
    if (failingClose) {
        operations.flush = failingFlush;
    }
    char* fuseArguments[] = {program, "-f", "-s", "-o", "default_permissions", mountPoint, NULL};
    return fuse_main(6, fuseArguments, &operations, NULL);
}

int main(int argc, char** argv) {
    if (argc == 5 && strcmp(argv[1], "--slow-sync") == 0) {
        return serveFolder(argv[0], argv[2], argv[3], 0, argv[4]);
    }
    if (argc == 4 && strcmp(argv[1], "--failing-close") == 0) {
        return serveFolder(argv[0], argv[2], "0", 1, argv[3]);
    }
    char** operands = argv + 1;
    if (argc == 6 && strcmp(operands[0], "--short") == 0) {
        shortBeforeBad = 1;
        ++operands;
    } else if (argc != 5) {
        fprintf(stderr,
                "usage: %s [--short] IMAGE FIRST COUNT MOUNTPOINT\n"
                "       %s --slow-sync FOLDER MILLISECONDS MOUNTPOINT\n"
                "       %s --failing-close FOLDER MOUNTPOINT\n",
                argv[0], argv[0], argv[0]);
        return 2;
    }
    image = open(operands[0], O_RDONLY);
    struct stat status;
    if (image < 0 || fstat(image, &status) != 0) {
        fprintf(stderr, "%s: %s: %s\n", argv[0], operands[0], strerror(errno));
        return 1;
    }
    imageSize = status.st_size;
    badFirst = strtoll(operands[1], NULL, 0);
    badEnd = badFirst + strtoll(operands[2], NULL, 0);

    static const struct fuse_operations operations = {
        .getattr = getAttributes,
        .open = openFile,
        .read = readFile,
        .init = initialise,
    };
    /* In the foreground and single-threaded; root may use the file system as
     * any user. */
    char* mount = operands[3];
    char* fuseArguments[] = {argv[0], "-f", "-s", "-o", "ro,default_permissions", mount, NULL};
    return fuse_main(6, fuseArguments, &operations, NULL);
}
