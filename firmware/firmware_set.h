// A firmware set: the six images an update writes, with their ids, exact sizes, digests and where
// they came from (built into the binary, or a folder read at run time). A set never changes once
// made, so any thread may read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "firmware/image_table.h"
#include "firmware/sha256.h"

namespace ferd {

enum class FirmwareSource {
    BuiltInReal,         // real images given to the build
    BuiltInPlaceholder,  // generated for testing; never meant for a device
    Folder,              // <id>.bin files read at run time
};

// Whether a set's images were checked against a checksum list that came with them.
enum class FirmwareCheck {
    BuiltIn,    // part of this binary: there is nothing beside them to check them against
    Checked,    // every image matched its line of the folder's SHA256SUMS
    Unchecked,  // the folder holds no SHA256SUMS
};

// Why a folder could not be loaded; Message() says which file, what was expected and found, for
// every file at fault.
struct FirmwareLoadError {
    enum class Kind {
        NotAFolder,
        Missing,
        WrongSize,
        Unreadable,
        ChecksumList,      // the folder's SHA256SUMS can't be read or is not one
        NoChecksum,        // SHA256SUMS has no line for the image
        ChecksumMismatch,  // the image is not what its line of SHA256SUMS says
    };
    Kind kind;
    std::filesystem::path path;  // the folder, the list or the (first) file at fault
    std::uint64_t expectedSize = 0;
    std::uint64_t foundSize = 0;  // WrongSize only
    // The system's reason (NotAFolder, Unreadable), what is wrong with the list (ChecksumList),
    // or the two digests (ChecksumMismatch).
    std::string reason;
    // The other files at fault in the same folder, in the image table's order.
    std::vector<FirmwareLoadError> moreFiles;
    // One line per file at fault.
    [[nodiscard]] std::string Message() const;
};

class CFirmwareSet;
using FirmwareLoadResult = std::variant<std::shared_ptr<const CFirmwareSet>, FirmwareLoadError>;

class CFirmwareSet {
public:
    // The images linked into this binary; made once, on the first call.
    [[nodiscard]] static std::shared_ptr<const CFirmwareSet> BuiltIn();
    // The six <id>.bin files of folder, each of its exact size and, when the folder holds a
    // SHA256SUMS, each matching its line there; nothing is kept on failure.
    [[nodiscard]] static FirmwareLoadResult LoadFolder(const std::filesystem::path& folder);

    // The bytes of image id; nothing for an id that is not one of the six.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> Find(int id) const;
    [[nodiscard]] FirmwareSource Source() const { return m_Source; }
    [[nodiscard]] FirmwareCheck Check() const { return m_Check; }
    // Placeholder images built in, or any image that is a copy of this build's placeholder for
    // its id, wherever it was read from: never meant for a device.
    [[nodiscard]] bool IsPlaceholder() const { return m_bPlaceholder; }
    // The folder a Folder set was read from, as given; empty otherwise.
    [[nodiscard]] const std::filesystem::path& FolderPath() const { return m_Folder; }
    // SHA-256 of image id, computed once when the set was made; nothing for an unknown id.
    [[nodiscard]] std::optional<Sha256Digest> ImageDigest(int id) const;
    // A short hex digest of the whole set: the start of the SHA-256 over the six image digests
    // in the image table's order.
    [[nodiscard]] std::string ShortDigest() const { return m_ShortDigest; }
    // The boot stamp's bytes: the last bytes of the boot image.
    [[nodiscard]] std::span<const std::uint8_t> BootStamp() const;
    // The boot stamp as printable text, '.' for bytes that are not printable ASCII.
    [[nodiscard]] std::string VersionStamp() const;
    // "built-in", "built-in placeholder (for testing only)", "folder <path> (checked against its
    // SHA256SUMS)" or "folder <path> (unchecked: no SHA256SUMS)".
    [[nodiscard]] std::string SourceText() const;

    CFirmwareSet(const CFirmwareSet&) = delete;
    CFirmwareSet& operator=(const CFirmwareSet&) = delete;

private:
    struct Image {
        int id;
        std::span<const std::uint8_t> bytes;
        std::optional<Sha256Digest> digest;
    };
    // images: one span per entry of the image table, in its order; for a Folder set they point
    // into storage.
    CFirmwareSet(FirmwareSource source, std::filesystem::path folder,
                 std::vector<std::span<const std::uint8_t>> images,
                 std::vector<std::vector<std::uint8_t>> storage,
                 FirmwareCheck check = FirmwareCheck::BuiltIn);

    FirmwareSource m_Source;
    FirmwareCheck m_Check;
    std::filesystem::path m_Folder;
    std::vector<std::vector<std::uint8_t>> m_Storage;  // the bytes of a Folder set
    std::vector<Image> m_Images;
    std::string m_ShortDigest;
    bool m_bPlaceholder = false;
};

}  // namespace ferd
