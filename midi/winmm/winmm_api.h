// The seam between the WinMM backend and the system's multimedia MIDI service: the few calls the
// backend makes, over our own small records. The real one (win/winmm_api.cpp) is the only file
// that includes the system's headers; tests put a fake device behind the same interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ferd {

// An open device of the service; None while closed.
enum class WinMmInHandle : std::uintptr_t { None = 0 };
enum class WinMmOutHandle : std::uintptr_t { None = 0 };

// What a call of the service answered: 0 for success, otherwise one of its error numbers.
using WinMmResult = std::uint32_t;
inline constexpr WinMmResult kWinMmOk = 0;
inline constexpr WinMmResult kWinMmBadDeviceId = 2;
inline constexpr WinMmResult kWinMmAllocated = 4;
inline constexpr WinMmResult kWinMmInvalidHandle = 5;
inline constexpr WinMmResult kWinMmNoDriver = 6;
inline constexpr WinMmResult kWinMmNoMemory = 7;
inline constexpr WinMmResult kWinMmStillPlaying = 65;
inline constexpr WinMmResult kWinMmNoDevice = 68;

// Header flags that the backend looks at.
inline constexpr std::uint32_t kWinMmHeaderDone = 0x1;
inline constexpr std::uint32_t kWinMmHeaderPrepared = 0x2;
inline constexpr std::uint32_t kWinMmHeaderQueued = 0x4;

// One buffer lent to the service, for a long message out or for input. The buffer and this record
// stay where they are from prepare to unprepare.
struct WinMmHeader {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;      // output: bytes to send; input: room in data
    std::uint32_t recorded = 0;  // input: bytes the driver says it wrote (not trusted)
    std::uint32_t flags = 0;     // kWinMmHeader*, as the service last reported them
    void* system = nullptr;      // the service's own record of the buffer; not ours to touch
};

// What the service tells an open device's callback.
enum class WinMmEvent : std::uint8_t {
    Opened,
    Closed,     // also sent by a driver whose device went away
    Done,       // output: the header's message has gone out, or was returned by a reset
    LongData,   // input: the header holds System Exclusive bytes, or was returned empty
    LongError,  // input: the header holds an invalid or incomplete message
    Other,      // short messages and anything else
};

// Runs on the service's thread, perhaps inside a call of ours. It may not call the service.
using WinMmCallback = std::function<void(WinMmEvent event, WinMmHeader* header)>;

class IWinMm {
public:
    virtual ~IWinMm() = default;

    [[nodiscard]] virtual unsigned InputCount() = 0;
    [[nodiscard]] virtual unsigned OutputCount() = 0;
    // The product name as UTF-16 up to its terminator; a failure leaves name unchanged.
    [[nodiscard]] virtual WinMmResult InputName(unsigned device, std::u16string& name) = 0;
    [[nodiscard]] virtual WinMmResult OutputName(unsigned device, std::u16string& name) = 0;

    // callback is held until the close succeeds.
    [[nodiscard]] virtual WinMmResult OpenOutput(unsigned device, WinMmCallback callback,
                                                 WinMmOutHandle& handle) = 0;
    [[nodiscard]] virtual WinMmResult PrepareOutput(WinMmOutHandle handle, WinMmHeader& header) = 0;
    [[nodiscard]] virtual WinMmResult SendLong(WinMmOutHandle handle, WinMmHeader& header) = 0;
    [[nodiscard]] virtual WinMmResult UnprepareOutput(WinMmOutHandle handle,
                                                      WinMmHeader& header) = 0;
    [[nodiscard]] virtual WinMmResult ResetOutput(WinMmOutHandle handle) = 0;
    [[nodiscard]] virtual WinMmResult CloseOutput(WinMmOutHandle handle) = 0;

    [[nodiscard]] virtual WinMmResult OpenInput(unsigned device, WinMmCallback callback,
                                                WinMmInHandle& handle) = 0;
    [[nodiscard]] virtual WinMmResult PrepareInput(WinMmInHandle handle, WinMmHeader& header) = 0;
    [[nodiscard]] virtual WinMmResult AddBuffer(WinMmInHandle handle, WinMmHeader& header) = 0;
    [[nodiscard]] virtual WinMmResult StartInput(WinMmInHandle handle) = 0;
    [[nodiscard]] virtual WinMmResult StopInput(WinMmInHandle handle) = 0;
    [[nodiscard]] virtual WinMmResult ResetInput(WinMmInHandle handle) = 0;
    [[nodiscard]] virtual WinMmResult UnprepareInput(WinMmInHandle handle, WinMmHeader& header) = 0;
    [[nodiscard]] virtual WinMmResult CloseInput(WinMmInHandle handle) = 0;
};

// The system's service (winmm.dll). Windows only.
[[nodiscard]] std::shared_ptr<IWinMm> CreateSystemWinMm();

// Whether a result says that the device is gone (unplugged, its driver unloaded).
[[nodiscard]] constexpr bool IsWinMmRemoval(WinMmResult result) {
    return result == kWinMmNoDriver || result == kWinMmNoDevice;
}

}  // namespace ferd
