// SPDX-License-Identifier: MIT
/* A FUSE file system for the tests: it serves one image file as a disk with a
 * bad spot serves it. Every read request that touches the bad bytes fails
 * whole with EIO, and every other one is served in full.
 *
 *   badblockfs [--short] IMAGE FIRST COUNT MOUNTPOINT
 *
 * serves IMAGE, read only, as MOUNTPOINT/disk.d88, with COUNT bad bytes from
 * offset FIRST on. With --short, a request that starts before the bad bytes
 * and reaches into them gets the bytes before them, a short read, as a
 * driver that gives what it read before a bad block; the next request, which
 * starts at them, fails. The file is opened for direct I/O, so that no page cache
 * or read-ahead stands between a program and the file system: each read of
 * the program comes as one request of the size it asked for (up to the
 * largest request, 128 KiB), as from a disk. It runs in the foreground until
 * it is unmounted or terminated; the file appears once the mount is in
 * place. */
#define FUSE_USE_VERSION 31
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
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

int main(int argc, char** argv) {
    char** operands = argv + 1;
    if (argc == 6 && strcmp(operands[0], "--short") == 0) {
        shortBeforeBad = 1;
        ++operands;
    } else if (argc != 5) {
        fprintf(stderr, "usage: %s [--short] IMAGE FIRST COUNT MOUNTPOINT\n", argv[0]);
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
