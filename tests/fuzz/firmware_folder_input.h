// The byte layout of a firmware folder fuzz input, shared by the fuzz target and the seed maker:
// a folder byte, then for each image of the table a mode byte, a 16-bit little-endian size change,
// a length byte and that many first bytes of the file. Missing bytes read as 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "firmware/image_table.h"

namespace ferd::fuzz {

enum class FolderMode { Present, Missing, File };
enum class FileMode { Missing, Sized, Folder, Fifo };

struct ImageFile {
    FileMode mode = FileMode::Missing;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> head;  // the file's first bytes; the rest are zeros
};

struct FolderInput {
    FolderMode folder = FolderMode::Present;
    std::array<ImageFile, kImageInfos.size()> images;
};

// Mode byte values (taken modulo 8).
inline constexpr std::uint8_t kModeMissing = 0;
inline constexpr std::uint8_t kModeExact = 1;    // 1, 2 and 3
inline constexpr std::uint8_t kModeShorter = 4;  // exact - 1 - change
inline constexpr std::uint8_t kModeLonger = 5;   // exact + 1 + change
inline constexpr std::uint8_t kModeSmall = 6;    // change bytes
inline constexpr std::uint8_t kModeSpecial = 7;  // a folder (change even) or a FIFO (odd)
inline constexpr std::size_t kMaxHead = 8;

class CByteReader {
public:
    explicit CByteReader(std::span<const std::uint8_t> input) : m_Input(input) {}
    std::uint8_t Next() {
        if (m_Input.empty()) {
            return 0;
        }
        const std::uint8_t byte = m_Input.front();
        m_Input = m_Input.subspan(1);
        return byte;
    }

private:
    std::span<const std::uint8_t> m_Input;
};

inline FolderInput ReadFolderInput(std::span<const std::uint8_t> data) {
    CByteReader in(data);
    FolderInput input;
    const std::uint8_t folder = in.Next() % 8;
    input.folder = folder == 6   ? FolderMode::Missing
                   : folder == 7 ? FolderMode::File
                                 : FolderMode::Present;
    for (std::size_t i = 0; i < input.images.size(); ++i) {
        ImageFile& image = input.images[i];
        const std::uint8_t mode = in.Next() % 8;
        const std::uint32_t change = in.Next() | (std::uint32_t{in.Next()} << 8);
        const std::size_t headLength = in.Next() % (kMaxHead + 1);
        for (std::size_t k = 0; k < headLength; ++k) {
            image.head.push_back(in.Next());
        }
        const std::uint64_t exact = kImageInfos[i].size;
        image.mode = FileMode::Sized;
        switch (mode) {
            case kModeMissing:
                image.mode = FileMode::Missing;
                break;
            case kModeShorter:
                image.size = exact > change + 1u ? exact - 1u - change : 0u;
                break;
            case kModeLonger:
                image.size = exact + 1u + change;
                break;
            case kModeSmall:
                image.size = change;
                break;
            case kModeSpecial:
                image.mode = change % 2 == 0 ? FileMode::Folder : FileMode::Fifo;
                break;
            default:
                image.size = exact;
                break;
        }
    }
    return input;
}

// One image's bytes of an input, for the seed maker.
inline void AppendImage(std::vector<std::uint8_t>& out, std::uint8_t mode, std::uint16_t change,
                        std::span<const std::uint8_t> head) {
    out.push_back(mode);
    out.push_back(static_cast<std::uint8_t>(change & 0xFF));
    out.push_back(static_cast<std::uint8_t>(change >> 8));
    out.push_back(static_cast<std::uint8_t>(head.size()));
    out.insert(out.end(), head.begin(), head.end());
}

}  // namespace ferd::fuzz
