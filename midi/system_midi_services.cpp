// The system's MIDI services on Linux: ALSA RawMIDI hardware ports first, then the ALSA
// sequencer's ports, then JACK's. A chosen port is opened the way its route plan says.
#include "midi/jack/jack_services.h"
#include "midi/jack/pipewire_bridge.h"
#include "midi/midi_services.h"
#include "midi/rawmidi/alsa_rawmidi.h"
#include "midi/rawmidi/rawmidi_reader.h"
#include "midi/rawmidi/rawmidi_writer.h"
#include "midi/route_plan.h"
#include "midi/sequencer/sequencer_ports.h"
#include "midi/sequencer/sequencer_services.h"

namespace ferd {

namespace {

// A connection that says why its path is not the one chosen.
class CRoutedInput : public IMidiInputConnection {
public:
    CRoutedInput(std::unique_ptr<IMidiInputConnection> inner, std::string route)
        : m_pInner(std::move(inner)), m_Route(std::move(route)) {}
    std::uint64_t OverrunBytes() const override { return m_pInner->OverrunBytes(); }
    std::string Route() const override { return m_Route; }

private:
    std::unique_ptr<IMidiInputConnection> m_pInner;
    std::string m_Route;
};

class CRoutedOutput : public IMidiOutputConnection {
public:
    CRoutedOutput(std::unique_ptr<IMidiOutputConnection> inner, std::string route)
        : m_pInner(std::move(inner)), m_Route(std::move(route)) {}
    bool Send(std::span<const std::uint8_t> bytes) override { return m_pInner->Send(bytes); }
    std::string Route() const override { return m_Route; }

private:
    std::unique_ptr<IMidiOutputConnection> m_pInner;
    std::string m_Route;
};

// The opened connection with the route it took; when the sequencer's way failed too, the
// device is still the busy one: what the user must see is that another program holds it.
template <typename Wrapper, typename Connection>
MidiOpenResult<Connection> Routed(MidiOpenResult<Connection> result, const RouteTaken& taken) {
    if (!result.connection) {
        if (taken.sequencerBecauseHeld) {
            result.failure = MidiOpenFailure::Busy;
        }
        return result;
    }
    std::string route = RouteText(taken, result.connection->Route());
    if (!route.empty()) {
        result.connection =
            std::make_unique<Wrapper>(std::move(result.connection), std::move(route));
    }
    return result;
}

class CSystemMidiServices : public IMidiServices {
public:
    std::vector<MidiPort> ListInputs() override { return List(PortDirection::Input); }
    std::vector<MidiPort> ListOutputs() override { return List(PortDirection::Output); }

    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiPort& port, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch strangers) override {
        const RoutePlan plan = Plan(port, PortDirection::Input);
        RouteTaken taken{.aroundBridge = plan.aroundBridge};
        const MidiPort& first = plan.first;
        switch (first.backend) {
            case MidiBackend::RawMidi: {
                MidiOpenFailure failure = MidiOpenFailure::None;
                const auto* address = std::get_if<RawMidiAddress>(&first.address);
                auto device = address != nullptr
                                  ? OpenRawMidi(*address, PortDirection::Input, failure)
                                  : nullptr;
                if (!device) {
                    if (failure == MidiOpenFailure::Busy && plan.whenHeld) {
                        taken.sequencerBecauseHeld = true;
                        return Routed<CRoutedInput>(
                            OpenSequencerInput(m_Sequencer, *plan.whenHeld, std::move(sink),
                                               std::move(gone), std::move(strangers)),
                            taken);
                    }
                    return {nullptr, address != nullptr ? failure : MidiOpenFailure::NoSuchPort};
                }
                auto reader =
                    CRawMidiReader::Start(std::move(device), std::move(sink), std::move(gone));
                const MidiOpenFailure failed =
                    reader ? MidiOpenFailure::None : MidiOpenFailure::DeviceError;
                return Routed<CRoutedInput>(
                    MidiOpenResult<IMidiInputConnection>{std::move(reader), failed}, taken);
            }
            case MidiBackend::Sequencer:
                return Routed<CRoutedInput>(
                    OpenSequencerInput(m_Sequencer, first, std::move(sink), std::move(gone),
                                       std::move(strangers)),
                    taken);
            case MidiBackend::Jack:
                return OpenJackInput(m_Jack, first, std::move(sink), std::move(gone),
                                     std::move(strangers));
            case MidiBackend::WinMm:  // not on this system
            case MidiBackend::Loopback:
                break;
        }
        return {nullptr, MidiOpenFailure::NoSuchPort};
    }

    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiPort& port, DeviceGoneHandler gone,
                                                     StrangerWatch strangers) override {
        const RoutePlan plan = Plan(port, PortDirection::Output);
        RouteTaken taken{.aroundBridge = plan.aroundBridge};
        const MidiPort& first = plan.first;
        switch (first.backend) {
            case MidiBackend::RawMidi: {
                MidiOpenFailure failure = MidiOpenFailure::None;
                const auto* address = std::get_if<RawMidiAddress>(&first.address);
                auto device = address != nullptr
                                  ? OpenRawMidi(*address, PortDirection::Output, failure)
                                  : nullptr;
                if (!device) {
                    if (failure == MidiOpenFailure::Busy && plan.whenHeld) {
                        taken.sequencerBecauseHeld = true;
                        return Routed<CRoutedOutput>(
                            OpenSequencerOutput(m_Sequencer, *plan.whenHeld, std::move(gone)),
                            taken);
                    }
                    return {nullptr, address != nullptr ? failure : MidiOpenFailure::NoSuchPort};
                }
                return Routed<CRoutedOutput>(
                    MidiOpenResult<IMidiOutputConnection>{
                        std::make_unique<CRawMidiWriter>(std::move(device), kRawMidiStallLimit,
                                                         std::move(gone)),
                        MidiOpenFailure::None},
                    taken);
            }
            case MidiBackend::Sequencer:
                return Routed<CRoutedOutput>(
                    OpenSequencerOutput(m_Sequencer, first, std::move(gone)), taken);
            case MidiBackend::Jack:
                return OpenJackOutput(m_Jack, first, std::move(gone), std::move(strangers));
            case MidiBackend::WinMm:  // not on this system
            case MidiBackend::Loopback:
                break;
        }
        return {nullptr, MidiOpenFailure::NoSuchPort};
    }

private:
    std::vector<MidiPort> List(PortDirection direction) {
        std::vector<MidiPort> list = ListRawMidi(direction);
        for (std::vector<MidiPort> ports :
             {ListSequencerPorts(direction), ListJackPorts(m_Jack, direction)}) {
            list.insert(list.end(), std::make_move_iterator(ports.begin()),
                        std::make_move_iterator(ports.end()));
        }
        LinkBridgedPorts(list);
        return list;
    }

    // The plan over the sequencer's ports as they are now: a card's port whose RawMIDI stream
    // turns out to be held is reached through them.
    static RoutePlan Plan(const MidiPort& port, PortDirection direction) {
        const std::vector<MidiPort> sequencer =
            port.hardware ? ListSequencerPorts(direction) : std::vector<MidiPort>();
        return PlanRoute(port, sequencer);
    }

    CSequencerClients m_Sequencer;
    CJackClients m_Jack;  // a client of ours for the input and one for the output
};

}  // namespace

std::shared_ptr<IMidiServices> CreateSystemMidiServices() {
    return std::make_shared<CSystemMidiServices>();
}

}  // namespace ferd
