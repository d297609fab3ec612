// The terminal's width from the kernel's window size.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

#include "cli/terminal_width.h"

namespace ferd::cli {

int TerminalWidth(int fd) {
    winsize size{};
    // A terminal may answer with 0 columns when its size was never set; that counts as unknown,
    // like a failed call.
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultTerminalWidth;
}

bool StdoutShowsLiveLine() {
    const char* term = std::getenv("TERM");
    winsize size{};
    // An unknown width is passed on as none, not as the default, so TakesLiveLine can tell the two
    // apart.
    const bool sized = ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    return TakesLiveLine(isatty(STDOUT_FILENO) != 0,
                         term ? std::optional<std::string_view>(term) : std::nullopt,
                         sized ? std::optional<int>(size.ws_col) : std::nullopt);
}

int StdoutTerminalWidth() {
    return TerminalWidth(STDOUT_FILENO);
}

}  // namespace ferd::cli
