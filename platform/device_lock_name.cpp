// The names of device locks: a key's parts escaped and joined, safe in a file name and in a
// kernel object's name on every system.
#include <cstdint>
#include <string_view>

#include "platform/device_lock.h"

namespace ferd {
namespace {

// Far below the 255 bytes a file name may have, with room for the prefix, hash and suffix.
constexpr std::size_t kLongestEscapedKey = 160;
// Joins the parts of a key; escaped inside a part, so that the parts can't run into each other.
constexpr char kPartSeparator = '@';

bool KeptAsIs(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == ',' || c == ':' || c == '+' || c == '-';
}

// FNV-1a: stable across builds and compilers, unlike std::hash.
std::uint64_t StableHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

std::string Hex(std::uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kDigits[value & 0xF];
        value >>= 4;
    }
    return text;
}

// The byte as it is, or %XX when it is not one of the few that are safe in a file name.
void AppendEscaped(std::string& out, std::string_view text) {
    for (const char c : text) {
        if (KeptAsIs(c)) {
            out += c;
        } else {
            out += '%';
            out += Hex(static_cast<unsigned char>(c), 2);
        }
    }
}

}  // namespace

std::string DeviceLockKeyName(const DeviceKey& key) {
    std::string escaped;
    AppendEscaped(escaped, key.backend);
    escaped += kPartSeparator;
    AppendEscaped(escaped, key.server);
    escaped += kPartSeparator;
    AppendEscaped(escaped, key.address);
    if (escaped.size() > kLongestEscapedKey) {
        escaped.resize(kLongestEscapedKey);
        // The parts as they are, each ended by a NUL, which no name from a port list holds.
        const std::string whole = key.backend + '\0' + key.server + '\0' + key.address;
        escaped += "~" + Hex(StableHash(whole), 16);
    }
    return escaped;
}

std::string DeviceLockFileName(const DeviceKey& key) {
    return "device-" + DeviceLockKeyName(key) + ".lock";
}

}  // namespace ferd
