// Many devices' updates on one terminal: a live line for each device, labelled with its name, and
// one for the whole, drawn as a block at the bottom; each device's lines of their own (its
// summary, the device found, warnings, its outcome) go above the block. Only the main thread
// draws: a device's worker marks its line changed and goes on, so a slow terminal holds up no
// device.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/labelled_lines.h"
#include "cli/terminal_reporter.h"
#include "platform/wake_fd.h"

namespace ferd::cli {

class CDeviceBoard {
public:
    using Width = CTerminalReporter::Width;
    CDeviceBoard(std::ostream& out, std::ostream& err, Width width,
                 ReporterClock now = std::chrono::steady_clock::now);
    CDeviceBoard(const CDeviceBoard&) = delete;
    CDeviceBoard& operator=(const CDeviceBoard&) = delete;

    // Main thread, before the updates start: a device's reporter, its line in the order added.
    [[nodiscard]] IProgressReporter& Add(const std::string& label);
    // Main thread: a line of the board's own, above the block.
    void Print(const std::string& line);

    // Main thread: how long until the block should be drawn again (a change held back by the
    // redraw interval); nothing when nothing waits. Clears Waitable.
    [[nodiscard]] std::optional<std::chrono::milliseconds> DrawIn();
    // Ready when a device's line changed; the main thread then calls Draw.
    [[nodiscard]] NativeWaitable Waitable() const { return m_Wake.Waitable(); }
    // Main thread: prints what waits above the block and draws the block.
    void Draw();
    // Main thread, last: draws the block a last time and leaves the cursor below it.
    void End();

    // The block's lines as they stand for a terminal of that many columns.
    [[nodiscard]] std::vector<std::string> Lines(int columns) const;

private:
    struct Pending {
        bool err = false;
        std::string line;
    };
    struct Device {
        std::string label;
        std::unique_ptr<CLabelledStream> out, err;
        std::unique_ptr<CTerminalReporter> reporter;
    };
    // Any thread.
    void Changed(bool force);
    void Queue(bool err, const std::string& line);
    [[nodiscard]] std::string WholeLine(int columns) const;

    std::ostream& m_Out;
    std::ostream& m_Err;
    Width m_Width;
    ReporterClock m_Now;
    std::chrono::steady_clock::time_point m_Start;
    CLineSink m_OutSink;
    CLineSink m_ErrSink;
    std::vector<Device> m_Devices;  // filled before any worker runs, then fixed
    std::size_t m_nLabelWidth = 0;

    std::mutex m_Mutex;  // a leaf: what the workers hand to the main thread
    std::deque<Pending> m_Pending;
    bool m_bDirty = false;
    bool m_bForce = false;
    CWakeFd m_Wake;

    // Main thread only.
    std::size_t m_nDrawnLines = 0;
    std::chrono::steady_clock::time_point m_LastDraw{};
};

}  // namespace ferd::cli
