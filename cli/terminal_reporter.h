// One live line on a terminal: the step and what it is doing (with how long a wait has lasted, of
// its limit), and the whole update's progress (percent, a bar, bytes, rate, time left). The line
// is fitted to the terminal's width at every redraw, so it never wraps, even after the window was
// resized. Lines of their own (the device found, the boot decision, warnings) go above it.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "cli/phase_times.h"
#include "cli/progress_reporter.h"
#include "cli/terminal_width.h"
#include "platform/wake_fd.h"
#include "session/update_progress.h"

namespace ferd::cli {

class CTerminalReporter final : public IProgressReporter {
public:
    // Any thread: the terminal's width now.
    using Width = std::function<int()>;
    CTerminalReporter(std::ostream& out, std::ostream& err, Width width,
                      ReporterClock now = std::chrono::steady_clock::now)
        : m_Out(out), m_Err(err), m_Width(std::move(width)), m_Now(std::move(now)) {}
    // Any thread, called with no lock of the reporter's held: the line has changed.
    using Changed = std::function<void(bool force)>;
    // One line of a board of devices: the reporter draws nothing itself. Lines of their own go
    // to out and err as whole lines; changed is told when the line should be drawn again.
    CTerminalReporter(std::ostream& out, std::ostream& err, ReporterClock now, Changed changed)
        : m_Out(out),
          m_Err(err),
          m_Width([] { return 80; }),
          m_Now(std::move(now)),
          m_Changed(std::move(changed)) {}

    void Event(const UpdateEvent& event) override;
    void FirmwareSummary(const RunSummary& summary) override;
    void Summary(const RunSummary& summary) override;
    void Warning(std::string_view text) override;
    void Outcome(const OutcomeReport& report) override;
    [[nodiscard]] std::optional<std::chrono::milliseconds> TickIn() override;
    [[nodiscard]] NativeWaitable TickWaitable() const override { return m_TickWake.Waitable(); }
    void Tick() override;

    // The line as it stands now for a terminal of that many columns, without the carriage
    // return. Never longer than columns - 1: the cursor stays off the last column.
    [[nodiscard]] std::string Line(int columns) const;

    // The whole update's bytes written and to write, as far as told; whether its outcome is told.
    struct Totals {
        std::uint64_t bytes = 0, total = 0;
        bool ended = false;
    };
    [[nodiscard]] Totals WholeTotals() const;

    static constexpr std::chrono::milliseconds kRedrawEvery{100};
    // A wait shows its seconds once it has lasted this long: most answers come well before.
    static constexpr std::chrono::seconds kShowWaitAfter{1};

private:
    // Called with m_Mutex held.
    void On(const PhaseEvent& phase);
    void On(const ProgressEvent& progress);
    void On(const RetryEvent& retry);
    void On(const DeviceEvent& device);
    void On(const BootEvent& boot);
    void On(const WaitEvent& wait);
    [[nodiscard]] std::string Compose(int columns) const;
    // The seconds a running wait has lasted, when they are shown.
    [[nodiscard]] std::optional<std::chrono::seconds> ShownWait() const;
    void Redraw(bool force);
    // Tells a board that the line changed, after the lock is released.
    void TellChanged();
    void EndLine();
    // Prints a line of its own above the live line, which is drawn again below it.
    void Above(std::ostream& stream, const std::string& line);

    struct Wait {
        std::chrono::steady_clock::time_point start;
        std::chrono::milliseconds limit;
    };

    mutable std::mutex m_Mutex;
    std::ostream& m_Out;
    std::ostream& m_Err;
    Width m_Width;
    ReporterClock m_Now;
    CPhaseTimes m_Times;

    int m_nStep = 0;
    int m_nRows = 12;
    std::optional<Phase> m_Phase;
    std::optional<RetryEvent> m_Retry;  // shown until the request gets through
    std::optional<Wait> m_Wait;         // until the next event
    std::uint32_t m_nRowBytes = 0;
    std::uint32_t m_nRowTotal = 0;
    CUpdateProgress m_Progress;  // the whole update's
    std::chrono::steady_clock::time_point m_LastDraw{};
    bool m_bDrawn = false;
    bool m_bFirmwareTold = false;  // FirmwareSummary showed the firmware lines
    bool m_bEnded = false;         // the outcome is told: nothing more is drawn
    bool m_bTickDue = false;       // the main thread has a tick time: no need to wake it
    CWakeFd m_TickWake;
    Changed m_Changed;        // on a board: who draws the line
    std::string m_EndedText;  // on a board: how the update ended, shown in its line
    std::optional<std::chrono::steady_clock::time_point> m_EndedAt;  // on a board: its outcome
    std::uint64_t m_nPlanBytes = 0;  // the summary's: the whole before the first write
    int m_nChange = 0;               // on a board: 0 unchanged, 1 changed, 2 to be drawn at once
};

}  // namespace ferd::cli
