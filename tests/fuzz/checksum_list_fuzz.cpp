// libFuzzer target: arbitrary bytes as a folder's SHA256SUMS. The parser must stay inside them,
// keep only the image names it was given, and give entries that, written back as sha256sum
// writes them, parse to the same entries.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "firmware/checksum_list.h"

namespace {

using namespace ferd;

void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

const std::vector<std::string> kNames = {"129.bin", "133.bin", "135.bin",
                                         "136.bin", "139.bin", "142.bin"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = ParseChecksumList(std::span(data, size), kNames);
    const auto* entries = std::get_if<ChecksumEntries>(&parsed);
    if (entries == nullptr) {
        Check(std::get<ChecksumListError>(parsed).reason.size() > 0);
        return 0;
    }
    Check(size <= kChecksumListLimit);
    std::string again;
    for (const auto& [name, digest] : *entries) {
        bool known = false;
        for (const std::string& image : kNames) {
            known = known || image == name;
        }
        Check(known);
        again += HexText(digest) + "  " + name + "\n";
    }
    const auto reparsed = ParseChecksumList(
        std::span(reinterpret_cast<const std::uint8_t*>(again.data()), again.size()), kNames);
    const auto* same = std::get_if<ChecksumEntries>(&reparsed);
    Check(same != nullptr && *same == *entries);
    return 0;
}
