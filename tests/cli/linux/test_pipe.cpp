// The test pipe on Linux: pipe2 with its buffer set to one page.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <csignal>

#include "tests/cli/test_pipe.h"

namespace ferd::cli {

// When pipe2 fails both ends stay -1, which the destructor, CloseReader and ReadAvailable test for
// before they use a descriptor.
CTestPipe::CTestPipe() : m_Reader(-1), m_Writer(-1) {
    std::array<int, 2> ends{-1, -1};
    if (pipe2(ends.data(), O_CLOEXEC) == 0) {
        m_Reader = ends[0];
        m_Writer = ends[1];
        (void)fcntl(m_Writer, F_SETPIPE_SZ, 4096);
        (void)fcntl(m_Reader, F_SETFL, O_NONBLOCK);
    }
}

CTestPipe::~CTestPipe() {
    CloseReader();
    if (m_Writer >= 0) {
        close(m_Writer);
    }
}

// Takes what the pipe holds now: the reader does not block, so read returns -1 on an empty pipe
// and the loop ends.
std::string CTestPipe::ReadAvailable() {
    std::string all;
    std::array<char, 4096> chunk{};
    for (ssize_t got = 0;
         m_Reader >= 0 && (got = read(m_Reader, chunk.data(), chunk.size())) > 0;) {
        all.append(chunk.data(), static_cast<std::size_t>(got));
    }
    return all;
}

void CTestPipe::CloseReader() {
    if (m_Reader >= 0) {
        close(m_Reader);
        // Makes a second call, such as the destructor's, do nothing.
        m_Reader = -1;
    }
}

// While this lives, a write to a pipe without a reader fails with EPIPE instead of ending the
// process.
CBrokenPipeIsAnError::CBrokenPipeIsAnError() : m_Previous(std::signal(SIGPIPE, SIG_IGN)) {}

CBrokenPipeIsAnError::~CBrokenPipeIsAnError() {
    std::signal(SIGPIPE, m_Previous);
}

}  // namespace ferd::cli
