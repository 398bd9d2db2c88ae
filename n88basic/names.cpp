// SPDX-License-Identifier: MIT
#include "n88basic/names.h"

#include <cstddef>
#include <map>
#include <utility>

namespace d88::n88basic {

namespace {

constexpr int kFirstAscii = 0x20;
constexpr int kLastAscii = 0x7E;
// JIS X 0201's katakana, as Unicode's half-width forms give them.
constexpr int kFirstKatakana = 0xA1;
constexpr int kLastKatakana = 0xDF;
constexpr int kFirstHalfWidthKatakana = 0xFF61;

constexpr char kEscape = '%';
// Never made by escaping, since "%" itself is escaped.
constexpr char kRenameMark[] = "%%";
constexpr char kSeparator = '.';
// The host name of a name field of spaces alone.
constexpr char kBlankName[] = "%20";

// The characters that the machine shows, in UTF-8 and NUL-terminated; empty
// for a byte that shows none.
struct CharacterTable {
    char utf8[256][4];
};

constexpr CharacterTable makeCharacterTable() {
    CharacterTable table{};
    for (int byte = kFirstAscii; byte <= kLastAscii; ++byte) {
        table.utf8[byte][0] = static_cast<char>(byte);
    }
    for (int byte = kFirstKatakana; byte <= kLastKatakana; ++byte) {
        const int code = kFirstHalfWidthKatakana + byte - kFirstKatakana;
        table.utf8[byte][0] = static_cast<char>(0xE0 | code >> 12);
        table.utf8[byte][1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        table.utf8[byte][2] = static_cast<char>(0x80 | (code & 0x3F));
    }
    return table;
}

constexpr CharacterTable kCharacters = makeCharacterTable();

// The characters that some host file system refuses in a name, the escape
// itself, and the dot, which only the separator is.
bool escapedCharacter(std::uint8_t byte) {
    switch (byte) {
        case '/':
        case '\\':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
        case kEscape:
        case kSeparator:
            return true;
        default:
            return false;
    }
}

void appendEscaped(std::string& out, std::uint8_t byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += kEscape;
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

void appendByte(std::string& out, std::uint8_t byte, bool escape) {
    const char* character = machineCharacter(byte);
    if (character == nullptr || escape || escapedCharacter(byte)) {
        appendEscaped(out, byte);
    } else {
        out += character;
    }
}

std::uint8_t upper(std::uint8_t byte) {
    return byte >= 'a' && byte <= 'z' ? static_cast<std::uint8_t>(byte - 'a' + 'A') : byte;
}

// True when `bytes` name a device of Windows, which a file of that name,
// with any extension, would open instead.
bool deviceName(const std::uint8_t* bytes, std::size_t length) {
    static constexpr const char* kDevices[] = {"CON", "PRN", "AUX", "NUL"};
    static constexpr const char* kNumberedDevices[] = {"COM", "LPT"};
    const auto startsWith = [&](const char* word) {
        for (std::size_t i = 0; i < 3; ++i) {
            if (upper(bytes[i]) != static_cast<std::uint8_t>(word[i])) {
                return false;
            }
        }
        return true;
    };
    if (length == 3) {
        for (const char* device : kDevices) {
            if (startsWith(device)) {
                return true;
            }
        }
    } else if (length == 4 && bytes[3] >= '0' && bytes[3] <= '9') {
        for (const char* device : kNumberedDevices) {
            if (startsWith(device)) {
                return true;
            }
        }
    }
    return false;
}

// The length of the `length` bytes at `bytes` without the padding at their
// end.
std::size_t trimmed(const std::uint8_t* bytes, std::size_t length) {
    while (length > 0 && bytes[length - 1] == kNamePadding) {
        --length;
    }
    return length;
}

std::string folded(std::string name) {
    for (char& character : name) {
        character = static_cast<char>(upper(static_cast<std::uint8_t>(character)));
    }
    return name;
}

}  // namespace

const char* machineCharacter(std::uint8_t byte) {
    return kCharacters.utf8[byte][0] != 0 ? kCharacters.utf8[byte] : nullptr;
}

std::string hostName(const NameField& field) {
    const std::uint8_t* name = field.data();
    const std::uint8_t* extension = field.data() + kNameBytes;
    const std::size_t nameLength = trimmed(name, kNameBytes);
    const std::size_t extensionLength = trimmed(extension, kExtensionBytes);
    std::string out;
    if (nameLength == 0) {
        out = kBlankName;
    }
    const bool device = deviceName(name, nameLength);
    for (std::size_t i = 0; i < nameLength; ++i) {
        appendByte(out, name[i], device && i == 0);
    }
    if (extensionLength > 0) {
        out += kSeparator;
        for (std::size_t i = 0; i < extensionLength; ++i) {
            appendByte(out, extension[i], false);
        }
    }
    return out;
}

std::vector<HostName> hostNames(const std::vector<NameField>& fields) {
    std::vector<HostName> names(fields.size());
    // For each name as a host that ignores case sees it, the first entry of
    // that name and how many have it.
    std::map<std::string, std::pair<int, int>> seen;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        HostName& out = names[i];
        out.name = hostName(fields[i]);
        const auto found = seen.emplace(folded(out.name), std::make_pair(static_cast<int>(i), 1));
        if (found.second) {
            continue;
        }
        const int number = ++found.first->second.second;
        out.sameNameAs = found.first->second.first;
        // The first dot is the separator, as every other one is escaped.
        const std::size_t dot = out.name.find(kSeparator);
        out.name.insert(dot == std::string::npos ? out.name.size() : dot,
                        kRenameMark + std::to_string(number));
    }
    return names;
}

}  // namespace d88::n88basic
