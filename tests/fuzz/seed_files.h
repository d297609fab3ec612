// What the seed makers share: building one message into a vector, and writing a seed file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace ferd::fuzz {

// build writes into the span it is given and returns the length it wrote (0 when it refused).
template <typename Build>
std::vector<std::uint8_t> Built(std::size_t capacity, Build build) {
    std::vector<std::uint8_t> out(capacity);
    out.resize(build(std::span(out)));
    return out;
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace ferd::fuzz
