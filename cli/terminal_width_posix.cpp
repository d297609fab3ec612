// The terminal's width from the kernel's window size.
#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/terminal_width.h"

namespace ferd::cli {

int TerminalWidth(int fd) {
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultTerminalWidth;
}

bool StdoutShowsLiveLine() {
    return isatty(STDOUT_FILENO) != 0;
}

int StdoutTerminalWidth() {
    return TerminalWidth(STDOUT_FILENO);
}

}  // namespace ferd::cli
