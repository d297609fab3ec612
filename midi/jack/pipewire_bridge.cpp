// What a bridge's JACK port stands for, from its aliases.
#include "midi/jack/pipewire_bridge.h"

#include <charconv>
#include <string_view>

namespace ferd {

namespace {

// A number of at most 4 digits, the whole text.
std::optional<int> SmallNumber(std::string_view text) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Parsing into an unsigned rejects a minus sign, and the end check rejects trailing text such
    // as "20a". At most 4 digits keep the value at 9999 or less, so the cast to int is exact.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() ||
        text.size() > 4) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// "alsa:seq:<anything>:client_<C>:<capture|playback>_<P>" gives C:P.
std::optional<SequencerAddress> FromAlias(std::string_view alias) {
    constexpr std::string_view kPrefix = "alsa:seq:";
    if (!alias.starts_with(kPrefix)) {
        return std::nullopt;
    }
    // Searched from the end, so the free part after the prefix may hold colons itself. In
    // "alsa:seq:default:client_20:capture_0" portAt is 26 and clientAt 16. With that part missing,
    // as in "alsa:seq:client_20:capture_0", clientAt is 8, a colon of the 9-character prefix, and
    // the alias is refused.
    const auto portAt = alias.rfind(':');
    const auto clientAt = alias.rfind(':', portAt == 0 ? 0 : portAt - 1);
    if (portAt == std::string_view::npos || clientAt == std::string_view::npos ||
        clientAt < kPrefix.size()) {
        return std::nullopt;
    }
    std::string_view client = alias.substr(clientAt + 1, portAt - clientAt - 1);
    std::string_view port = alias.substr(portAt + 1);
    if (!client.starts_with("client_")) {
        return std::nullopt;
    }
    // Drops the 7 characters of "client_", leaving "20" in the example; the loop leaves "0" of
    // "capture_0", which gives 20:0.
    client.remove_prefix(7);
    for (std::string_view role : {"capture_", "playback_"}) {
        if (port.starts_with(role)) {
            port.remove_prefix(role.size());
            const std::optional<int> clientNumber = SmallNumber(client);
            const std::optional<int> portNumber = SmallNumber(port);
            if (clientNumber && portNumber) {
                return SequencerAddress{.client = *clientNumber, .port = *portNumber};
            }
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<SequencerAddress> BridgedSequencerPort(std::span<const std::string> aliases) {
    // The first alias that parses wins; the others are passed over.
    for (const std::string& alias : aliases) {
        if (auto port = FromAlias(alias)) {
            return port;
        }
    }
    return std::nullopt;
}

}  // namespace ferd
