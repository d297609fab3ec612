/*
 * Keeps the state of one update and shows it as a single terminal line that is redrawn in place.
 * Event records timing and progress, then hands the event to the matching On, which changes the
 * state and asks for a redraw; Compose builds the line from that state. With m_Changed set nothing
 * is drawn here: changes gather in m_nChange and TellChanged passes them on. The worker and the
 * main thread share the state under m_Mutex, which public methods take and the private helpers On,
 * Above, Redraw, Compose, ShownWait and EndLine expect to be held already.
 */
#include "cli/terminal_reporter.h"

#include "cli/report_lines.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace ferd::cli {
namespace {

// Both count the cells between the brackets; the brackets themselves add 2 more.
constexpr std::size_t kMinBar = 10;
constexpr std::size_t kMaxBar = 30;

// No phase yet means that the engine has not reported one; the empty text at the end is reached
// only by a value outside the listed phases.
std::string_view Activity(const std::optional<Phase>& phase) {
    if (!phase) {
        return "starting";
    }
    switch (*phase) {
        case Phase::Identify:
            return "identifying";
        case Phase::Begin:
            return "beginning";
        case Phase::BootStamp:
            return "reading boot stamp";
        case Phase::Erase:
            return "erasing";
        case Phase::Write:
            return "writing";
        case Phase::Verify:
            return "verifying";
        case Phase::Finish:
            return "finishing";
    }
    return "";
}

// A piece of the line; when the line is too wide, the pieces with the lowest keep go first.
struct Piece {
    // The text stays empty for the bar, whose cells are filled in only once the room is known.
    std::string text;
    int keep;
    bool bar = false;  // fills the room that is left, within kMinBar..kMaxBar
};

}  // namespace

void CTerminalReporter::Event(const UpdateEvent& event) {
    {
        std::lock_guard lock(m_Mutex);
        // Both notes come before On, so that a redraw it triggers already shows the new figures.
        m_Times.Note(event, m_Now());
        m_Progress.Note(event, m_Now());
        std::visit([this](const auto& e) { On(e); }, event);
    }
    TellChanged();
}

// Call this after releasing m_Mutex: it locks by itself, and the callback runs unlocked so that it
// may call Line or WholeTotals, which lock too.
void CTerminalReporter::TellChanged() {
    if (!m_Changed) {
        return;
    }
    int change = 0;
    {
        std::lock_guard lock(m_Mutex);
        // Taking and clearing the value in one locked step keeps two threads from announcing the
        // same change twice. 0 means nothing to tell, 1 an ordinary change, 2 one that should show
        // at once.
        change = std::exchange(m_nChange, 0);
    }
    if (change > 0) {
        m_Changed(change > 1);
    }
}

CTerminalReporter::Totals CTerminalReporter::WholeTotals() const {
    std::lock_guard lock(m_Mutex);
    // Before its first write, and when it never writes, a device counts with its plan's bytes.
    const std::uint64_t total = m_Progress.Total() > 0 ? m_Progress.Total() : m_nPlanBytes;
    return {.bytes = m_Progress.Bytes(), .total = total, .ended = m_bEnded};
}

void CTerminalReporter::On(const PhaseEvent& phase) {
    m_Phase = phase.phase;
    m_Retry.reset();
    m_Wait.reset();
    if (phase.row > 0) {
        m_nStep = phase.row;  // other phases keep the last row, as the window's counter does
    }
    m_nRows = phase.rows;
    // Cleared so that the new phase does not start with the percentage of the row before.
    m_nRowBytes = 0;
    m_nRowTotal = 0;
    Redraw(true);
}

void CTerminalReporter::On(const ProgressEvent& progress) {
    m_Retry.reset();
    m_Wait.reset();
    m_nRowBytes = progress.bytes;
    m_nRowTotal = progress.total;
    // A row's last progress is forced; the redraw interval could otherwise swallow its 100%.
    Redraw(progress.bytes == progress.total);
}

void CTerminalReporter::On(const RetryEvent& retry) {
    m_Retry = retry;  // a resend within the wait: the wait goes on
    Redraw(true);
}

void CTerminalReporter::On(const DeviceEvent& device) {
    // Ended before Above, whose redraw would otherwise still show the wait's seconds.
    m_Wait.reset();
    Above(m_Out, DeviceLine(device));
}

void CTerminalReporter::On(const BootEvent& boot) {
    m_Wait.reset();
    Above(m_Out, BootLine(boot));
}

void CTerminalReporter::On(const WaitEvent& wait) {
    m_Wait = Wait{.start = m_Now(), .limit = wait.limit};  // nothing to show for a second
    // With a tick due the main thread wakes by itself and asks TickIn again, so no wake-up is
    // needed.
    if (!m_bTickDue) {
        m_TickWake.Raise();  // the main thread sleeps with no time-out: it asks again
    }
}

std::optional<std::chrono::milliseconds> CTerminalReporter::TickIn() {
    using std::chrono::milliseconds;
    std::lock_guard lock(m_Mutex);
    // Clearing the wake-up and m_bTickDue under the lock that On holds means a wait that begins
    // later raises it again and is not missed.
    m_TickWake.Clear();
    m_bTickDue = false;
    if (m_bEnded || !m_Wait) {
        return std::nullopt;
    }
    const auto elapsed = m_Now() - m_Wait->start;
    if (elapsed >= m_Wait->limit) {
        return std::nullopt;  // the shown seconds stop at the limit; the engine ends the wait
    }
    m_bTickDue = true;
    // Aims at the next whole second of the wait: after 2.3 s the target is 3 s, so the result is
    // 700 ms. Rounding up keeps the wake-up from coming just before the second changes.
    const auto next = std::chrono::floor<std::chrono::seconds>(elapsed) + std::chrono::seconds{1};
    return std::chrono::ceil<milliseconds>(next - elapsed);
}

void CTerminalReporter::Tick() {
    {
        std::lock_guard lock(m_Mutex);
        // A wait still too short to be shown causes no redraw.
        if (ShownWait()) {
            Redraw(true);
        }
    }
    TellChanged();
}

std::optional<std::chrono::seconds> CTerminalReporter::ShownWait() const {
    if (m_bEnded || !m_Wait) {
        return std::nullopt;
    }
    // Capped at the limit, so a late tick never shows more seconds than the wait allows.
    const auto elapsed = std::chrono::floor<std::chrono::seconds>(
        std::min<std::chrono::steady_clock::duration>(m_Now() - m_Wait->start, m_Wait->limit));
    if (elapsed < kShowWaitAfter) {
        return std::nullopt;
    }
    return elapsed;
}

// Prints a lasting line without leaving remains of the live one: erase, write, draw again below.
void CTerminalReporter::Above(std::ostream& stream, const std::string& line) {
    if (m_Changed) {
        stream << line << std::endl;  // the board prints it above itself at its next drawing
        m_nChange = 2;
        return;
    }
    if (m_bEnded) {
        stream << line << std::endl;
        return;
    }
    if (m_bDrawn) {
        // Flushed before the write because stream may be m_Err, and the erasure has to reach the
        // terminal first.
        m_Out << "\r\x1b[K" << std::flush;
    }
    stream << line << std::endl;
    if (m_bDrawn) {
        Redraw(true);
    }
}

void CTerminalReporter::FirmwareSummary(const RunSummary& summary) {
    std::lock_guard lock(m_Mutex);
    EndLine();
    WriteFirmwareLines(m_Out, summary);
    m_bFirmwareTold = true;
}

void CTerminalReporter::Summary(const RunSummary& summary) {
    {
        std::lock_guard lock(m_Mutex);
        EndLine();
        WritePortLines(m_Out, summary);
        if (!m_bFirmwareTold) {
            WriteFirmwareLines(m_Out, summary);
        }
        // WholeTotals falls back on this until m_Progress knows a total.
        m_nPlanBytes = summary.bytes;
        m_nChange = 2;
    }
    TellChanged();
}

void CTerminalReporter::Warning(std::string_view text) {
    {
        std::lock_guard lock(m_Mutex);
        Above(m_Err, WarningLine(text));
    }
    TellChanged();
}

void CTerminalReporter::Outcome(const OutcomeReport& report) {
    {
        std::lock_guard lock(m_Mutex);
        EndLine();
        // From here on Redraw draws no live line, Above writes plainly and TickIn asks for no more
        // ticks.
        m_bEnded = true;
        m_Wait.reset();
        OutcomeReport timed = report;
        // The durations come from this reporter's own timing, put into a copy because the report
        // is const.
        timed.writeSeconds = m_Times.WriteSeconds(m_Now());
        timed.verifySeconds = m_Times.VerifySeconds(m_Now());
        WriteOutcomeLines(m_Out, m_Err, timed);
        m_Retry.reset();
        // Freezes the time that Compose uses for rate and time left; a line asked for later would
        // otherwise see the rate sink.
        m_EndedAt = m_Now();
        m_EndedText = std::string(ResultName(report.result));
        if (!report.error.empty()) {
            m_EndedText.append(": ").append(report.error);
        }
        m_nChange = 2;
    }
    TellChanged();
}

std::string CTerminalReporter::Line(int columns) const {
    std::lock_guard lock(m_Mutex);
    return Compose(columns);
}

// Does not lock, since Redraw calls it with m_Mutex held; Line is the locking way in.
std::string CTerminalReporter::Compose(int columns) const {
    std::string activity(m_EndedText.empty() ? std::string(Activity(m_Phase)) : m_EndedText);
    if ((m_Phase == Phase::Write || m_Phase == Phase::Verify) && m_nRowTotal > 0) {
        activity += ' ';
        activity += PercentText(m_nRowBytes, m_nRowTotal);
    }
    if (m_Retry) {
        activity.append(" retry ")
            .append(std::to_string(m_Retry->attempt))
            .append("/")
            .append(std::to_string(m_Retry->maxAttempts));
    }
    if (const auto waited = ShownWait()) {
        // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
        activity.append(" ")
            .append(std::to_string(waited->count()))
            .append(" s / ")
            .append(std::to_string(std::chrono::floor<std::chrono::seconds>(m_Wait->limit).count()))
            .append(" s");
    }
    std::vector<Piece> pieces = {
        {std::string("[")
             .append(std::to_string(m_nStep))
             .append("/")
             .append(std::to_string(m_nRows))
             .append("]"),
         7},
        {activity, 6},
    };
    const std::uint64_t overallBytes = m_Progress.Bytes();
    const std::uint64_t overallTotal = m_Progress.Total();
    // Without a total there is nothing to divide by, so the line is only the step and the
    // activity.
    if (overallTotal > 0) {
        pieces.push_back(
            {std::string("| all ").append(PercentText(overallBytes, overallTotal)), 5});
        pieces.push_back({"", 0, true});
        pieces.push_back({ProgressBytesText(overallBytes, overallTotal), 2});
        // An ended update keeps the rate it ended with.
        const auto now = m_EndedAt.value_or(m_Now());
        if (const auto rate = m_Progress.Rate(now)) {
            char text[32];
            // The rate is in bytes per second: 1536 shows as "1.5 KiB/s".
            std::snprintf(text, sizeof text, "%.1f KiB/s", *rate / 1024.0);
            pieces.push_back({text, 1});
        }
        if (const auto left = m_Progress.SecondsLeft(now)) {
            pieces.push_back({DurationText(*left) + " left", 4});
        }
    }

    // The last column stays free: a character there leaves the cursor waiting to wrap.
    const std::size_t room = static_cast<std::size_t>(std::max(columns - 1, 1));
    // Counts one space between pieces and the bar at its smallest, 12 cells with brackets, so the
    // bar gives way before it would shrink below kMinBar.
    const auto width = [&pieces] {
        std::size_t total = 0;
        for (const Piece& piece : pieces) {
            total += (total > 0 ? 1 : 0) + (piece.bar ? kMinBar + 2 : piece.text.size());
        }
        return total;
    };
    // On a narrowing terminal the bar goes first, then rate, bytes, time left, the overall
    // percentage and the activity. The step counter has the highest keep and stays.
    while (pieces.size() > 1 && width() > room) {
        pieces.erase(
            std::min_element(pieces.begin(), pieces.end(),
                             [](const Piece& a, const Piece& b) { return a.keep < b.keep; }));
    }
    // The bar takes the spare room on top of its minimum: with room 79 and a width of 70 it gets
    // 10 + 9 = 19 cells. The inner min keeps the unsigned subtraction from wrapping when a lone
    // piece is wider than the room.
    const std::size_t barWidth = std::min(kMaxBar, kMinBar + room - std::min(room, width()));
    const double fraction =
        overallTotal > 0 ? static_cast<double>(overallBytes) / static_cast<double>(overallTotal)
                         : 0.0;
    std::string line;
    for (const Piece& piece : pieces) {
        if (!line.empty()) {
            line += ' ';
        }
        if (piece.bar) {
            // Rounded down: half of 19 cells fills 9 and leaves 10 dots. The min keeps barWidth -
            // filled from wrapping if the fraction exceeds 1.
            const auto filled = std::min(
                barWidth, static_cast<std::size_t>(fraction * static_cast<double>(barWidth)));
            // Appended piece by piece: g++ 12 at -O3 misreads "[" + std::string as overlapping.
            line += '[';
            line.append(filled, '#');
            line.append(barWidth - filled, '.');
            line += ']';
        } else {
            line += piece.text;
        }
    }
    // Cuts the one piece that may still be too wide after the others were dropped.
    return line.substr(0, room);
}

void CTerminalReporter::Redraw(bool force) {
    if (m_Changed) {
        // The max keeps an urgent change urgent when an ordinary one follows before TellChanged
        // collects it.
        m_nChange = std::max(m_nChange, force ? 2 : 1);  // the board draws, at its own pace
        return;
    }
    if (m_bEnded) {
        return;
    }
    const auto now = m_Now();
    // Unforced redraws closer together than kRedrawEvery are skipped; the state is kept, so the
    // next drawing shows it.
    if (!force && m_bDrawn && now - m_LastDraw < kRedrawEvery) {
        return;
    }
    m_LastDraw = now;
    // Overwrites from the first column and then erases to the line's end, which removes the tail
    // of a longer line drawn before.
    m_Out << "\r" << Compose(m_Width()) << "\x1b[K" << std::flush;
    m_bDrawn = true;
}

// Leaves the last drawing visible and moves below it; without a drawn line it does nothing, so
// calling it again adds no blank line.
void CTerminalReporter::EndLine() {
    if (m_bDrawn) {
        m_Out << "\n";
        m_bDrawn = false;
    }
}

}  // namespace ferd::cli
