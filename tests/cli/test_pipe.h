// A pipe with a small buffer (4 KiB) for output tests: its writing end as an output target, and a
// reader that takes what is there without waiting, or goes away.
#pragma once

#include <string>

#include "cli/output_writer.h"

namespace ferd::cli {

class CTestPipe {
public:
    CTestPipe();
    ~CTestPipe();
    CTestPipe(const CTestPipe&) = delete;
    CTestPipe& operator=(const CTestPipe&) = delete;

    [[nodiscard]] OutputTarget Writer() const { return m_Writer; }
    // What the pipe holds now; never waits.
    [[nodiscard]] std::string ReadAvailable();
    // The reader goes away: writes fail from now on.
    void CloseReader();

private:
    OutputTarget m_Reader;
    OutputTarget m_Writer;
};

// A write to a pipe whose reader has gone fails instead of ending the process, as ferdupdate
// makes it (SIGPIPE ignored on Linux); restored when it goes.
class CBrokenPipeIsAnError {
public:
    CBrokenPipeIsAnError();
    ~CBrokenPipeIsAnError();
    CBrokenPipeIsAnError(const CBrokenPipeIsAnError&) = delete;
    CBrokenPipeIsAnError& operator=(const CBrokenPipeIsAnError&) = delete;

private:
    void (*m_Previous)(int) = nullptr;
};

}  // namespace ferd::cli
