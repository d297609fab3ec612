// One JSON object per line for every display operation and the outcome, for other programs.
#pragma once

#include <ostream>

#include "cli/progress_reporter.h"

namespace ferd::cli {

class CJsonReporter final : public IProgressReporter {
public:
    explicit CJsonReporter(std::ostream& out) : m_Out(out) {}
    void Step(const std::string& text) override;
    void Status(const std::string& text) override;
    void Range(std::int32_t lower, std::int32_t upper) override;
    void Position(std::int32_t position) override;
    void Error(ErrorId text) override;
    void Unlock() override;
    void Execute(bool enabled) override;
    void Outcome(ExitCode code, std::string_view text) override;

private:
    std::ostream& m_Out;
};

}  // namespace ferd::cli
