// SPDX-License-Identifier: MIT
#include "console/shiftjistext.h"
#include "console/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <ostream>
#include <string>
#include <utility>

#include "testsupport.h"

namespace {

// Runs `write` on a stream under `locale` and returns what it wrote.
template <typename Write>
std::string captured(const char* locale, Write write) {
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    EXPECT_NE(std::setlocale(LC_CTYPE, locale), nullptr) << locale;
    std::FILE* stream = std::tmpfile();
    write(stream);
    std::string result(static_cast<std::size_t>(std::ftell(stream)), '\0');
    std::rewind(stream);
    EXPECT_EQ(std::fread(result.data(), 1, result.size(), stream), result.size());
    std::fclose(stream);
    std::setlocale(LC_CTYPE, saved.c_str());
    return result;
}

// What a console text of `text`, Shift_JIS from a file or a program's own
// words, writes under `locale`.
std::string written(const char* locale, const std::string& text,
                    d88::console::Unshowable unshowable = d88::console::Unshowable::kKeepShiftJis) {
    return captured(locale, [&](std::FILE* stream) {
        d88::console::write(stream, d88::console::Text().shiftJis(text, unshowable));
    });
}

struct Case {
    const char* what;
    std::string shiftJis;
    std::string expected;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class Utf8Locale : public testing::TestWithParam<Case> {};

TEST_P(Utf8Locale, ConvertsCharactersAndEscapesTheRest) {
    EXPECT_EQ(written("C.UTF-8", GetParam().shiftJis), GetParam().expected);
}

// The same text as UTF-8 in memory, whatever the locale.
TEST_P(Utf8Locale, GivesTheSameTextInMemoryUnderAnyLocale) {
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        ASSERT_NE(std::setlocale(LC_CTYPE, locale), nullptr);
        EXPECT_EQ(d88::console::Text(d88::console::Text::Form::kUtf8)
                      .shiftJis(GetParam().shiftJis)
                      .bytes(),
                  GetParam().expected);
    }
    std::setlocale(LC_CTYPE, saved.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8Locale,
    testing::Values(Case{"ascii", "DISK A 1", "DISK A 1"},
                    Case{"kanji", "Disk A\x82\xF0\x94\x46\x8E\xAF",
                         "Disk A\xE3\x82\x92\xE8\xAA\x8D\xE8\xAD\x98"},
                    Case{"half-width katakana", "\xB1\xDF", "\xEF\xBD\xB1\xEF\xBE\x9F"},
                    Case{"code page 932 extension", "\x87\x40", "\xE2\x91\xA0"},
                    Case{"IBM extensions up to lead and trail byte FC", "\xFA\x40\xFB\xFC\xFC\x4B",
                         "\xE2\x85\xB0\xE9\xAB\x99\xE9\xBB\x91"},
                    Case{"lead byte at the end", "AB\x82", "AB\\x82"},
                    Case{"lead byte without a trail byte", "\x82 A", "\\x82 A"},
                    Case{"unassigned pair keeps the trail byte", "\x85\x40", "\\x85@"},
                    Case{"bytes that are no character", std::string("\x80\xA0\xFD\xFE\xFF", 5),
                         "\\x80\\xa0\\xfd\\xfe\\xff"},
                    Case{"control characters", std::string("\x1B[2J\n\t\0\x7F", 8),
                         "\\x1b[2J\\n\\t\\x00\\x7f"},
                    Case{"backslash", "A\\x41", "A\\\\x41"}),
    [](const testing::TestParamInfo<Case>& info) {
        std::string name;
        for (const char* c = info.param.what; *c != '\0'; ++c) {
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        }
        return name;
    });

TEST(AsciiLocale, KeepsTheShiftJisBytesOfEveryCharacter) {
    EXPECT_EQ(written("C", "Disk A\x82\xF0\x94\x46 \xB1\x85\x40"),
              "Disk A\x82\xF0\x94\x46 \xB1\x85\x40");
}

// Text from a file never reaches such a terminal as raw bytes beyond ASCII.
TEST(AsciiLocale, EscapesEveryByteBeyondAsciiWhenAsked) {
    EXPECT_EQ(written("C", "Disk A\x82\xF0 \xB1\x1B", d88::console::Unshowable::kEscape),
              "Disk A\\x82\\xf0 \\xb1\\x1b");
    // Every byte of a character is escaped, though its second byte would be
    // a letter of its own; of a pair that is no character, only the first.
    EXPECT_EQ(written("C", "\x83\x66\x94\x46", d88::console::Unshowable::kEscape),
              "\\x83\\x66\\x94\\x46");
    EXPECT_EQ(written("C", "\x85\x40", d88::console::Unshowable::kEscape), "\\x85@");
}

// A locale whose character set has a conversion from Shift_JIS but lacks most
// of its characters: what it lacks is escaped, every byte of each character,
// whoever wrote the text; what it has is converted.
class Latin1Locale : public testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::makeLatin1Locale(locales.path())) {
            GTEST_SKIP() << "no ISO-8859-1 locale can be made here (localedef or the "
                            "locale sources are missing)";
        }
    }

    // What a console text writes under the locale, which LOCPATH names only
    // while it is loaded: other locales are found where they always are.
    std::string writtenUnderLatin1(const std::string& text, d88::console::Unshowable unshowable) {
        ::setenv("LOCPATH", locales.path().c_str(), 1);
        std::string result = written(testing_support::kLatin1Locale, text, unshowable);
        ::unsetenv("LOCPATH");
        return result;
    }

    testing_support::TempDir locales;
};

TEST_F(Latin1Locale, EscapesEveryByteOfEachCharacterItLacks) {
    const struct {
        const char* what;
        std::string shiftJis;
        std::string expected;
    } cases[] = {
        {"kanji with a second byte that is a letter", "Disk A\x82\xF0\x94\x46\x8E\xAF",
         "Disk A\\x82\\xf0\\x94\\x46\\x8e\\xaf"},
        {"katakana", "\x83\x74\x83\x40", "\\x83\\x74\\x83\\x40"},
        {"half-width katakana", "\xB1", "\\xb1"},
        // U+00D7, which ISO-8859-1 holds.
        {"a character that the locale has",
         "2\x81\x7E"
         "3",
         "2\xD7"
         "3"},
        {"a pair that is no character", "\x85\x40", "\\x85@"},
        {"a lead byte without a trail byte", "\x82 A", "\\x82 A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto unshowable :
             {d88::console::Unshowable::kKeepShiftJis, d88::console::Unshowable::kEscape}) {
            EXPECT_EQ(writtenUnderLatin1(c.shiftJis, unshowable), c.expected);
        }
    }
}

TEST(AsciiLocale, StillEscapesWhatIsNoCharacter) {
    EXPECT_EQ(written("C", std::string("\x1B\x82 \xFF\\\0", 6)), "\\x1b\\x82 \\xff\\\\\\x00");
}

// Text printed between quotes shows its quotes escaped, and so does a
// sentence in UTF-8; the characters of a name for JSON, which quotes in its
// own way and gives the bytes beside them, carry no escapes at all.
TEST(Quotes, AreEscapedOnlyWhereTheTextIsPrinted) {
    EXPECT_EQ(written("C.UTF-8", "a\"b\\"), "a\\\"b\\\\");
    EXPECT_EQ(d88::console::shiftJisToUnicode("a\"b\\"), "a\"b\\");
    EXPECT_EQ(d88::console::Text(d88::console::Text::Form::kUtf8).shiftJis("a\"b\\").bytes(),
              "a\\\"b\\\\");
}

// A path or a program name is the system's bytes: what the locale takes as a
// printable character is written as it is, and every other byte as an
// escape, so that a name stays on one line and cannot drive the terminal.
TEST(CommandLineText, PrintableCharactersOfTheLocaleAndEscapes) {
    const struct {
        const char* what;
        std::string text;
        std::string utf8;
        std::string ascii;
    } cases[] = {
        {"a plain path", "dir/disk 1.d88", "dir/disk 1.d88", "dir/disk 1.d88"},
        {"quotes and backslashes stay", "a\"b\\c", "a\"b\\c", "a\"b\\c"},
        {"newline and tab", "a\nb\tc", "a\\nb\\tc", "a\\nb\\tc"},
        {"escape sequence", "\x1b]0;x\x07\x7f", "\\x1b]0;x\\x07\\x7f", "\\x1b]0;x\\x07\\x7f"},
        {"UTF-8", "\xE3\x83\x87.d88", "\xE3\x83\x87.d88", "\\xe3\\x83\\x87.d88"},
        {"a C1 control character", "a\xC2\x9BJ", "a\\xc2\\x9bJ", "a\\xc2\\x9bJ"},
        {"bytes that are no UTF-8", "\xFF\xE3\x83.d88", "\\xff\\xe3\\x83.d88",
         "\\xff\\xe3\\x83.d88"},
        {"a NUL", std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
        // Format characters, which a terminal takes as printable, change how
        // the rest shows: U+202E prints it backwards, U+200E is unseen.
        {"a right-to-left override",
         "cod.exe\xE2\x80\xAE"
         "txt.d88",
         "cod.exe\\xe2\\x80\\xaetxt.d88", "cod.exe\\xe2\\x80\\xaetxt.d88"},
        {"a left-to-right mark",
         "a\xE2\x80\x8E"
         "b",
         "a\\xe2\\x80\\x8eb", "a\\xe2\\x80\\x8eb"},
        {"a format character of four bytes", "a\xF3\xA0\x80\x81", "a\\xf3\\xa0\\x80\\x81",
         "a\\xf3\\xa0\\x80\\x81"},
        // A character cut short leaves no state behind: each of its bytes
        // is escaped.
        {"a character cut short by the end", "./x\xE3\x83", "./x\\xe3\\x83", "./x\\xe3\\x83"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [locale, expected] : {std::pair{"C.UTF-8", c.utf8}, {"C", c.ascii}}) {
            SCOPED_TRACE(locale);
            EXPECT_EQ(captured(locale,
                               [&](std::FILE* stream) {
                                   d88::console::write(stream,
                                                       d88::console::Text().commandLine(c.text));
                               }),
                      expected);
        }
    }
}

}  // namespace
