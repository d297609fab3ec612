// Windows: the arguments from GetCommandLineW, converted to UTF-8; a console's output code page
// set to UTF-8 while the program runs (pipes and files get the bytes as they are).
#include <windows.h>

#include <shellapi.h>

#include <climits>

#include "cli/utf8_process.h"

namespace ferd::cli {
namespace {

std::string Narrow(const wchar_t* wide) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 1) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(length), '\0');
    (void)::WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();  // the terminating zero
    return utf8;
}

}  // namespace

CUtf8Process::CUtf8Process(int argc, char** argv) {
    int count = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count); wide != nullptr) {
        for (int i = 0; i < count; ++i) {
            m_Arguments.push_back(Narrow(wide[i]));
        }
        ::LocalFree(wide);
    } else {
        for (int i = 0; i < argc; ++i) {  // no wide command line: what the runtime gave
            m_Arguments.emplace_back(argv[i]);
        }
    }
    for (std::string& argument : m_Arguments) {
        m_Pointers.push_back(argument.data());
    }
    m_Pointers.push_back(nullptr);

    // Only a real console has a code page to set; it is the user's, so it is given back.
    DWORD mode = 0;
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    if (::GetConsoleMode(out, &mode) != 0 || ::GetConsoleMode(err, &mode) != 0) {
        const UINT before = ::GetConsoleOutputCP();
        if (before != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8) != 0) {
            m_nConsoleCodePage = before;
        }
    }
}

CUtf8Process::~CUtf8Process() {
    if (m_nConsoleCodePage != 0) {
        (void)::SetConsoleOutputCP(m_nConsoleCodePage);
    }
}

}  // namespace ferd::cli
