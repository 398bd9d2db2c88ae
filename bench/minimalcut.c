// SPDX-License-Identifier: MIT
/* The least a run of d88cut on the sample image could do: the same reads and
 * writes, made with plain system calls at offsets known in advance. It reads
 * the boot sector and the ten tracks that the cuts come from, prints the same
 * lines and writes each file through a temporary file that is synced and
 * renamed over it. It makes the same checks: which file the image is, whether
 * each name is taken by it, and the permission bits that a replaced file
 * passes on. Only bench/measure.sh uses it, to compare d88cut with. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* The sample image's layout: a 688-byte disk header, then tracks of sixteen
 * records, each a 16-byte header and 256 bytes of data. */
enum {
    kTrackStart = 688,
    kRecordHeader = 16,
    kSectorBytes = 256,
    kRecordBytes = kRecordHeader + kSectorBytes,
    kTrackBytes = 16 * kRecordBytes,
    kFirstCutTrack = 30,
    kCutTracks = 10
};

static const char kSignature[] = "DOZU  -NCS-  Sys ";
/* "Disk Aを認識しました." in Shift_JIS. */
static const char kRecognised[] =
    "Disk A\x82\xF0\x94\x46\x8E\xAF\x82\xB5\x82\xDC\x82\xB5\x82\xBD.\n";

struct Cut {
    const char* name;
    int track;
    int r;
    int sectors;
};

static const struct Cut kCuts[] = {
    {"DRIVER1", 30, 1, 4}, {"DRIVER2", 30, 5, 6}, {"MUS00", 31, 1, 48},
    {"MUS01", 34, 1, 42},  {"MUS02", 37, 1, 45},
};

static unsigned char tracks[kCutTracks * kTrackBytes];
static unsigned char file[48 * kSectorBytes];

static int writeAll(int fd, const void* data, size_t bytes) {
    return write(fd, data, bytes) == (ssize_t)bytes;
}

int main(int argc, char** argv) {
    unsigned char boot[kSectorBytes];
    char line[64];
    char temporary[64];
    size_t i;
    int image;
    struct stat imageStatus;
    if (argc != 2 || (image = open(argv[1], O_RDONLY)) < 0 || fstat(image, &imageStatus) != 0) {
        return 1;
    }
    if (pread(image, boot, sizeof boot, kTrackStart + kRecordHeader) != sizeof boot ||
        memcmp(boot + 1, kSignature, sizeof kSignature - 1) != 0) {
        return 0;
    }
    writeAll(STDOUT_FILENO, kRecognised, sizeof kRecognised - 1);
    if (pread(image, tracks, sizeof tracks, kTrackStart + kFirstCutTrack * kTrackBytes) !=
        sizeof tracks) {
        return 1;
    }
    for (i = 0; i < sizeof kCuts / sizeof kCuts[0]; ++i) {
        const struct Cut* cut = &kCuts[i];
        const size_t first = (size_t)(cut->track - kFirstCutTrack) * 16 + (size_t)(cut->r - 1);
        const size_t bytes = (size_t)cut->sectors * kSectorBytes;
        size_t s;
        int out;
        struct stat existing;
        int exists;
        for (s = 0; s < (size_t)cut->sectors; ++s) {
            memcpy(file + s * kSectorBytes, tracks + (first + s) * kRecordBytes + kRecordHeader,
                   kSectorBytes);
        }
        strcpy(line, "cutting ... ");
        strcat(line, cut->name);
        strcat(line, "\n");
        writeAll(STDOUT_FILENO, line, strlen(line));
        exists = stat(cut->name, &existing) == 0;
        if (exists && existing.st_dev == imageStatus.st_dev &&
            existing.st_ino == imageStatus.st_ino) {
            return 1;
        }
        strcpy(temporary, cut->name);
        strcat(temporary, ".tmp0");
        out = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0666);
        if (out < 0 || (exists && fchmod(out, existing.st_mode & 0777) != 0) ||
            !writeAll(out, file, bytes) || fsync(out) != 0 || close(out) != 0 ||
            rename(temporary, cut->name) != 0) {
            return 1;
        }
    }
    close(image);
    return 0;
}
