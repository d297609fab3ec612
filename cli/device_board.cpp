/*
 * Worker calls arrive through Queue and Changed, which record under m_Mutex what is new and raise
 * m_Wake. The drawing side waits on that, asks DrawIn how long to hold back, and calls Draw, which
 * takes the pending lines, prints them and repaints the block over the old one. m_nDrawnLines
 * carries the block's height from one Draw to the next, so each line must fill at most one
 * terminal row.
 */
#include "cli/device_board.h"

#include <algorithm>
#include <cstdio>

namespace ferd::cli {

// m_Start reads m_Now, and both sinks capture this; the members' declaration order makes m_Now
// ready first.
CDeviceBoard::CDeviceBoard(std::ostream& out, std::ostream& err, Width width, ReporterClock now)
    : m_Out(out),
      m_Err(err),
      m_Width(std::move(width)),
      m_Now(std::move(now)),
      m_Start(m_Now()),
      m_OutSink([this](const std::string& line) { Queue(false, line); }),
      m_ErrSink([this](const std::string& line) { Queue(true, line); }) {}

IProgressReporter& CDeviceBoard::Add(const std::string& label) {
    Device device;
    device.label = label;
    device.out = std::make_unique<CLabelledStream>(m_OutSink, label);
    device.err = std::make_unique<CLabelledStream>(m_ErrSink, label);
    device.reporter = std::make_unique<CTerminalReporter>(*device.out, *device.err, m_Now,
                                                          [this](bool force) { Changed(force); });
    m_nLabelWidth = std::max(m_nLabelWidth, label.size());
    m_Devices.push_back(std::move(device));
    // The reporter lives on the heap, so this reference stays good when a later Add makes the
    // vector move its elements.
    return *m_Devices.back().reporter;
}

void CDeviceBoard::Print(const std::string& line) {
    Queue(false, line);
}

void CDeviceBoard::Queue(bool err, const std::string& line) {
    {
        std::lock_guard lock(m_Mutex);
        m_Pending.push_back({.err = err, .line = line});
        m_bDirty = true;
        // A finished line is not held back by the redraw interval.
        m_bForce = true;
    }
    m_Wake.Raise();
}

void CDeviceBoard::Changed(bool force) {
    {
        std::lock_guard lock(m_Mutex);
        m_bDirty = true;
        // Or-ed, so a later unforced change cannot cancel a forced one that still waits to be
        // drawn.
        m_bForce = m_bForce || force;
    }
    m_Wake.Raise();
}

std::optional<std::chrono::milliseconds> CDeviceBoard::DrawIn() {
    // Cleared before the flags are read: a change that comes in between raises it again. Cleared
    // afterwards, that wake could be lost.
    m_Wake.Clear();
    std::lock_guard lock(m_Mutex);
    if (!m_bDirty) {
        return std::nullopt;
    }
    if (m_bForce) {
        return std::chrono::milliseconds(0);
    }
    const auto since = m_Now() - m_LastDraw;
    if (since >= CTerminalReporter::kRedrawEvery) {
        return std::chrono::milliseconds(0);
    }
    // Rounded up, so that a wait never ends before the interval has: 0.4 ms left gives 1 ms, where
    // truncation would give 0 and draw early.
    return std::chrono::ceil<std::chrono::milliseconds>(CTerminalReporter::kRedrawEvery - since);
}

std::string CDeviceBoard::WholeLine(int columns) const {
    std::uint64_t bytes = 0;
    std::uint64_t total = 0;
    std::size_t ended = 0;
    for (const Device& device : m_Devices) {
        const auto totals = device.reporter->WholeTotals();
        bytes += totals.bytes;
        total += totals.total;
        ended += totals.ended ? 1 : 0;
    }
    std::string line = std::string("all ").append(std::to_string(m_Devices.size()));
    line.append(m_Devices.size() == 1 ? " device" : " devices");
    if (total > 0) {
        // Integer division rounds down, so 100% appears only once bytes has reached total: 999 of
        // 1000 shows 99%.
        line.append(" ").append(std::to_string(bytes * 100 / total)).append("%");
        char mib[48];
        std::snprintf(mib, sizeof mib, " %.2f/%.2f MiB",
                      static_cast<double>(bytes) / (1024.0 * 1024.0),
                      static_cast<double>(total) / (1024.0 * 1024.0));
        line.append(mib);
        const double seconds = std::chrono::duration<double>(m_Now() - m_Start).count();
        // The conditions keep the rate from being zero and the unsigned total - bytes from
        // wrapping. With 1 MiB of 4 MiB after 10 s, the 3 MiB left at 0.1 MiB/s give 30 s, shown
        // as " 0:30 left".
        if (seconds > 1.0 && bytes > 0 && bytes < total) {
            const auto left = static_cast<long>(
                static_cast<double>(total - bytes) / (static_cast<double>(bytes) / seconds) + 0.5);
            char text[32];
            std::snprintf(text, sizeof text, " %ld:%02ld left", left / 60, left % 60);
            line.append(text);
        }
    }
    line.append(", ").append(std::to_string(ended)).append(" ended");
    // One column stays free so that the terminal does not wrap the line, which would upset Draw's
    // count of rows.
    const auto room = static_cast<std::size_t>(std::max(columns - 1, 1));
    return line.substr(0, room);
}

std::vector<std::string> CDeviceBoard::Lines(int columns) const {
    std::vector<std::string> lines;
    const int labelled = std::max(columns - static_cast<int>(m_nLabelWidth) - 1, 2);
    for (const Device& device : m_Devices) {
        std::string line = device.label;
        // Add keeps m_nLabelWidth at the longest label, so the subtraction cannot wrap. With a
        // longest label of 10, a label of 4 gets 7 spaces and the reporter's text starts after 11
        // characters in each row.
        line.append(m_nLabelWidth - device.label.size() + 1, ' ');
        line += device.reporter->Line(labelled);
        lines.push_back(line.substr(0, static_cast<std::size_t>(std::max(columns - 1, 1))));
    }
    lines.push_back(WholeLine(columns));
    return lines;
}

void CDeviceBoard::Draw() {
    std::deque<Pending> pending;
    {
        std::lock_guard lock(m_Mutex);
        // Swapped out so that the terminal is written without the mutex. A change that comes
        // during the writing sets the flags again and gets a draw of its own.
        pending.swap(m_Pending);
        m_bDirty = false;
        m_bForce = false;
    }
    m_LastDraw = m_Now();
    // Back to the block's first line, and the block cleared when lines go above it.
    if (m_nDrawnLines > 0) {
        m_Out << '\r';
        // The cursor rests on the block's last line, so a block of 4 lines needs 3 steps up. A
        // count of 0 must not be sent: terminals take it as 1.
        if (m_nDrawnLines > 1) {
            m_Out << "\x1b[" << (m_nDrawnLines - 1) << 'A';
        }
        if (!pending.empty()) {
            m_Out << "\x1b[J";
        }
    }
    for (const Pending& line : pending) {
        if (line.err) {
            // The two streams buffer separately; the cursor moves must reach the terminal before
            // the error text does.
            m_Out << std::flush;
            m_Err << line.line << '\n' << std::flush;
        } else {
            m_Out << line.line << '\n';
        }
    }
    const std::vector<std::string> lines = Lines(m_Width());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // No newline after the last line: the cursor stays on it, where the next Draw expects it.
        m_Out << '\r' << lines[i] << "\x1b[K" << (i + 1 < lines.size() ? "\n" : "");
    }
    m_Out << std::flush;
    m_nDrawnLines = lines.size();
}

void CDeviceBoard::End() {
    Draw();
    m_Out << '\n' << std::flush;
    // The block is now left as it stands; a further Draw would start a new one below it.
    m_nDrawnLines = 0;
}

}  // namespace ferd::cli
