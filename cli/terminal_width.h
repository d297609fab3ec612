// What the live progress line needs to know of the terminal: whether standard output is one that
// shows it, and how wide it is.
#pragma once

namespace ferd::cli {

// The width assumed for a terminal that does not say.
inline constexpr int kDefaultTerminalWidth = 80;

// The columns of the terminal on fd; kDefaultTerminalWidth when it has none or does not say.
[[nodiscard]] int TerminalWidth(int fd);

// Main thread. Whether standard output is a terminal that gets the live line, redrawn in place:
// on Windows a console that reads terminal sequences (asked to, where it can).
[[nodiscard]] bool StdoutShowsLiveLine();

// Any thread. TerminalWidth of standard output.
[[nodiscard]] int StdoutTerminalWidth();

}  // namespace ferd::cli
