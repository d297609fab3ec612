// What a bridge's JACK port stands for, from its aliases.
#include "midi/jack/pipewire_bridge.h"

#include <charconv>
#include <string_view>

namespace ferd {

namespace {

// A number of at most 4 digits, the whole text.
bool IsSmallNumber(std::string_view text) {
    // from_chars for an unsigned takes no sign, space or prefix, and stops at the first non-digit,
    // so "20a" fails on the end check. The value is not used: callers keep the text itself.
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() &&
           text.size() <= 4;
}

// "alsa:seq:<anything>:client_<C>:<capture|playback>_<P>" gives "C:P".
std::optional<std::string> FromAlias(std::string_view alias) {
    constexpr std::string_view kPrefix = "alsa:seq:";
    if (!alias.starts_with(kPrefix)) {
        return std::nullopt;
    }
    const auto portAt = alias.rfind(':');
    // Searches from the end, so the free middle part may hold colons too. In
    // "alsa:seq:default:client_20:capture_0" portAt is 26 and clientAt 16, which gives "client_20"
    // and "capture_0", in the end "20:0".
    const auto clientAt = alias.rfind(':', portAt == 0 ? 0 : portAt - 1);
    // A client colon inside the prefix means the middle part is absent:
    // "alsa:seq:client_20:capture_0" has clientAt 8, below 9, and is refused.
    if (portAt == std::string_view::npos || clientAt == std::string_view::npos ||
        clientAt < kPrefix.size()) {
        return std::nullopt;
    }
    std::string_view client = alias.substr(clientAt + 1, portAt - clientAt - 1);
    std::string_view port = alias.substr(portAt + 1);
    if (!client.starts_with("client_")) {
        return std::nullopt;
    }
    client.remove_prefix(7);
    for (std::string_view role : {"capture_", "playback_"}) {
        if (port.starts_with(role)) {
            port.remove_prefix(role.size());
            if (IsSmallNumber(client) && IsSmallNumber(port)) {
                return std::string(client) + ":" + std::string(port);
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> BridgedSequencerPort(std::span<const std::string> aliases) {
    for (const std::string& alias : aliases) {
        if (auto port = FromAlias(alias)) {
            return port;
        }
    }
    return std::nullopt;
}

void LinkBridgedPorts(std::vector<MidiEndpoint>& endpoints) {
    for (MidiEndpoint& bridged : endpoints) {
        if (bridged.backend != MidiBackend::Jack || bridged.bridgeOf.empty()) {
            continue;
        }
        bool listed = false;
        for (const MidiEndpoint& port : endpoints) {
            if (port.backend == MidiBackend::Sequencer && port.address == bridged.bridgeOf) {
                // Copied even when empty, which later makes AroundTheBridge choose the sequencer
                // port. Only JACK entries are written and only sequencer entries are read, so the
                // order of the list does not matter.
                bridged.hardware = port.hardware;
                listed = true;
                break;
            }
        }
        // A sequencer we cannot see: the bridge is the only way there.
        if (!listed) {
            bridged.bridgeOf.clear();
        }
    }
}

// Expects a list that went through LinkBridgedPorts: the hardware comes from there, and a cleared
// bridgeOf ends here with no detour. With bridgeOf "20:0", hardware "1,0" gives RawMIDI "hw:1,0",
// and empty hardware gives sequencer "20:0".
std::optional<MidiEndpoint> AroundTheBridge(const MidiEndpoint& endpoint) {
    if (endpoint.backend != MidiBackend::Jack || endpoint.bridgeOf.empty()) {
        return std::nullopt;
    }
    if (!endpoint.hardware.empty()) {
        return MidiEndpoint{.backend = MidiBackend::RawMidi,
                            .name = endpoint.name,
                            .address = "hw:" + endpoint.hardware,
                            .hardware = endpoint.hardware};
    }
    return MidiEndpoint{
        .backend = MidiBackend::Sequencer, .name = endpoint.name, .address = endpoint.bridgeOf};
}

}  // namespace ferd
