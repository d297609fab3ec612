// What a front end shows of an update session: the engine's display (its operations and events,
// each with nothing to do for what a front end does not show), the session's word that sleep is
// not held off, the session's warnings, and every message for a trace. The window and ferdupdate
// implement it; the session hands it to the engine as it is and wires everything else.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/engine_display.h"

namespace ferd {

// The display operations (IEngineDisplay) come on the worker thread; each has taken effect when
// it returns, and none may block once the session is aborted.
class ISessionView : public IEngineDisplay {
public:
    // The backend's watcher thread, at most once a minute during an update: the device's MIDI
    // service (a JACK server) has stopped running (warning says so and what to check); the
    // update goes on within its limits. It must not block.
    virtual void OnServiceStalled(const std::string& /*warning*/) {}

    // The backend's watcher thread: another program connected to the device's ports and was cut
    // off (warning says who and where); the update goes on, its answers read back, unless it
    // comes back.
    virtual void OnStranger(const std::string& /*warning*/) {}

    // Worker thread, once the update has ended: our own input dropped messages (its buffer
    // overran, or its queue was full); warning says how many.
    virtual void OnInputLost(const std::string& /*warning*/) {}

    // Worker thread, before the update's first message: sleep and shutdown are not held off
    // (warning says why and what to do); the update goes on all the same. Like a display
    // operation, it must not block once the session is aborted.
    virtual void OnSleepNotHeld(const std::string& warning) = 0;

    // Worker and dispatch thread: a message that went to the device (sent says whether it went
    // out), and one from the device, once, before the dispatcher reads it.
    virtual void OnSent(std::span<const std::uint8_t> /*message*/, bool /*sent*/) {}
    virtual void OnReceived(std::span<const std::uint8_t> /*message*/) {}
};

}  // namespace ferd
