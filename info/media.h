// SPDX-License-Identifier: MIT
// The names of the media types that a D88 disk header gives.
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

}  // namespace d88::info

#endif
