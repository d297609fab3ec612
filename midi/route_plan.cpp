// The route plan and its text.
#include "midi/route_plan.h"

#include <algorithm>

#include "midi/rawmidi/rawmidi_backend.h"
#include "midi/sequencer/sequencer_backend.h"

namespace ferd {

namespace {

// Chooses the path by which a port is opened and removes repeated listings of one device, working
// on the passed data alone. LinkBridgedPorts has to see the whole listing first: it copies the
// hardware that PlanRoute uses to go around a bridge, and clears each bridgeOf that leads to no
// listed port. PlanRoute needs the listing with its sequencer ports still in it, as EachDeviceOnce
// removes those it would look up. RouteText puts the outcome into words.
constexpr const char* kSequencerRoute =
    "through the ALSA sequencer: RawMIDI is held by another program";
constexpr const char* kAroundBridgeRoute =
    "by ALSA, around PipeWire's MIDI bridge, which loses long messages";

bool IsRawMidi(const MidiPort& port) {
    return std::holds_alternative<RawMidiAddress>(port.address);
}
bool IsSequencer(const MidiPort& port) {
    return std::holds_alternative<SequencerAddress>(port.address);
}

// The ALSA port that a bridge's JACK port stands for: the card's RawMIDI port when the sequencer
// port is a card's, else the sequencer port itself.
MidiPort AroundTheBridge(const MidiPort& bridged, const SequencerAddress& bridgeOf) {
    if (bridged.hardware) {
        return {.name = bridged.name,
                .backend = std::string(kRawMidiBackend),
                .address = *bridged.hardware,
                .hardware = bridged.hardware};
    }
    // Leaves hardware empty, so PlanRoute looks for no second way to a program's port.
    return {.name = bridged.name, .backend = std::string(kSequencerBackend), .address = bridgeOf};
}

}  // namespace

RoutePlan PlanRoute(const MidiPort& chosen, std::span<const MidiPort> listing) {
    RoutePlan plan{.first = chosen};
    if (const auto* jack = std::get_if<JackAddress>(&chosen.address); jack && jack->bridgeOf) {
        plan.first = AroundTheBridge(chosen, *jack->bridgeOf);
        plan.aroundBridge = true;
    }
    // Tests plan.first, not chosen, so that a port just led around its bridge gets a fallback too.
    // The hardware must be set: two empty optionals compare equal, and a program's sequencer port
    // would match.
    if (IsRawMidi(plan.first) && plan.first.hardware) {
        const auto same = std::find_if(listing.begin(), listing.end(), [&](const MidiPort& port) {
            return IsSequencer(port) && port.hardware == plan.first.hardware;
        });
        if (same != listing.end()) {
            plan.whenHeld = *same;
        }
    }
    return plan;
}

void LinkBridgedPorts(std::vector<MidiPort>& ports) {
    for (MidiPort& bridged : ports) {
        auto* jack = std::get_if<JackAddress>(&bridged.address);
        if (jack == nullptr || !jack->bridgeOf) {
            continue;
        }
        // Searches the vector being looped over, which is sound because only fields of its
        // elements change, not its size.
        const auto stoodFor = std::find_if(ports.begin(), ports.end(), [&](const MidiPort& port) {
            const auto* seq = std::get_if<SequencerAddress>(&port.address);
            return seq != nullptr && *seq == *jack->bridgeOf;
        });
        // A sequencer we cannot see: the bridge is the only way there.
        if (stoodFor == ports.end()) {
            // With this cleared, PlanRoute opens the JACK port itself and EachDeviceOnce keeps it.
            jack->bridgeOf.reset();
            continue;
        }
        bridged.hardware = stoodFor->hardware;
    }
}

std::vector<MidiPort> EachDeviceOnce(std::vector<MidiPort> ports) {
    // Filled before anything is erased, so the order of the ports does not matter. A card listed
    // as RawMIDI, sequencer and bridge port keeps only the first; a program's sequencer port
    // outlives its bridge port.
    std::vector<RawMidiAddress> raw;
    for (const MidiPort& port : ports) {
        if (IsRawMidi(port) && port.hardware) {
            raw.push_back(*port.hardware);
        }
    }
    const auto listedByRawMidi = [&raw](const MidiPort& port) {
        return port.hardware && std::find(raw.begin(), raw.end(), *port.hardware) != raw.end();
    };
    // A bridge's JACK port whose sequencer port is listed is that device once more.
    std::erase_if(ports, [&](const MidiPort& port) {
        const auto* jack = std::get_if<JackAddress>(&port.address);
        return (IsSequencer(port) && listedByRawMidi(port)) ||
               (jack != nullptr && jack->bridgeOf.has_value());
    });
    return ports;
}

std::string RouteText(const RouteTaken& taken, const std::string& inner) {
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (part.empty()) {
            return;
        }
        // Separates only parts that have text: one reason with an empty inner ends without "; ".
        if (!text.empty()) {
            text += "; ";
        }
        text += part;
    };
    if (taken.aroundBridge) {
        add(kAroundBridgeRoute);
    }
    if (taken.sequencerBecauseHeld) {
        add(kSequencerRoute);
    }
    add(inner);
    return text;
}

}  // namespace ferd
