// SPDX-License-Identifier: MIT
// Unit tests of the reader's decoding of little-endian fields and of the
// text of every error it reports.
#include <cerrno>
#include <cstring>

#include "d88imagetest.h"

namespace reader_test {
namespace {

TEST(LittleEndianTest, DecodesBytesInFileOrder) {
    struct Case {
        std::array<std::uint8_t, 4> bytes;
        std::uint16_t le16;
        std::uint32_t le32;
    };
    const std::vector<Case> cases = {
        {{0xB0, 0x02, 0x00, 0x00}, 0x02B0, 688},
        {{0x00, 0x01, 0x00, 0x00}, 256, 256},
        {{0x12, 0x34, 0x56, 0x78}, 0x3412, 0x78563412},
        // High bytes of 0x80 and above must not sign-extend into other bytes.
        {{0x80, 0x00, 0x00, 0x00}, 0x0080, 0x00000080},
        {{0x00, 0x80, 0x00, 0x80}, 0x8000, 0x80008000},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFF, 0xFFFFFFFF},
        {{0xF0, 0xFF, 0xFF, 0xFF}, 0xFFF0, 0xFFFFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        EXPECT_EQ(d88::readLe16(c.bytes.data()), c.le16);
        EXPECT_EQ(d88::readLe32(c.bytes.data()), c.le32);
    }
}

// Every error that the reader reports has its text, the stream bound's
// included.
TEST(ErrorTextTest, NamesEveryError) {
    const struct {
        int error;
        std::string text;
    } cases[] = {
        {EFBIG, "a stream is read into memory only up to 128 MiB"},
        {EIO, std::strerror(EIO)},
        {ENOENT, std::strerror(ENOENT)},
        {EISDIR, std::strerror(EISDIR)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d88::errorText(c.error), c.text) << c.error;
    }
}

}  // namespace
}  // namespace reader_test
