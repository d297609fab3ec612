// What the MIDI ports are built over: the lists of input and output devices of the MIDI services
// and the opening of one of them. The system's services are a list of backends
// (midi_backend.h); tests put their own backends in such a list.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "midi/midi_port.h"
#include "midi/stranger_watch.h"
#include "platform/device_lock.h"
#include "platform/wait_clock.h"

namespace ferd {

// Why a device did not open.
enum class MidiOpenFailure : std::uint8_t {
    None,
    NoSuchPort,         // not (or no longer) there
    Busy,               // another program holds the device
    NoServer,           // no JACK server runs
    ConnectionRefused,  // the JACK server refused our connection with the port
    ServerBusy,         // the JACK server did not make the connection within its limit
    ServerHung,         // opening a JACK client did not return within its limit
    DeviceError,        // the device or its service failed otherwise
};

// A short clause for a message ("the device is busy: another program has it open").
[[nodiscard]] std::string_view MidiOpenFailureText(MidiOpenFailure failure);
// What to do about it, when there is more to say than the text; else empty.
[[nodiscard]] std::string MidiOpenFailureHint(MidiOpenFailure failure);

// Told when the device's ports go away while a connection is open (unplugged, its JACK client or
// port gone, our connection to it broken). Called at most once per connection, never on JACK's
// process thread and never after the connection's destructor has returned. It must return soon
// and must not destroy the connection it is told about.
using DeviceGoneHandler = std::function<void()>;

// Receives each System Exclusive message, or each piece of at most kMidiInPieceSize bytes of a
// longer one, in order. Runs on the backend's input thread (see InputIsRealTime); the bytes are
// valid during the call.
using MidiInputSink = std::function<void(std::span<const std::uint8_t>)>;

class IMidiInputConnection {
public:
    // Closes the device. Once it returns, neither the sink nor the gone handler is called again.
    virtual ~IMidiInputConnection() = default;
    // Any thread. Bytes the device's input buffer dropped because they were read too late (the
    // kernel's RawMIDI overruns); 0 for a backend that cannot overrun.
    [[nodiscard]] virtual std::uint64_t OverrunBytes() const { return 0; }
    // Why the device is reached by another path than the one chosen, for the summary ("through
    // the ALSA sequencer: RawMIDI is held by another program"); empty when it is not.
    [[nodiscard]] virtual std::string Route() const { return {}; }
    // Any thread. Whether the device went because its MIDI service ended (a JACK server); false
    // for a backend without a service of its own.
    [[nodiscard]] virtual bool ServiceEnded() const { return false; }
};

// What became of one send.
enum class MidiSendResult {
    Sent,      // the service has taken every byte
    Gone,      // the device (or its service) went: nothing more arrives
    Stalled,   // the device took no byte for the stall limit
    TimedOut,  // the service took nothing within its send limit (no JACK cycle came)
    Refused,   // the service or driver refused the bytes
};

class IMidiOutputConnection {
public:
    // Closes the device. Not while a Send runs: the port keeps the connection alive until then.
    // Once it returns, the gone handler is not called again.
    virtual ~IMidiOutputConnection() = default;
    // One caller at a time (the port serialises). Sends the bytes as they are, whole, and returns
    // when the service is done with them, or why not.
    [[nodiscard]] virtual MidiSendResult Send(std::span<const std::uint8_t> bytes) = 0;
    // As the input's.
    [[nodiscard]] virtual std::string Route() const { return {}; }
    [[nodiscard]] virtual bool ServiceEnded() const { return false; }
    // Once, before the first send: stalled is told on a watcher thread (never a real-time one)
    // each time the MIDI service stops running (a JACK server that runs no cycle for 2 s); it
    // must return soon and must not close the connection. A backend without such a service
    // tells nothing.
    virtual void WatchService(std::function<void()> /*stalled*/) {}
    // Any thread. The time the service has stood still since WatchService, the running stall
    // included; 0 for a backend without such a service.
    [[nodiscard]] virtual std::chrono::milliseconds StalledTime() const { return {}; }
    // Once, before the first send: the clock on which sends wait and measure their limits (the
    // steady clock until then). It outlives the connection.
    virtual void UseClock(IWaitClock& /*clock*/) {}
};

template <typename Connection>
struct MidiOpenResult {
    std::unique_ptr<Connection> connection;  // null when the device did not open
    MidiOpenFailure failure = MidiOpenFailure::None;
};

class IMidiServices {
public:
    virtual ~IMidiServices() = default;
    // Window thread. The devices in a stable order, named as their services report them.
    [[nodiscard]] virtual std::vector<MidiPort> ListInputs() = 0;
    [[nodiscard]] virtual std::vector<MidiPort> ListOutputs() = 0;
    // Window thread. No connection when the device is missing, busy or the service refused; the
    // failure says which. gone may be empty. A service whose ports others can join (JACK) cuts
    // their connections while the connection is open and tells strangers of each; the others
    // never do.
    [[nodiscard]] virtual MidiOpenResult<IMidiInputConnection> OpenInput(
        const MidiPort& port, MidiInputSink sink, DeviceGoneHandler gone,
        StrangerWatch strangers) = 0;
    [[nodiscard]] virtual MidiOpenResult<IMidiOutputConnection> OpenOutput(
        const MidiPort& port, DeviceGoneHandler gone, StrangerWatch strangers) = 0;
    // Window thread. Whether the sink of an input opened on that device runs on a real-time
    // thread (JACK's process thread), where it may neither lock nor allocate.
    [[nodiscard]] virtual bool InputIsRealTime(const MidiPort& port) = 0;
    // Any thread. The device lock's key of the device the port reaches: its backend, server and
    // stable address; one key for a card however it is reached.
    [[nodiscard]] virtual DeviceKey KeyOf(const MidiPort& port) const = 0;
    // Window thread, after a listing: why it left out a service's ports that may be there
    // (ServerHung: a JACK open did not return); None when it left out nothing it could reach.
    [[nodiscard]] virtual MidiOpenFailure ListingFailure() const { return MidiOpenFailure::None; }
};

// RawMIDI hardware ports first, then the ALSA sequencer's, then the JACK ports when a JACK
// server runs. A card's port held by another program through RawMIDI is reached through the
// sequencer instead.
[[nodiscard]] std::shared_ptr<IMidiServices> CreateSystemMidiServices();

}  // namespace ferd
