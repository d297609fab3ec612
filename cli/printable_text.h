// Names from elsewhere (a JACK client, a sound card) shown on a terminal: control characters
// would move the cursor, clear the screen or set the title, so they are shown escaped.
#pragma once

#include <string>
#include <string_view>

namespace ferd::cli {

// The text with each C0 control character and DEL as \xNN, and each C1 control character
// (U+0080 to U+009F in UTF-8) as \u00NN; everything else as it is.
[[nodiscard]] std::string Printable(std::string_view text);

}  // namespace ferd::cli
