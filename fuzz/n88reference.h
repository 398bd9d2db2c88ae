// SPDX-License-Identifier: MIT
// A plain decoding of the N88-BASIC file system of a 2D disk, the oracle of
// the file-system fuzz target.
//
// It reads the current disk of the reference reader, which reads the input
// bytes directly, and decodes the file system by the documented rules as
// directly as it can: its own constants, every sector read where it is
// needed, chains walked with a list of the clusters taken. It fills the
// library's result types, so that the fuzz target can compare them field by
// field, but shares none of the library's code.
#ifndef FUZZ_N88REFERENCE_H
#define FUZZ_N88REFERENCE_H

#include <cstdint>
#include <vector>

#include "n88basic/filesystem.h"
#include "referencereader.h"

namespace d88::fuzz {

// The file system, with `data` left empty, and each entry's bytes, in the
// order of the entries, in `bytes`.
struct ReferenceFileSystem {
    n88basic::FileSystem fileSystem;
    std::vector<std::vector<std::uint8_t>> bytes;
};

ReferenceFileSystem referenceFileSystem(const ReferenceReader& reader);

}  // namespace d88::fuzz

#endif
