// A WinMM service in process that plays one input and one output device: it hands long messages
// back when told (or at once), fills the input buffers it was lent, reports broken messages and
// the device's removal, and checks that buffers are prepared, queued and released in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "midi/winmm/winmm_api.h"

namespace ferd::test {

class CFakeWinMm : public IWinMm {
public:
    // Device names in the service's order; nothing for a device whose capabilities fail.
    void SetInputs(std::vector<std::optional<std::u16string>> names);
    void SetOutputs(std::vector<std::optional<std::u16string>> names);
    // What the next opens answer instead of success.
    void FailOpens(WinMmResult result);
    // What the next AddBuffer answers instead of success.
    void FailAddBuffer(WinMmResult result);

    // Output: whether a long message is handed back from inside SendLong or held until
    // CompleteHeld or a reset; whether a reset hands a held one back at all.
    void HoldMessages(bool hold);
    void ResetKeepsHeld(bool keep);
    // Waits (bounded) until a message is held; false when none came.
    [[nodiscard]] bool WaitHeld();
    void CompleteHeld();
    // The device is unplugged: it leaves the list, its driver says Closed (when announce), and
    // every call for it fails from then on.
    void RemoveOutput(bool announce = true);
    void RemoveInput(bool announce = true);

    // Input: fills the oldest lent buffer with bytes (at most its room) and hands it back, saying
    // it recorded `claimed` bytes when given (a lying driver). False when no buffer is lent.
    bool Deliver(std::span<const std::uint8_t> bytes, WinMmEvent event = WinMmEvent::LongData,
                 std::optional<std::uint32_t> claimed = std::nullopt);
    // Waits (bounded) until count buffers are lent; false when they were not.
    [[nodiscard]] bool WaitLent(std::size_t count);
    // Waits (bounded) until the input was started count times; false when it was not.
    [[nodiscard]] bool WaitStarts(std::size_t count);

    struct Counts {
        std::size_t lent = 0;        // input buffers queued with the device
        std::size_t prepared = 0;    // headers of either direction prepared now
        std::size_t unprepared = 0;  // unprepare calls that succeeded
        std::size_t resets = 0;      // of either direction
        std::size_t opensTried = 0;  // of either direction
        bool inputOpen = false;
        bool outputOpen = false;
        bool inputStarted = false;
        std::size_t starts = 0;  // start calls, probes among them
        std::vector<std::vector<std::uint8_t>> sent;
    };
    [[nodiscard]] Counts Snapshot();

    unsigned InputCount() override;
    unsigned OutputCount() override;
    WinMmResult InputName(unsigned device, std::u16string& name) override;
    WinMmResult OutputName(unsigned device, std::u16string& name) override;
    WinMmResult OpenOutput(unsigned device, WinMmCallback callback,
                           WinMmOutHandle& handle) override;
    WinMmResult PrepareOutput(WinMmOutHandle handle, WinMmHeader& header) override;
    WinMmResult SendLong(WinMmOutHandle handle, WinMmHeader& header) override;
    WinMmResult UnprepareOutput(WinMmOutHandle handle, WinMmHeader& header) override;
    WinMmResult ResetOutput(WinMmOutHandle handle) override;
    WinMmResult CloseOutput(WinMmOutHandle handle) override;
    WinMmResult OpenInput(unsigned device, WinMmCallback callback, WinMmInHandle& handle) override;
    WinMmResult PrepareInput(WinMmInHandle handle, WinMmHeader& header) override;
    WinMmResult AddBuffer(WinMmInHandle handle, WinMmHeader& header) override;
    WinMmResult StartInput(WinMmInHandle handle) override;
    WinMmResult StopInput(WinMmInHandle handle) override;
    WinMmResult ResetInput(WinMmInHandle handle) override;
    WinMmResult UnprepareInput(WinMmInHandle handle, WinMmHeader& header) override;
    WinMmResult CloseInput(WinMmInHandle handle) override;

private:
    // Calls the callback without holding the fake's lock, as a driver's thread would.
    static void Tell(const WinMmCallback& callback, WinMmEvent event, WinMmHeader* header);
    [[nodiscard]] WinMmResult Prepare(WinMmHeader& header);
    [[nodiscard]] WinMmResult Unprepare(WinMmHeader& header, bool queued);

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<std::optional<std::u16string>> m_Inputs;
    std::vector<std::optional<std::u16string>> m_Outputs;
    WinMmResult m_OpenResult = kWinMmOk;
    WinMmResult m_AddResult = kWinMmOk;
    bool m_bHold = false;
    bool m_bResetKeepsHeld = false;
    bool m_bOutputRemoved = false;
    bool m_bInputRemoved = false;
    WinMmCallback m_OutCallback;
    WinMmCallback m_InCallback;
    WinMmHeader* m_pHeld = nullptr;
    unsigned m_nInDevice = 0;  // the open devices' indices
    unsigned m_nOutDevice = 0;
    std::deque<WinMmHeader*> m_Lent;
    std::set<WinMmHeader*> m_Prepared;
    Counts m_Counts;
};

}  // namespace ferd::test
