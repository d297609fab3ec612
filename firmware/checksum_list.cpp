// Reading SHA256SUMS line by line, each line whole or refused.
#include "firmware/checksum_list.h"

#include <algorithm>
#include <string_view>

namespace ferd {
namespace {

constexpr std::size_t kHexDigits = 2 * Sha256Digest{}.size();

std::optional<std::uint8_t> HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + 10);
    }
    return std::nullopt;
}

std::optional<Sha256Digest> DigestOf(std::string_view hex) {
    Sha256Digest digest{};
    for (std::size_t i = 0; i < digest.size(); ++i) {
        const auto high = HexValue(hex[2 * i]);
        const auto low = HexValue(hex[2 * i + 1]);
        if (!high || !low) {
            return std::nullopt;
        }
        digest[i] = static_cast<std::uint8_t>(*high << 4 | *low);
    }
    return digest;
}

struct Line {
    Sha256Digest digest;
    std::string_view name;
};

// sha256sum's line: an optional '\' (its names with escapes, never an image's), the digest, a
// space, ' ' or '*' (text or binary mode), and a name that is not empty.
std::optional<Line> ParseLine(std::string_view line) {
    if (line.starts_with('\\')) {
        line.remove_prefix(1);
    }
    if (line.size() < kHexDigits + 3 || line[kHexDigits] != ' ' ||
        (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*')) {
        return std::nullopt;
    }
    const auto digest = DigestOf(line.substr(0, kHexDigits));
    if (!digest) {
        return std::nullopt;
    }
    return Line{.digest = *digest, .name = line.substr(kHexDigits + 2)};
}

}  // namespace

std::variant<ChecksumEntries, ChecksumListError> ParseChecksumList(
    std::span<const std::uint8_t> bytes, std::span<const std::string> imageNames) {
    if (bytes.size() > kChecksumListLimit) {
        return ChecksumListError{.line = 0,
                                 .reason = "it has " + std::to_string(bytes.size()) +
                                           " bytes, more than a checksum list's " +
                                           std::to_string(kChecksumListLimit)};
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.find('\0') != std::string_view::npos) {
        return ChecksumListError{.line = 0, .reason = "it holds a zero byte: it is not text"};
    }
    ChecksumEntries entries;
    std::size_t number = 0;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (line.ends_with('\r')) {
            line.remove_suffix(1);  // written on Windows
        }
        const std::optional<Line> parsed = ParseLine(line);
        if (!parsed) {
            return ChecksumListError{
                .line = number,
                .reason = "line " + std::to_string(number) +
                          " is not \"<64 hex digits>  <file name>\" as sha256sum writes it"};
        }
        const auto known = std::find(imageNames.begin(), imageNames.end(), parsed->name);
        if (known == imageNames.end()) {
            continue;
        }
        if (!entries.emplace(*known, parsed->digest).second) {
            return ChecksumListError{
                .line = number,
                .reason = "line " + std::to_string(number) + " names " + *known + " a second time"};
        }
    }
    return entries;
}

}  // namespace ferd
