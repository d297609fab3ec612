// The interrupting signal is a real-time one with a handler that does nothing, installed once:
// the handler is needed, as a real-time signal's default ends the process and an ignored signal
// wakes nothing. Only the call's own thread takes it, and only once the call is late.
#include "midi/interrupting_call.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace ferd {

namespace {

int InterruptSignal() {
    return SIGRTMIN + 4;
}

void Nothing(int) {}

void InstallHandlerOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_handler = Nothing;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the interrupted call must give up
        sigaction(InterruptSignal(), &action, nullptr);
    });
}

}  // namespace

void RunInterrupting(const std::function<void()>& call, std::chrono::milliseconds limit) {
    InstallHandlerOnce();
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
    try {
        thread = std::thread([&] {
            sigset_t signals;
            sigemptyset(&signals);
            sigaddset(&signals, InterruptSignal());
            pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
            call();
            std::lock_guard lock(mutex);
            done = true;
            ended.notify_one();
        });
    } catch (const std::system_error&) {
        call();
        return;
    }
    {
        std::unique_lock lock(mutex);
        if (!ended.wait_for(lock, limit, [&] { return done; })) {
            // Again and again: a signal that comes before the call waits is lost on it.
            do {
                pthread_kill(thread.native_handle(), InterruptSignal());
            } while (!ended.wait_for(lock, std::chrono::milliseconds(10), [&] { return done; }));
        }
    }
    thread.join();
}

}  // namespace ferd
