// Firmware sets: the built-in images, or six files read from a folder with their sizes checked
// before a byte of them is kept.
#include "firmware/firmware_set.h"

#include <algorithm>
#include <optional>
#include <sstream>

#include "firmware/checksum_list.h"
#include "firmware/flash_plan.h"
#include "firmware/image_file.h"
#include "firmware/linked_images.h"
#include "firmware/placeholder_digests.h"

#ifndef FERD_FIRMWARE_PLACEHOLDER
#error "the build says whether the built-in images are placeholders"
#endif

namespace ferd {
namespace {

namespace fs = std::filesystem;

// Counted in bytes of the digest, not in characters of the text made from them.
constexpr std::size_t kShortDigestBytes = 8;

// Gives one span per entry of kImageInfos, in that order, whatever the order of the linked images.
// The constructor pairs spans with ids by position, so an id that is not linked gets an empty span
// instead of being skipped, which would shift the later images onto wrong ids.
std::vector<std::span<const std::uint8_t>> LinkedSpans() {
    std::vector<std::span<const std::uint8_t>> spans;
    for (const ImageInfo& info : kImageInfos) {
        const auto linked = LinkedImages();
        const auto it = std::find_if(linked.begin(), linked.end(),
                                     [&](const LinkedImage& image) { return image.id == info.id; });
        spans.push_back(it == linked.end()
                            ? std::span<const std::uint8_t>()
                            : std::span<const std::uint8_t>(
                                  it->begin, static_cast<std::size_t>(it->end - it->begin)));
    }
    return spans;
}

std::string ImageName(int id) {
    return std::to_string(id) + ".bin";
}

FirmwareLoadError ListError(FirmwareLoadError::Kind kind, const fs::path& path,
                            std::string reason = {}) {
    return FirmwareLoadError{.kind = kind,
                             .path = path,
                             .expectedSize = 0,
                             .foundSize = 0,
                             .reason = std::move(reason),
                             .moreFiles = {}};
}

// The folder's SHA256SUMS, when it holds one, against the images of set: Checked, Unchecked
// without a list, or the error that names the list or every image at fault.
std::variant<FirmwareCheck, FirmwareLoadError> CheckAgainstList(const fs::path& folder,
                                                                const CFirmwareSet& set) {
    using Kind = FirmwareLoadError::Kind;
    const fs::path listPath = folder / kChecksumListName;
    ImageReadResult read = ReadSmallFile(listPath, kChecksumListLimit);
    if (const auto* error = std::get_if<FirmwareLoadError>(&read)) {
        if (error->kind == Kind::Missing) {
            return FirmwareCheck::Unchecked;
        }
        if (error->kind == Kind::WrongSize) {
            return ListError(Kind::ChecksumList, listPath,
                             "it has " + std::to_string(error->foundSize) +
                                 " bytes, more than a checksum list's " +
                                 std::to_string(kChecksumListLimit));
        }
        return ListError(Kind::ChecksumList, listPath, error->reason);
    }
    std::vector<std::string> names;
    for (const ImageInfo& info : kImageInfos) {
        names.push_back(ImageName(info.id));
    }
    const auto parsed = ParseChecksumList(std::get<std::vector<std::uint8_t>>(read), names);
    if (const auto* error = std::get_if<ChecksumListError>(&parsed)) {
        return ListError(Kind::ChecksumList, listPath, error->reason);
    }
    const auto& entries = std::get<ChecksumEntries>(parsed);
    std::optional<FirmwareLoadError> fault;
    const auto add = [&fault](FirmwareLoadError error) {
        if (fault) {
            fault->moreFiles.push_back(std::move(error));
        } else {
            fault = std::move(error);
        }
    };
    for (const ImageInfo& info : kImageInfos) {
        const fs::path file = folder / ImageName(info.id);
        const auto entry = entries.find(ImageName(info.id));
        if (entry == entries.end()) {
            add(ListError(Kind::NoChecksum, file));
            continue;
        }
        const std::optional<Sha256Digest> digest = set.ImageDigest(info.id);
        if (!digest || *digest != entry->second) {
            add(ListError(Kind::ChecksumMismatch, file,
                          "its SHA-256 is " + (digest ? HexText(*digest) : "unavailable") + ", " +
                              kChecksumListName + " says " + HexText(entry->second)));
        }
    }
    if (fault) {
        return std::move(*fault);
    }
    return FirmwareCheck::Checked;
}

}  // namespace

std::string FirmwareLoadError::Message() const {
    std::ostringstream text;
    switch (kind) {
        case Kind::NotAFolder:
            text << "Firmware folder \"" << path.string() << "\" cannot be used (" << reason
                 << "): give a folder that holds";
            for (std::size_t i = 0; i < kImageInfos.size(); ++i) {
                text << (i == 0                        ? " "
                         : i + 1 == kImageInfos.size() ? " and "
                                                       : ", ")
                     << kImageInfos[i].id << ".bin";
            }
            text << ".";
            break;
        case Kind::Missing:
            text << "Firmware image \"" << path.string() << "\" is missing: expected a file of "
                 << expectedSize << " bytes, found none.";
            break;
        case Kind::WrongSize:
            text << "Firmware image \"" << path.string() << "\" has " << foundSize
                 << " bytes, expected exactly " << expectedSize << " bytes.";
            break;
        case Kind::Unreadable:
            text << "Firmware image \"" << path.string() << "\" cannot be read (" << reason
                 << "): expected a readable file of " << expectedSize << " bytes.";
            break;
        case Kind::ChecksumList:
            text << "Checksum list \"" << path.string() << "\" cannot be used (" << reason
                 << "): the images can't be checked.";
            break;
        case Kind::NoChecksum:
            text << "Firmware image \"" << path.string() << "\" has no line in the folder's "
                 << kChecksumListName << ": it can't be checked.";
            break;
        case Kind::ChecksumMismatch:
            text << "Firmware image \"" << path.string() << "\" does not match the folder's "
                 << kChecksumListName << " (" << reason << ").";
            break;
    }
    for (const FirmwareLoadError& more : moreFiles) {
        text << '\n' << more.Message();
    }
    return text.str();
}

CFirmwareSet::CFirmwareSet(FirmwareSource source, std::filesystem::path folder,
                           std::vector<std::span<const std::uint8_t>> images,
                           std::vector<std::vector<std::uint8_t>> storage, FirmwareCheck check)
    : m_Source(source), m_Check(check), m_Folder(std::move(folder)), m_Storage(std::move(storage)) {
    std::vector<std::uint8_t> digests;
    bool allDigests = true;
    for (std::size_t i = 0; i < kImageInfos.size() && i < images.size(); ++i) {
        const std::optional<Sha256Digest> digest = Sha256(images[i]);
        m_Images.push_back(Image{.id = kImageInfos[i].id, .bytes = images[i], .digest = digest});
        allDigests = allDigests && digest.has_value();
        if (digest) {
            digests.insert(digests.end(), digest->begin(), digest->end());
        }
    }
    const std::optional<Sha256Digest> whole =
        allDigests ? Sha256(digests) : std::optional<Sha256Digest>();
    m_ShortDigest = whole ? HexText(std::span(*whole).first(kShortDigestBytes)) : "unavailable";
    m_bPlaceholder = m_Source == FirmwareSource::BuiltInPlaceholder ||
                     std::any_of(m_Images.begin(), m_Images.end(), [](const Image& image) {
                         return image.digest && IsPlaceholderImage(image.id, *image.digest);
                     });
}

// Built on the first call and shared by every later one; the language makes the initialisation of
// a local static happen once even when threads race.
std::shared_ptr<const CFirmwareSet> CFirmwareSet::BuiltIn() {
    static const std::shared_ptr<const CFirmwareSet> set(
        new CFirmwareSet(FERD_FIRMWARE_PLACEHOLDER ? FirmwareSource::BuiltInPlaceholder
                                                   : FirmwareSource::BuiltInReal,
                         {}, LinkedSpans(), {}));
    return set;
}

FirmwareLoadResult CFirmwareSet::LoadFolder(const std::filesystem::path& folder) {
    if (std::optional<FirmwareLoadError> notFolder = CheckImageFolder(folder)) {
        return std::move(*notFolder);
    }
    std::vector<std::vector<std::uint8_t>> storage;
    std::optional<FirmwareLoadError> fault;
    // Every image is looked at, so that one message names every file to mend.
    for (const ImageInfo& image : kImageInfos) {
        ImageReadResult read =
            ReadImageFile(folder / (std::to_string(image.id) + ".bin"), image.size);
        if (auto* error = std::get_if<FirmwareLoadError>(&read)) {
            if (fault) {
                fault->moreFiles.push_back(std::move(*error));
            } else {
                fault = std::move(*error);
            }
            storage.clear();
            continue;
        }
        if (!fault) {
            storage.push_back(std::move(std::get<std::vector<std::uint8_t>>(read)));
        }
    }
    if (fault) {
        return std::move(*fault);
    }
    std::vector<std::span<const std::uint8_t>> spans(storage.begin(), storage.end());
    std::unique_ptr<CFirmwareSet> set(
        new CFirmwareSet(FirmwareSource::Folder, folder, std::move(spans), std::move(storage)));
    // Checked against the digests the set has just computed, before anyone else sees it.
    auto check = CheckAgainstList(folder, *set);
    if (auto* error = std::get_if<FirmwareLoadError>(&check)) {
        return std::move(*error);
    }
    set->m_Check = std::get<FirmwareCheck>(check);
    return std::shared_ptr<const CFirmwareSet>(std::move(set));
}

// An id that is not in the set gives nullopt, while a built-in image that was not linked gives an
// empty span, so callers may need to tell the two apart. For a folder set the bytes belong to this
// object, and the span must not outlive it.
std::optional<std::span<const std::uint8_t>> CFirmwareSet::Find(int id) const {
    for (const Image& image : m_Images) {
        if (image.id == id) {
            return image.bytes;
        }
    }
    return std::nullopt;
}

// nullopt means either an unknown id or an image whose digest could not be computed.
std::optional<Sha256Digest> CFirmwareSet::ImageDigest(int id) const {
    for (const Image& image : m_Images) {
        if (image.id == id) {
            return image.digest;
        }
    }
    return std::nullopt;
}

// The size is checked first because subspan beyond the end is undefined behaviour. An absent or
// too short image gives an empty span.
std::span<const std::uint8_t> CFirmwareSet::BootStamp() const {
    const auto image = Find(kBootStampImageId);
    if (!image || image->size() < std::size_t{kBootStampOffset} + kBootStampLength) {
        return {};
    }
    return image->subspan(kBootStampOffset, kBootStampLength);
}

// Each byte outside printable ASCII becomes a dot, so the text keeps one character per stamp byte:
// 56 33 00 reads "V3.". Without a boot stamp the text is empty.
std::string CFirmwareSet::VersionStamp() const {
    std::string text;
    for (const std::uint8_t byte : BootStamp()) {
        text += byte >= 0x20 && byte < 0x7F ? static_cast<char>(byte) : '.';
    }
    return text;
}

std::string CFirmwareSet::SourceText() const {
    switch (m_Source) {
        case FirmwareSource::BuiltInReal:
            return "built-in";
        case FirmwareSource::BuiltInPlaceholder:
            return "built-in placeholder (for testing only)";
        case FirmwareSource::Folder:
            return "folder " + m_Folder.string() +
                   (m_Check == FirmwareCheck::Checked
                        ? std::string(" (checked against its ") + kChecksumListName + ")"
                        : std::string(" (unchecked: no ") + kChecksumListName + ")");
    }
    return {};
}

}  // namespace ferd
