// The console's width; the live line is not drawn on Windows yet (plain lines instead), so the
// width only serves what asks for it.
#include <windows.h>

#include <io.h>

#include "cli/terminal_width.h"

namespace ferd::cli {

int TerminalWidth(int fd) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (handle != INVALID_HANDLE_VALUE && ::GetConsoleScreenBufferInfo(handle, &info) != 0) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 0) {
            return columns;
        }
    }
    return kDefaultTerminalWidth;
}

bool StdoutShowsLiveLine() {
    return false;
}

int StdoutTerminalWidth() {
    return TerminalWidth(1);
}

}  // namespace ferd::cli
