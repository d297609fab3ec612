// Strangers: another program's connections to the ports of an update, which the backend cuts
// and tells, and the counts a port keeps of them so that its owner can tell which messages may
// not have come from the device. Backend-neutral; only JACK's ports can be joined by others, so
// RawMIDI and the loopback never report one.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ferd {

// Where a stranger's connection was found while a device was open.
enum class StrangerPlace : std::uint8_t {
    OurInput,     // another output connected to the input that receives the device's messages
    OurOutput,    // our output connected to another input besides the device's
    DeviceInput,  // another output connected to the device's input, which we alone must feed
};

struct StrangerEvent {
    StrangerPlace place = StrangerPlace::OurInput;
    std::string port;       // the stranger's port, "client:port"
    bool cameBack = false;  // it had been cut there before since the open
    bool cut = false;       // the connection is gone; false when the server refused to break it
};

// Told on the backend's watcher thread (never a real-time one) once for each stranger's
// connection found. It must return soon and must not open or close the port it is told about.
using StrangerHandler = std::function<void(const StrangerEvent&)>;

// A port's counts, across its opens: they only grow. The backend's threads add to them, JACK's
// process thread among them (atomics only: no lock, no allocation).
struct StrangerTally {
    // Grows with every stranger's connection seen (as soon as the server tells of it, before it
    // is cut) and every message received while one was connected: the same value before a
    // request and after its answer means that no stranger was there in between.
    std::atomic<std::uint64_t> epoch{0};
    std::atomic<std::uint64_t> seen{0};      // stranger connections found by the watcher
    std::atomic<std::uint64_t> cut{0};       // of them, broken
    std::atomic<std::uint64_t> messages{0};  // messages (or pieces) received meanwhile
};

// A snapshot of a tally.
struct StrangerCounts {
    std::uint64_t epoch = 0;
    std::uint64_t seen = 0;
    std::uint64_t cut = 0;
    std::uint64_t messages = 0;
    bool operator==(const StrangerCounts&) const = default;
};

[[nodiscard]] StrangerCounts CountsOf(const StrangerTally& tally);

// What an open connection tells its port of strangers.
struct StrangerWatch {
    std::shared_ptr<StrangerTally> tally;  // null: the backend keeps its own
    StrangerHandler told;                  // may be empty
};

}  // namespace ferd
