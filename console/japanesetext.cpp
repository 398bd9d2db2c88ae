/*
 * Chooses between the UTF-8 and Shift_JIS bytes afresh at each call; on Windows always Shift_JIS.
 */
#include "console/japanesetext.h"

#include <cstring>

#ifndef _WIN32
#include <langinfo.h>
#endif

namespace {

bool terminalIsUtf8() {
#ifdef _WIN32
    return false;
#else
    // The match is exact: a codeset spelled "utf8" selects Shift_JIS.
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
#endif
}

}  // namespace

void writeJapanese(std::FILE* stream, const JapaneseText& text) {
    std::fputs(terminalIsUtf8() ? text.utf8 : text.shiftJis, stream);
}
