// The process's text as UTF-8, as everything inside ferdupdate keeps it: its arguments, and the
// console it writes to. On Windows argv comes in the console's code page, which loses whatever
// that cannot hold ("USB ????? ????"), and a console shows bytes in its own code page; on Linux
// both are UTF-8 already.
#pragma once

#include <string>
#include <vector>

namespace ferd::cli {

class CUtf8Process {
public:
    // Main thread, first thing. Windows: the arguments from the wide command line, and a console
    // that shows UTF-8 until this object goes (its code page is given back then).
    CUtf8Process(int argc, char** argv);
    ~CUtf8Process();
    CUtf8Process(const CUtf8Process&) = delete;
    CUtf8Process& operator=(const CUtf8Process&) = delete;

    // The arguments, the program first, as main's argc and argv; valid while this object lives.
    [[nodiscard]] int Argc() const { return static_cast<int>(m_Arguments.size()); }
    [[nodiscard]] char** Argv() { return m_Pointers.data(); }

private:
    std::vector<std::string> m_Arguments;
    std::vector<char*> m_Pointers;
    // Windows: the console's code page before, 0 for none (Linux has none to give back).
    [[maybe_unused]] unsigned m_nConsoleCodePage = 0;
};

}  // namespace ferd::cli
