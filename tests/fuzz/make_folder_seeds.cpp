// Writes the firmware folder fuzzer's seed corpus: a complete folder, and folders with one file
// missing, one byte short, one byte long, a folder or a FIFO in a file's place, and no folder.
#include <cstdio>
#include <string>
#include <vector>

#include "tests/fuzz/firmware_folder_input.h"
#include "tests/fuzz/seed_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace ferd::fuzz;

// Every image exact except image `odd`, which gets mode and change.
Bytes Folder(std::uint8_t folder, std::size_t odd, std::uint8_t mode, std::uint16_t change) {
    Bytes out{folder};
    const std::uint8_t head[] = {0x12, 0x34, 0x56, 0x78};
    for (std::size_t i = 0; i < ferd::kImageInfos.size(); ++i) {
        AppendImage(out, i == odd ? mode : kModeExact, i == odd ? change : 0, head);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const char* folder = ferd::fuzz::CorpusFolder(argc, argv);
    if (folder == nullptr) {
        return 2;
    }
    constexpr std::size_t kNone = ferd::kImageInfos.size();
    const std::vector<Bytes> seeds = {
        Folder(0, kNone, kModeExact, 0), Folder(0, 0, kModeMissing, 0),
        Folder(0, 5, kModeShorter, 0),   Folder(0, 2, kModeLonger, 0),
        Folder(0, 3, kModeSmall, 0),     Folder(0, 1, kModeSpecial, 0),
        Folder(0, 4, kModeSpecial, 1),   Folder(6, kNone, kModeExact, 0),
        Folder(7, kNone, kModeExact, 0),
    };
    return ferd::fuzz::WriteSeeds(folder, seeds);
}
