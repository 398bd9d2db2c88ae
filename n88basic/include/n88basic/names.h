// SPDX-License-Identifier: MIT
// The names of N88-BASIC files on the host: the characters that the machine
// shows for the bytes of a name, and the host name made of them, escaped so
// that every host file system takes it and that it tells the bytes back.
//
// A host name is NAME.EXT, with the spaces that pad each field trimmed, or
// NAME when the extension is blank. A byte that the machine shows as an ASCII
// character or a half-width katakana is that character, in UTF-8; any other
// byte, and any character that some host file system refuses in a name, is
// "%" and the byte's two upper-case hex digits:
//   - the bytes without a character: 0x00-0x1F, 0x7F-0xA0, 0xE0-0xFF;
//   - / \ : * ? " < > |, and "%" itself;
//   - every "." of the name or the extension, so that the one "." left is the
//     one between them, and no name is "." or "..", or ends in a dot;
//   - the first character of a name whose part before the dot is a device
//     name of Windows (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, in any case);
//   - a name field of spaces alone, whose first space is kept as "%20".
// The trimming leaves no space at the end. The same bytes give the same name
// on every host system.
//
// Two entries whose names are the same, or differ only in the case of ASCII
// letters (one file on Windows and macOS), would be one file: the second and
// later get "%%" and their number among the entries of that name, 2 and on,
// before the dot or at the end. Escaping never makes "%%", so no entry's own
// name is one of these.
#ifndef N88BASIC_NAMES_H
#define N88BASIC_NAMES_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace d88::n88basic {

// A directory entry's name field: the name's 6 bytes, then the extension's
// 3, as stored.
inline constexpr int kNameBytes = 6;
inline constexpr int kExtensionBytes = 3;
inline constexpr int kNameFieldBytes = kNameBytes + kExtensionBytes;
using NameField = std::array<std::uint8_t, kNameFieldBytes>;

// The byte that pads both parts of the name field.
inline constexpr std::uint8_t kNamePadding = 0x20;

// The character that the machine shows for `byte`, in UTF-8: ASCII for
// 0x20-0x7E and half-width katakana U+FF61-U+FF9F for 0xA1-0xDF. Null for
// every other byte. The listings and the page take their characters from
// here too.
const char* machineCharacter(std::uint8_t byte);

// The host name of a name field, before two entries of one name are told
// apart.
std::string hostName(const NameField& field);

// The host name of each of `fields`, the name fields of a directory's entries
// in directory order, and, for an entry renamed because an earlier one has
// its name, the place in `fields` of the first entry of that name, -1 for the
// others.
struct HostName {
    std::string name;
    int sameNameAs = -1;
};
std::vector<HostName> hostNames(const std::vector<NameField>& fields);

}  // namespace d88::n88basic

#endif
