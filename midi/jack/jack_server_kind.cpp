// PipeWire's JACK told from jackd by libjack's version text.
#include "midi/jack/jack_server_kind.h"

#include <jack/jack.h>

#include <algorithm>

namespace ferd {

// The route is judged from libjack's text alone, in two independent steps. The word PipeWire
// anywhere makes the route text non-empty; the version joins it only when it can be read between
// the mark and the next closing parenthesis. A malformed version thus costs the detail in
// brackets, not the warning about lost messages.
std::string PipeWireVersionIn(std::string_view jackVersion) {
    constexpr std::string_view kMark = "(using PipeWire ";
    const auto at = jackVersion.find(kMark);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view rest = jackVersion.substr(at + kMark.size());
    const auto end = rest.find(')');
    if (end == std::string_view::npos) {
        return {};
    }
    rest = rest.substr(0, end);
    // Only a version's characters: the text goes into the summary as it is.
    const bool plain = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    });
    // One foreign character rejects the whole text: "1.2-rc1" gives an empty string, not "1.2".
    return plain ? std::string(rest) : std::string();
}

std::string JackRouteFor(std::string_view jackVersion) {
    if (jackVersion.find("PipeWire") == std::string_view::npos) {
        return {};
    }
    const std::string version = PipeWireVersionIn(jackVersion);
    std::string route = "through PipeWire's JACK";
    if (!version.empty()) {
        route.append(" (PipeWire ").append(version).append(")");
    }
    return route.append(", which may lose a message now and then: each costs a resend");
}

std::string JackRoute() {
    const char* version = jack_get_version_string();
    // A null text is caught here because a string_view cannot be built from null.
    return version != nullptr ? JackRouteFor(version) : std::string();
}

}  // namespace ferd
