// SPDX-License-Identifier: MIT
// Shift_JIS text from a file in UTF-8, for formats that are UTF-8 by
// definition and give the text's bytes beside it. Text for a console, or a
// sentence in UTF-8, is a console::Text (console/text.h).
#ifndef CONSOLE_SHIFTJISTEXT_H
#define CONSOLE_SHIFTJISTEXT_H

#include <string>
#include <string_view>

namespace d88::console {

// `text`, Shift_JIS bytes, as the characters they are, in UTF-8, with no
// escapes: each byte that is no character becomes U+FFFD, for a format that
// gives the bytes beside the text, such as JSON, where an escape would read
// as the text's own backslash.
std::string shiftJisToUnicode(std::string_view text);

}  // namespace d88::console

#endif
