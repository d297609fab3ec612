// Build-time tool: writes one placeholder firmware image of a given id and size, with contents
// that depend only on the id, optionally ending in a 4-character ASCII version stamp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// xorshift32: cheap, deterministic, and different for every seed.
std::uint32_t Next(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: %s <id> <size> <output> [4-character stamp]\n", argv[0]);
        return 2;
    }
    const unsigned long id = std::strtoul(argv[1], nullptr, 10);
    const unsigned long size = std::strtoul(argv[2], nullptr, 10);
    const std::string stamp = argc == 5 ? argv[4] : "";
    if (id == 0 || size == 0 || (!stamp.empty() && (stamp.size() != 4 || size < 4))) {
        std::fprintf(stderr, "invalid id, size or stamp\n");
        return 2;
    }

    std::vector<std::uint8_t> image(size);
    // The seed must not be 0, or xorshift stays at 0.
    std::uint32_t state = 0x9E3779B9u ^ static_cast<std::uint32_t>(id * 0x01000193u);
    for (std::uint8_t& byte : image) {
        byte = static_cast<std::uint8_t>(Next(state) >> 24);
    }
    if (!stamp.empty()) {
        std::memcpy(image.data() + image.size() - 4, stamp.data(), 4);
    }

    std::FILE* out = std::fopen(argv[3], "wb");
    if (out == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    const bool written = std::fwrite(image.data(), 1, image.size(), out) == image.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
