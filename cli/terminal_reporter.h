// One live line on a terminal: step, activity, bytes acknowledged, a bar, rate and time left.
#pragma once

#include <chrono>
#include <functional>
#include <ostream>

#include "cli/progress_reporter.h"

namespace ferd::cli {

class CTerminalReporter final : public IProgressReporter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    CTerminalReporter(std::ostream& out, std::ostream& err,
                      Clock now = std::chrono::steady_clock::now)
        : m_Out(out), m_Err(err), m_Now(std::move(now)) {}

    void Step(const std::string& text) override;
    void Status(const std::string& text) override;
    void Range(std::int32_t lower, std::int32_t upper) override;
    void Position(std::int32_t position) override;
    void Error(ErrorId text) override;
    void Unlock() override {}
    void Execute(bool) override {}
    void Outcome(ExitCode code, std::string_view text) override;

    // The line as it stands now, without the carriage return.
    [[nodiscard]] std::string Line() const;

private:
    void Redraw(bool force);

    std::ostream& m_Out;
    std::ostream& m_Err;
    Clock m_Now;
    std::string m_Step = "0/12";
    std::string m_Activity = "starting";
    bool m_bWriting = false;
    std::int32_t m_nUpper = 0;
    std::int32_t m_nPosition = 0;
    std::chrono::steady_clock::time_point m_WriteStart{};
    std::chrono::steady_clock::time_point m_LastDraw{};
    bool m_bDrawn = false;
};

}  // namespace ferd::cli
