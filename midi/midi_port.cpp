// The one place where a port's typed address becomes text.
#include "midi/midi_port.h"

namespace ferd {

namespace {

// Turns a port's typed address into text; std::visit in AddressText picks the operator for the
// kind of address held, so a new alternative in PortAddress does not compile until it has one
// here.
struct AddressWriter {
    std::string operator()(const RawMidiAddress& a) const {
        std::string text = "hw:";
        text += std::to_string(a.card);
        text += ',';
        text += std::to_string(a.device);
        text += ',';
        text += std::to_string(a.subdevice);
        return text;
    }
    std::string operator()(const SequencerAddress& a) const {
        std::string text = std::to_string(a.client);
        text += ':';
        text += std::to_string(a.port);
        return text;
    }
    std::string operator()(const JackAddress& a) const { return a.port; }
    std::string operator()(const WinMmAddress& a) const {
        // The prefix is needed because each direction numbers its devices itself. The name stays
        // out, so addresses that differ only in name give the same text.
        std::string text = a.direction == PortDirection::Input ? "in:" : "out:";
        text += std::to_string(a.device);
        return text;
    }
    std::string operator()(const TextAddress& a) const { return a.text; }
};

}  // namespace

std::string AddressText(const PortAddress& address) {
    return std::visit(AddressWriter{}, address);
}

}  // namespace ferd
