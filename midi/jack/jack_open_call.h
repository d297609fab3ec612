// Opening a JACK client within a bound. jack_client_open can wait for good (a program killed in
// the middle of its own open can leave libjack's per-user database locked) and cannot be
// cancelled, so it runs on a thread of its own that the caller abandons at the limit; an open
// that returns after that closes its client there. Depends on libjack's types only.
// (docs/platform-notes.md, "The open can wait for good")
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ferd {

// How long an open may take before it is given up: the server answers a sound open within
// milliseconds, a busy one within a second or two.
inline constexpr std::chrono::milliseconds kJackOpenLimit{10000};
// How long an open holds the per-user turn at most; a holder that keeps it longer is passed by.
inline constexpr std::chrono::milliseconds kJackOpenTurnLimit{5000};

// The calls an open makes: libjack's, or a test's stand-ins.
struct JackOpenCalls {
    std::function<jack_client_t*(const char* name, jack_options_t options, jack_status_t* status)>
        open;
    // Any thread: closes a client whose open returned after it was given up.
    std::function<void(jack_client_t*)> close;
};

// libjack's jack_client_open and jack_client_close.
[[nodiscard]] JackOpenCalls LibJackOpenCalls();

struct JackOpenRequest {
    std::string clientName;
    jack_options_t options = JackNullOption;
    // Where the per-user turn "jack-open.lock" lives.
    std::filesystem::path turnFolder;
    std::chrono::milliseconds limit = kJackOpenLimit;
    std::chrono::milliseconds turnLimit = kJackOpenTurnLimit;
    // Raised while an open that was given up has not returned: the next open of the process
    // would wait on the same lock, so it is refused at once. May be null.
    std::shared_ptr<std::atomic<bool>> stuck = nullptr;
};

struct JackOpenResult {
    jack_client_t* client = nullptr;  // null when the open failed or was given up
    jack_status_t status{};
    bool gaveUp = false;  // the open had not returned within the limit
};

// Any thread but JACK's. Returns within request.limit (and a little): the opened client, the
// server's refusal, or gaveUp. The per-user turn is let go once the open has held it for
// turnLimit, so that a stuck open holds up no other open of ours.
[[nodiscard]] JackOpenResult OpenJackClientWithin(const JackOpenRequest& request,
                                                  JackOpenCalls calls);

}  // namespace ferd
