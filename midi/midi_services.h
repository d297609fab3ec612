// What the MIDI ports are built over: the lists of input and output devices of a MIDI service
// and the opening of one of them. The system's services (RawMIDI, JACK) and the in-process
// loopback implement it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace ferd {

enum class MidiBackend : std::uint8_t { RawMidi, Jack, Loopback };

struct MidiEndpoint {
    MidiBackend backend = MidiBackend::Loopback;
    std::string name;     // the device's name as its service reports it; lists number duplicates
    std::string address;  // what the backend opens it by: "hw:1,0,0", "client:port", an id
};

// Receives each System Exclusive message, or each piece of at most kMidiInPieceSize bytes of a
// longer one, in order. Runs on the backend's input thread; the bytes are valid during the call.
using MidiInputSink = std::function<void(std::span<const std::uint8_t>)>;

class IMidiInputConnection {
public:
    // Closes the device. Once it returns, the sink is never called again.
    virtual ~IMidiInputConnection() = default;
};

class IMidiOutputConnection {
public:
    // Closes the device. Not while a Send runs: the port keeps the connection alive until then.
    virtual ~IMidiOutputConnection() = default;
    // One caller at a time (the port serialises). Sends the bytes as they are, whole, and returns
    // when the service is done with them; false when the device is gone or refused them.
    [[nodiscard]] virtual bool Send(std::span<const std::uint8_t> bytes) = 0;
};

class IMidiServices {
public:
    virtual ~IMidiServices() = default;
    // Window thread. The devices in a stable order; a port's index is its position here.
    [[nodiscard]] virtual std::vector<MidiEndpoint> ListInputs() = 0;
    [[nodiscard]] virtual std::vector<MidiEndpoint> ListOutputs() = 0;
    // Window thread. Null when the device is missing, busy or the service refused.
    [[nodiscard]] virtual std::unique_ptr<IMidiInputConnection> OpenInput(
        const MidiEndpoint& endpoint, MidiInputSink sink) = 0;
    [[nodiscard]] virtual std::unique_ptr<IMidiOutputConnection> OpenOutput(
        const MidiEndpoint& endpoint) = 0;
};

// RawMIDI hardware ports first, then the JACK ports when a JACK server runs.
[[nodiscard]] std::shared_ptr<IMidiServices> CreateSystemMidiServices();

}  // namespace ferd
