// Fitting a text of several lines into a static control that clips: each line longer than the
// control is cut in its middle, so that both ends of a folder path stay readable.
#pragma once

#include <string>
#include <string_view>

#include "ui/win32/windows_api.h"

namespace ferd::win32 {

// GUI thread: text, each line fitted to control's width in control's font.
[[nodiscard]] std::wstring ElideLines(HWND control, std::wstring_view text);

}  // namespace ferd::win32
