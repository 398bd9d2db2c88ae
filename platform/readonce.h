// SPDX-License-Identifier: MIT
// The one read of the system that readAt repeats until it has its bytes;
// each system's file defines it.
#ifndef PLATFORM_READONCE_H
#define PLATFORM_READONCE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace d88::platform {

// One read of the system at `offset`: the bytes read, 0 at the end of the
// file, -1 with errno set when the read fails.
std::int64_t readOnce(std::FILE* file, std::int64_t offset, std::uint8_t* buffer,
                      std::size_t bytes);

}  // namespace d88::platform

#endif
