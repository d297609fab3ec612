// Finding a port by the text a user gave: an exact name first, then an exact address, else a
// decimal place in the listing.
#include "session/update_choice.h"

#include <algorithm>
#include <charconv>

namespace ferd {

std::optional<MidiPort> FindPort(const std::string& text, const std::vector<MidiPort>& ports) {
    const auto named = std::find_if(ports.begin(), ports.end(),
                                    [&](const MidiPort& port) { return port.name == text; });
    if (named != ports.end()) {
        return *named;
    }
    const auto addressed = std::find_if(ports.begin(), ports.end(), [&](const MidiPort& port) {
        return AddressText(port.address) == text;
    });
    if (!text.empty() && addressed != ports.end()) {
        return *addressed;
    }
    int index = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
    if (error == std::errc() && end == text.data() + text.size() && index >= 0 &&
        index < static_cast<int>(ports.size())) {
        return ports[static_cast<std::size_t>(index)];
    }
    return std::nullopt;
}

}  // namespace ferd
