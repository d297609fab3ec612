// The system's MIDI services on Linux: ALSA RawMIDI hardware ports first, then the ALSA
// sequencer's ports, then JACK's.
#include "midi/jack/jack_services.h"
#include "midi/jack/pipewire_bridge.h"
#include "midi/midi_services.h"
#include "midi/rawmidi/alsa_rawmidi.h"
#include "midi/rawmidi/rawmidi_reader.h"
#include "midi/rawmidi/rawmidi_writer.h"
#include "midi/sequencer/sequencer_ports.h"
#include "midi/sequencer/sequencer_services.h"

namespace ferd {

namespace {

// Said in the summary when a card's RawMIDI port was busy and its sequencer port is used.
constexpr const char* kSequencerRoute =
    "through the ALSA sequencer: RawMIDI is held by another program";
// Said when a MIDI bridge's JACK port was chosen and its device is reached by ALSA instead.
constexpr const char* kAroundBridgeRoute =
    "by ALSA, around PipeWire's MIDI bridge, which loses long messages";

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

// The bridge's route, and the sequencer's reason after it when RawMIDI was busy.
std::string AroundBridge(const std::string& inner) {
    std::string route = kAroundBridgeRoute;
    if (!inner.empty()) {
        route.append("; ").append(inner);
    }
    return route;
}

class CSystemMidiServices : public IMidiServices {
public:
    std::vector<MidiEndpoint> ListInputs() override { return List(PortDirection::Input); }
    std::vector<MidiEndpoint> ListOutputs() override { return List(PortDirection::Output); }

    MidiOpenResult<IMidiInputConnection> OpenInput(const MidiEndpoint& endpoint, MidiInputSink sink,
                                                   DeviceGoneHandler gone,
                                                   StrangerWatch strangers) override {
        switch (endpoint.backend) {
            case MidiBackend::RawMidi: {
                MidiOpenFailure failure = MidiOpenFailure::None;
                auto device = OpenRawMidi(endpoint.address, PortDirection::Input, failure);
                if (!device) {
                    if (const auto other = BusyCardsPort(endpoint, failure, PortDirection::Input)) {
                        return StillBusy(OpenSequencerInput(m_Sequencer, *other, std::move(sink),
                                                            std::move(gone), std::move(strangers),
                                                            kSequencerRoute));
                    }
                    return {nullptr, failure};
                }
                auto reader =
                    CRawMidiReader::Start(std::move(device), std::move(sink), std::move(gone));
                const MidiOpenFailure failed =
                    reader ? MidiOpenFailure::None : MidiOpenFailure::DeviceError;
                return {std::move(reader), failed};
            }
            case MidiBackend::Sequencer:
                return OpenSequencerInput(m_Sequencer, endpoint, std::move(sink), std::move(gone),
                                          std::move(strangers));
            case MidiBackend::Jack:
                if (const auto alsa = AroundTheBridge(endpoint)) {
                    auto opened =
                        OpenInput(*alsa, std::move(sink), std::move(gone), std::move(strangers));
                    if (opened.connection) {
                        std::string route = AroundBridge(opened.connection->Route());
                        opened.connection = std::make_unique<CRoutedInput>(
                            std::move(opened.connection), std::move(route));
                    }
                    return opened;
                }
                return OpenJackInput(m_Jack, endpoint, std::move(sink), std::move(gone),
                                     std::move(strangers));
            case MidiBackend::WinMm:  // not on this system
            case MidiBackend::Loopback:
                break;
        }
        return {nullptr, MidiOpenFailure::NoSuchPort};
    }

    MidiOpenResult<IMidiOutputConnection> OpenOutput(const MidiEndpoint& endpoint,
                                                     DeviceGoneHandler gone,
                                                     StrangerWatch strangers) override {
        switch (endpoint.backend) {
            case MidiBackend::RawMidi: {
                MidiOpenFailure failure = MidiOpenFailure::None;
                auto device = OpenRawMidi(endpoint.address, PortDirection::Output, failure);
                if (!device) {
                    if (const auto other =
                            BusyCardsPort(endpoint, failure, PortDirection::Output)) {
                        return StillBusy(OpenSequencerOutput(m_Sequencer, *other, std::move(gone),
                                                             kSequencerRoute));
                    }
                    return {nullptr, failure};
                }
                return {std::make_unique<CRawMidiWriter>(std::move(device), kRawMidiStallLimit,
                                                         std::move(gone)),
                        MidiOpenFailure::None};
            }
            case MidiBackend::Sequencer:
                return OpenSequencerOutput(m_Sequencer, endpoint, std::move(gone));
            case MidiBackend::Jack:
                if (const auto alsa = AroundTheBridge(endpoint)) {
                    auto opened = OpenOutput(*alsa, std::move(gone), std::move(strangers));
                    if (opened.connection) {
                        std::string route = AroundBridge(opened.connection->Route());
                        opened.connection = std::make_unique<CRoutedOutput>(
                            std::move(opened.connection), std::move(route));
                    }
                    return opened;
                }
                return OpenJackOutput(m_Jack, endpoint, std::move(gone), std::move(strangers));
            case MidiBackend::WinMm:  // not on this system
            case MidiBackend::Loopback:
                break;
        }
        return {nullptr, MidiOpenFailure::NoSuchPort};
    }

    MidiOpenFailure ListingFailure() const override { return m_Jack.ListingFailure(); }

    std::string ServerName(const MidiEndpoint& endpoint) const override {
        return endpoint.backend == MidiBackend::Jack ? JackServerName() : std::string();
    }

private:
    std::vector<MidiEndpoint> List(PortDirection direction) {
        std::vector<MidiEndpoint> list = ListRawMidi(direction);
        for (std::vector<MidiEndpoint> ports :
             {ListSequencerPorts(direction), ListJackPorts(m_Jack, direction)}) {
            list.insert(list.end(), std::make_move_iterator(ports.begin()),
                        std::make_move_iterator(ports.end()));
        }
        LinkBridgedPorts(list);
        return list;
    }

    // When the sequencer's way failed too, the device is still the busy one: what the user
    // must see is that another program holds it, not how the second way failed.
    template <typename Connection>
    static MidiOpenResult<Connection> StillBusy(MidiOpenResult<Connection> result) {
        if (!result.connection) {
            result.failure = MidiOpenFailure::Busy;
        }
        return result;
    }

    // The same card's sequencer port, when RawMIDI refused the device as busy (another program
    // holds it, most often the sequencer's own MIDI driver for a subscriber such as a desktop's
    // MIDI bridge).
    static std::optional<MidiEndpoint> BusyCardsPort(const MidiEndpoint& endpoint,
                                                     MidiOpenFailure failure,
                                                     PortDirection direction) {
        if (failure != MidiOpenFailure::Busy || endpoint.hardware.empty()) {
            return std::nullopt;
        }
        for (MidiEndpoint& port : ListSequencerPorts(direction)) {
            if (port.hardware == endpoint.hardware) {
                return std::move(port);
            }
        }
        return std::nullopt;
    }

    CSequencerClients m_Sequencer;
    CJackClients m_Jack;  // a client of ours for the input and one for the output
};

}  // namespace

std::shared_ptr<IMidiServices> CreateSystemMidiServices() {
    return std::make_shared<CSystemMidiServices>();
}

}  // namespace ferd
