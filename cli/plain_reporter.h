// Plain lines, for logs and pipes: one per step, per finished image and per error.
#pragma once

#include <ostream>

#include "cli/progress_reporter.h"

namespace ferd::cli {

class CPlainReporter final : public IProgressReporter {
public:
    CPlainReporter(std::ostream& out, std::ostream& err) : m_Out(out), m_Err(err) {}
    void Step(const std::string& text) override;
    void Status(const std::string& text) override;
    void Range(std::int32_t lower, std::int32_t upper) override;
    void Position(std::int32_t position) override;
    void Error(ErrorId text) override;
    void Unlock() override {}
    void Execute(bool) override {}
    void Outcome(ExitCode code, std::string_view text) override;

private:
    std::ostream& m_Out;
    std::ostream& m_Err;
    std::string m_Step;
    std::string m_LastStatus;
    std::int32_t m_nUpper = 0;
};

}  // namespace ferd::cli
