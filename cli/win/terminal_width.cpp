// The console: whether it draws the live line, and its width.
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
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out == nullptr || out == INVALID_HANDLE_VALUE || ::GetConsoleMode(out, &mode) == 0) {
        return false;  // a pipe or a file
    }
    // The line is redrawn with a carriage return and an erase to the line's end, which a console
    // takes once asked to read terminal sequences (Windows 10 and later); an older one gets the
    // plain lines.
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           ::SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int StdoutTerminalWidth() {
    return TerminalWidth(1);
}

}  // namespace ferd::cli
