// What the live progress line needs to know of the terminal: whether standard output is one that
// shows it, and how wide it is.
#pragma once

#include <optional>
#include <string_view>

namespace ferd::cli {

// The width assumed for a terminal that does not say.
inline constexpr int kDefaultTerminalWidth = 80;

// The columns of the terminal on fd; kDefaultTerminalWidth when it has none or does not say.
[[nodiscard]] int TerminalWidth(int fd);

// Whether a terminal gets the live line: one that says its width, whose TERM is set and is not
// "dumb" (a terminal that can't erase a line, an editor's shell buffer). term is nothing when
// TERM is not set.
[[nodiscard]] constexpr bool TakesLiveLine(bool isTerminal, std::optional<std::string_view> term,
                                           std::optional<int> width) {
    return isTerminal && term && !term->empty() && *term != "dumb" && width && *width > 0;
}

// Main thread. Whether standard output is a terminal that gets the live line, redrawn in place:
// on Linux as TakesLiveLine says, on Windows a console that reads terminal sequences (asked to,
// where it can).
[[nodiscard]] bool StdoutShowsLiveLine();

// Any thread. TerminalWidth of standard output.
[[nodiscard]] int StdoutTerminalWidth();

}  // namespace ferd::cli
