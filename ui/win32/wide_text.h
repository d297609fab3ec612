// UTF-8, as the rest of the program keeps its texts, to and from the UTF-16 of the Windows API's
// wide functions, which the window uses throughout.
#pragma once

#include <string>
#include <string_view>

namespace ferd::win32 {

// Bytes that are not UTF-8 come out as U+FFFD, never as a cut text.
[[nodiscard]] std::wstring Widen(std::string_view utf8);
[[nodiscard]] std::string Narrow(std::wstring_view wide);

}  // namespace ferd::win32
