// Device names as the service reports them (UTF-16) turned into the UTF-8 the lists show. Pure.
#pragma once

#include <string>
#include <string_view>

namespace ferd {

// A lone surrogate, which a driver may leave when it cuts a name at its field's end, becomes
// U+FFFD.
[[nodiscard]] std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace ferd
