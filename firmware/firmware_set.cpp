// Firmware sets: the built-in images (until the folder loader lands).
#include "firmware/firmware_set.h"

#include "firmware/flash_plan.h"
#include "firmware/image_store.h"

namespace ferd {

std::uint32_t RowByteCount(const FlashPlanRow& row) {
    if (row.kind != RowKind::Write || row.size != 0) {
        return row.size;
    }
    for (const ImageInfo& info : kImageInfos) {
        if (info.id == static_cast<int>(row.imageId)) {
            return info.size;
        }
    }
    return 0;
}

CFirmwareSet::CFirmwareSet(FirmwareSource source, std::filesystem::path folder,
                           std::vector<Image> images,
                           std::vector<std::vector<std::uint8_t>> storage)
    : m_Source(source),
      m_Folder(std::move(folder)),
      m_Images(std::move(images)),
      m_Storage(std::move(storage)) {}

std::shared_ptr<const CFirmwareSet> CFirmwareSet::BuiltIn() {
    std::vector<Image> images;
    for (const ImageInfo& info : kImageInfos) {
        if (const auto bytes = FindImage(info.id)) {
            images.push_back({info.id, *bytes, {}});
        }
    }
    return std::make_shared<const CFirmwareSet>(FirmwareSource::BuiltInPlaceholder,
                                                std::filesystem::path(), std::move(images),
                                                std::vector<std::vector<std::uint8_t>>());
}

std::optional<std::span<const std::uint8_t>> CFirmwareSet::Find(int id) const {
    for (const Image& image : m_Images) {
        if (image.id == id) {
            return image.bytes;
        }
    }
    return std::nullopt;
}

}  // namespace ferd

namespace ferd {

// Stand-ins until the folder loader and the digests land.
std::variant<std::shared_ptr<const CFirmwareSet>, FirmwareLoadError> CFirmwareSet::LoadFolder(
    const std::filesystem::path& folder) {
    return FirmwareLoadError{FirmwareLoadError::Kind::NotAFolder, folder, 0, 0};
}

std::string FirmwareLoadError::Message() const {
    return "Can't use the firmware folder " + path.string() + ".";
}

std::string CFirmwareSet::ShortDigest() const {
    return "000000000000";
}

std::string CFirmwareSet::VersionStamp() const {
    const auto image = Find(142);
    if (!image || image->size() < 4) {
        return "";
    }
    std::string stamp;
    for (std::size_t i = image->size() - 4; i < image->size(); ++i) {
        const auto c = static_cast<char>((*image)[i]);
        stamp += (c >= 0x20 && c < 0x7F) ? c : '.';
    }
    return stamp;
}

}  // namespace ferd
