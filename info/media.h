// SPDX-License-Identifier: MIT
// The names of the media types that a D88 disk header gives, and of the
// states that its sector headers store.
#ifndef INFO_MEDIA_H
#define INFO_MEDIA_H

namespace d88::info {

// "2D", "2DD", "2HD", "1D", "1DD", or "unknown".
inline const char* mediaName(int type) {
    switch (type) {
        case 0x00:
            return "2D";
        case 0x10:
            return "2DD";
        case 0x20:
            return "2HD";
        case 0x30:
            return "1D";
        case 0x40:
            return "1DD";
        default:
            return "unknown";
    }
}

// The words for a controller's status as a sector header stores it, such as
// "data CRC error"; null for a status that has none.
inline const char* statusName(int status) {
    switch (status) {
        case 0x10:
            return "deleted data";
        case 0xA0:
            return "ID CRC error";
        case 0xB0:
            return "data CRC error";
        case 0xE0:
            return "no address mark";
        case 0xF0:
            return "no data mark";
        default:
            return nullptr;
    }
}

// "double" or "single" for the density byte of a sector header; null for
// another value.
inline const char* densityName(int density) {
    switch (density) {
        case 0x00:
            return "double";
        case 0x40:
            return "single";
        default:
            return nullptr;
    }
}

}  // namespace d88::info

#endif
