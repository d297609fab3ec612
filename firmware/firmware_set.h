// A firmware set: the six images an update writes, with their ids, exact sizes, digests and where
// they came from (built into the binary, or a folder read at run time).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ferd {

enum class FirmwareSource {
    BuiltInReal,         // real images given to the build
    BuiltInPlaceholder,  // generated for testing; never meant for a device
    Folder,              // <id>.bin files read at run time
};

using Sha256Digest = std::array<std::uint8_t, 32>;

// Why a folder could not be loaded; Message() says which file, what was expected and found.
struct FirmwareLoadError {
    enum class Kind { NotAFolder, Missing, WrongSize, Unreadable };
    Kind kind;
    std::filesystem::path path;  // the folder or the file at fault
    std::uint64_t expectedSize = 0;
    std::uint64_t foundSize = 0;
    [[nodiscard]] std::string Message() const;
};

class CFirmwareSet {
public:
    // The images linked into this binary.
    [[nodiscard]] static std::shared_ptr<const CFirmwareSet> BuiltIn();
    // The six <id>.bin files of folder, each of its exact size; nothing is kept on failure.
    [[nodiscard]] static std::variant<std::shared_ptr<const CFirmwareSet>, FirmwareLoadError>
    LoadFolder(const std::filesystem::path& folder);

    // The bytes of image id; nothing for an id that is not one of the six.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> Find(int id) const;
    [[nodiscard]] FirmwareSource Source() const { return m_Source; }
    [[nodiscard]] bool IsPlaceholder() const {
        return m_Source == FirmwareSource::BuiltInPlaceholder;
    }
    // The folder a Folder set was read from; empty otherwise.
    [[nodiscard]] const std::filesystem::path& FolderPath() const { return m_Folder; }
    // SHA-256 of image id, computed once when the set was made; nothing for an unknown id.
    [[nodiscard]] std::optional<Sha256Digest> ImageDigest(int id) const;
    // A short hex digest of the whole set (over the six image digests in id order).
    [[nodiscard]] std::string ShortDigest() const;
    // The boot stamp (the last four bytes of the boot image) as printable text, '.' for others.
    [[nodiscard]] std::string VersionStamp() const;

    struct Image {
        int id;
        std::span<const std::uint8_t> bytes;
        Sha256Digest digest;
    };
    CFirmwareSet(FirmwareSource source, std::filesystem::path folder, std::vector<Image> images,
                 std::vector<std::vector<std::uint8_t>> storage);

private:
    FirmwareSource m_Source;
    std::filesystem::path m_Folder;
    std::vector<Image> m_Images;
    std::vector<std::vector<std::uint8_t>> m_Storage;  // the bytes of a Folder set
};

}  // namespace ferd
