// The test pipe on Windows: an anonymous pipe of 4 KiB, read only as far as PeekNamedPipe says
// there is something.
#include <windows.h>

#include <array>

#include "tests/cli/test_pipe.h"

namespace ferd::cli {

CTestPipe::CTestPipe() : m_Reader(nullptr), m_Writer(nullptr) {
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    if (::CreatePipe(&reader, &writer, nullptr, 4096) != 0) {
        m_Reader = reader;
        m_Writer = writer;
    }
}

CTestPipe::~CTestPipe() {
    CloseReader();
    if (m_Writer != nullptr) {
        ::CloseHandle(m_Writer);
    }
}

std::string CTestPipe::ReadAvailable() {
    std::string all;
    std::array<char, 4096> chunk{};
    for (DWORD available = 0;
         m_Reader != nullptr &&
         ::PeekNamedPipe(m_Reader, nullptr, 0, nullptr, &available, nullptr) != 0 &&
         available > 0;) {
        DWORD got = 0;
        const DWORD size = available < chunk.size() ? available : DWORD{chunk.size()};
        if (::ReadFile(m_Reader, chunk.data(), size, &got, nullptr) == 0 || got == 0) {
            break;
        }
        all.append(chunk.data(), got);
    }
    return all;
}

void CTestPipe::CloseReader() {
    if (m_Reader != nullptr) {
        ::CloseHandle(m_Reader);
        m_Reader = nullptr;
    }
}

// Windows sends no signal for a broken pipe: the write fails.
CBrokenPipeIsAnError::CBrokenPipeIsAnError() = default;

CBrokenPipeIsAnError::~CBrokenPipeIsAnError() = default;

}  // namespace ferd::cli
