// The bounded JACK open: the open runs on a detached thread that shares only a small state with
// its caller, so that an abandoned open refers to nothing on the caller's stack.
#include "midi/jack/jack_open_call.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/user_turn.h"

namespace ferd {
namespace {

using Clock = std::chrono::steady_clock;

// What the opening thread and its caller share; the last of the two to let go frees it.
struct OpenCall {
    std::mutex mutex;
    std::condition_variable changed;
    CUserTurn turn;                            // held by the open until it returns or is let go
    std::optional<Clock::time_point> turnEnd;  // when the turn must be let go
    bool returned = false;
    bool abandoned = false;
    JackOpenResult result;
};

// The opening thread. Owns copies of everything it reads.
void RunOpen(const std::shared_ptr<OpenCall>& call, const JackOpenRequest& request,
             const JackOpenCalls& calls) {
    // libjack names the socket through which a server calls a new client back after the client
    // and the user, not the server: two opens of one name on two servers at the same moment
    // take each other's socket and fail. Our processes open one at a time (docs/platform-notes.md,
    // "Clients' notification sockets").
    CUserTurn turn = CUserTurn::Wait(request.turnFolder, "jack-open", request.turnLimit);
    {
        const std::lock_guard lock(call->mutex);
        if (call->abandoned) {
            if (request.stuck) {
                request.stuck->store(false);  // given up before it began: nothing hangs
            }
            return;
        }
        if (turn.Held()) {
            call->turn = std::move(turn);
            call->turnEnd = Clock::now() + request.turnLimit;
            call->changed.notify_all();
        }
    }
    jack_status_t status{};
    jack_client_t* client = calls.open(request.clientName.c_str(), request.options, &status);
    bool late = false;
    {
        const std::lock_guard lock(call->mutex);
        call->turn = CUserTurn();
        call->turnEnd.reset();
        late = call->abandoned;
        if (!late) {
            call->result = {.client = client, .status = status, .gaveUp = false};
            call->returned = true;
        }
    }
    call->changed.notify_all();
    if (late && request.stuck) {
        request.stuck->store(false);
    }
    if (late && client != nullptr && calls.close) {
        calls.close(client);  // nobody waits for it any more
    }
}

}  // namespace

JackOpenCalls LibJackOpenCalls() {
    return {.open = [](const char* name, jack_options_t options,
                       jack_status_t* status) { return jack_client_open(name, options, status); },
            .close = [](jack_client_t* client) { (void)jack_client_close(client); }};
}

JackOpenResult OpenJackClientWithin(const JackOpenRequest& request, JackOpenCalls calls) {
    if (request.stuck && request.stuck->load()) {
        return {.client = nullptr, .status = {}, .gaveUp = true};
    }
    auto call = std::make_shared<OpenCall>();
    const Clock::time_point giveUp = Clock::now() + request.limit;
    try {
        std::thread([call, request, calls] { RunOpen(call, request, calls); }).detach();
    } catch (const std::system_error&) {
        // Without a thread the open is not bounded, but it happens.
        JackOpenResult result;
        result.client = calls.open(request.clientName.c_str(), request.options, &result.status);
        return result;
    }
    std::unique_lock lock(call->mutex);
    for (;;) {
        if (call->returned) {
            return call->result;
        }
        const Clock::time_point now = Clock::now();
        if (now >= giveUp) {
            call->abandoned = true;
            call->turn = CUserTurn();
            if (request.stuck) {
                request.stuck->store(true);
            }
            return {.client = nullptr, .status = {}, .gaveUp = true};
        }
        if (call->turnEnd && now >= *call->turnEnd) {
            // Stuck past the turn's limit: another open of ours may go meanwhile.
            call->turn = CUserTurn();
            call->turnEnd.reset();
        }
        const Clock::time_point wake = call->turnEnd ? std::min(giveUp, *call->turnEnd) : giveUp;
        call->changed.wait_until(lock, wake);
    }
}

}  // namespace ferd
