// MidiPort: one port as a listing gives it, a value from the list the user chose from to the
// backend's open. Its address is typed per backend; its text is formed here alone.
#pragma once

#include <optional>
#include <string>
#include <variant>

namespace ferd {

enum class PortDirection { Input, Output };

// A sound card's RawMIDI substream: "hw:C,D,S".
struct RawMidiAddress {
    int card = 0;
    int device = 0;
    int subdevice = 0;
    bool operator==(const RawMidiAddress&) const = default;
};

// A port of the ALSA sequencer: "client:port".
struct SequencerAddress {
    int client = 0;
    int port = 0;
    bool operator==(const SequencerAddress&) const = default;
};

// A JACK port by its full name, "client:port". A MIDI bridge's port (PipeWire's) also names the
// ALSA sequencer port that it stands for.
struct JackAddress {
    std::string port;
    std::optional<SequencerAddress> bridgeOf{};
    bool operator==(const JackAddress&) const = default;
};

// A WinMM device: its index in the direction's list and the name it had there, so that a list
// that changed since cannot give another device; "in:N", "out:N".
struct WinMmAddress {
    PortDirection direction = PortDirection::Input;
    unsigned device = 0;
    std::string name;
    bool operator==(const WinMmAddress&) const = default;
};

// A backend whose ports are named by a text of its own (the in-process loopback's ids).
struct TextAddress {
    std::string text;
    bool operator==(const TextAddress&) const = default;
};

using PortAddress =
    std::variant<RawMidiAddress, SequencerAddress, JackAddress, WinMmAddress, TextAddress>;

struct MidiPort {
    // The device's name: as its service reports it, or unique within a listing (" (2)").
    std::string name;
    // The name of the backend that lists and opens it ("ALSA", "JACK"), as lists show it.
    std::string backend;
    PortAddress address = TextAddress{};
    // The sound card's substream that the port reaches, whether by RawMIDI, through the
    // sequencer or through a MIDI bridge; none for a device of software.
    std::optional<RawMidiAddress> hardware{};
    // The server through which the device is reached (the JACK server's name), so that
    // like-named devices of two servers stay apart; empty for a backend without servers.
    std::string server{};
    bool operator==(const MidiPort&) const = default;
};

// How lists, --list and locks write an address: "hw:1,0,0", "20:0", "Synth:in", "out:2".
[[nodiscard]] std::string AddressText(const PortAddress& address);

}  // namespace ferd
