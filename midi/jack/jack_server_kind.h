// Whether our JACK clients reach jackd or PipeWire's JACK: a desktop with PipeWire puts its own
// libjack in jackd's place. PipeWire's JACK has nothing like jackd's synchronous mode and loses a
// message whenever a client is late for a cycle, so the summary says which one carries an update
// (docs/platform-notes.md, "PipeWire's JACK").
#pragma once

#include <string>
#include <string_view>

namespace ferd {

// The PipeWire version in libjack's version text ("3.0.0.0 (using PipeWire 0.3.65)" gives
// "0.3.65"); empty for jackd's ("1.9.21") and for a text without a version.
[[nodiscard]] std::string PipeWireVersionIn(std::string_view jackVersion);

// What the summary says of a connection through JACK: empty for jackd, else which PipeWire.
[[nodiscard]] std::string JackRouteFor(std::string_view jackVersion);

// The same for the libjack this program runs with.
[[nodiscard]] std::string JackRoute();

}  // namespace ferd
