// SPDX-License-Identifier: MIT
// Shift_JIS text from a file in UTF-8, for formats that are UTF-8 by
// definition. Text for a console is a console::Text (console/text.h).
#ifndef CONSOLE_SHIFTJISTEXT_H
#define CONSOLE_SHIFTJISTEXT_H

#include <string>
#include <string_view>

namespace d88::console {

// Whether a text is shown between quotes, which its own quotes must not end.
enum class Quoting { kUnquoted, kQuoted };

// `text`, Shift_JIS bytes, as UTF-8, whatever the locale, with the escapes of
// console::Text::shiftJis. Unquoted, for formats that quote in their own way,
// such as JSON, the quote is not escaped; quoted, it is, for a sentence of
// the text report given in UTF-8.
std::string shiftJisToUtf8(std::string_view text, Quoting quoting = Quoting::kUnquoted);

// `text`, Shift_JIS bytes, as the characters they are, in UTF-8, with no
// escapes: each byte that is no character becomes U+FFFD, for a format that
// gives the bytes beside the text, such as JSON, where an escape would read
// as the text's own backslash.
std::string shiftJisToUnicode(std::string_view text);

}  // namespace d88::console

#endif
