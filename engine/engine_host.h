// The one interface through which the engine reaches the outside: sending, the received
// messages, and the display that its operations go to. The window, the command line and the tests
// implement it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "engine/engine_display.h"
#include "engine/failure_causes.h"

namespace ferd {

class IEngineHost {
public:
    virtual ~IEngineHost() = default;

    // Worker and dispatch thread, possibly at once: each message goes out whole, one after the
    // other. Blocks until the port has finished with the bytes, or says why it did not.
    [[nodiscard]] virtual SendResult SendSysEx(std::span<const std::uint8_t> message) = 0;

    // Dispatch thread only. The oldest received message; its bytes stay valid until it is popped.
    [[nodiscard]] virtual std::optional<std::span<const std::uint8_t>> GetFrontMessage() = 0;
    // Dispatch thread only. Removes the oldest message; nothing when none is queued.
    virtual void PopFrontMessage() = 0;

    // Worker thread: where the display operations go.
    [[nodiscard]] virtual IEngineDisplay& Display() = 0;

    // Worker thread. Grows with every sign of another program on the device's ports: a
    // connection that is not the device's, or a message that came while one was connected. The
    // worker doubts every answer since it last looked when it has grown.
    [[nodiscard]] virtual std::uint64_t StrangerEpoch() { return 0; }

    // Worker thread, once the device's ports went: whether they went with their MIDI service (a
    // JACK server that ended), so that the user is sent to the server, not to the cable.
    [[nodiscard]] virtual bool ServiceGone() { return false; }
    // Worker thread. The time the MIDI service has stood still so far (a JACK server that runs
    // no cycles); it only grows. A block's limit counts it, so that a stall cannot stretch the
    // limit that was shown.
    [[nodiscard]] virtual std::chrono::milliseconds ServiceStalledTime() { return {}; }
};

}  // namespace ferd
