// What the seed makers share: building one message into a vector, a payload pattern, and
// writing the corpus folder.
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

// Bytes without long runs, as payloads.
inline std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    }
    return data;
}

// The seed maker's one argument, the corpus folder; null, after a usage line, when it is missing.
inline const char* CorpusFolder(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return nullptr;
    }
    return argv[1];
}

// Writes every seed that is not empty (a builder refused it) as seed-N in folder. The exit
// status: 0, or 1 after naming the file that could not be written.
inline int WriteSeeds(const char* folder, const std::vector<std::vector<std::uint8_t>>& seeds) {
    int written = 0;
    for (const std::vector<std::uint8_t>& seed : seeds) {
        if (seed.empty()) {
            continue;
        }
        const std::string path = std::string(folder) + "/seed-" + std::to_string(written++);
        if (!WriteFile(path, seed)) {
            std::perror(path.c_str());
            return 1;
        }
    }
    std::printf("%d seeds written to %s\n", written, folder);
    return 0;
}

}  // namespace ferd::fuzz
