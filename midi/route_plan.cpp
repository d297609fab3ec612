// The route plan and its text.
#include "midi/route_plan.h"

#include <algorithm>

namespace ferd {

namespace {

constexpr const char* kSequencerRoute =
    "through the ALSA sequencer: RawMIDI is held by another program";
constexpr const char* kAroundBridgeRoute =
    "by ALSA, around PipeWire's MIDI bridge, which loses long messages";

// The ALSA port that a bridge's JACK port stands for: the card's RawMIDI port when the sequencer
// port is a card's, else the sequencer port itself.
MidiPort AroundTheBridge(const MidiPort& bridged, const SequencerAddress& bridgeOf) {
    if (bridged.hardware) {
        return {.name = bridged.name,
                .backend = MidiBackend::RawMidi,
                .address = *bridged.hardware,
                .hardware = bridged.hardware};
    }
    return {.name = bridged.name, .backend = MidiBackend::Sequencer, .address = bridgeOf};
}

}  // namespace

RoutePlan PlanRoute(const MidiPort& chosen, std::span<const MidiPort> listing) {
    RoutePlan plan{.first = chosen};
    if (const auto* jack = std::get_if<JackAddress>(&chosen.address); jack && jack->bridgeOf) {
        plan.first = AroundTheBridge(chosen, *jack->bridgeOf);
        plan.aroundBridge = true;
    }
    if (plan.first.backend == MidiBackend::RawMidi && plan.first.hardware) {
        const auto same = std::find_if(listing.begin(), listing.end(), [&](const MidiPort& port) {
            return port.backend == MidiBackend::Sequencer && port.hardware == plan.first.hardware;
        });
        if (same != listing.end()) {
            plan.whenHeld = *same;
        }
    }
    return plan;
}

std::string RouteText(const RouteTaken& taken, const std::string& inner) {
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (part.empty()) {
            return;
        }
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
