// Resolves a write row's image and size against a firmware set.
#include "firmware/plan_images.h"

namespace ferd {

std::optional<std::span<const std::uint8_t>> RowImageBytes(const FlashPlanRow& row,
                                                           const CFirmwareSet& firmware) {
    if (row.kind != RowKind::Write) {
        return std::nullopt;
    }
    const auto image = firmware.Find(static_cast<int>(row.imageId));
    if (!image || row.size > image->size()) {
        return std::nullopt;
    }
    return row.size == 0 ? *image : image->first(row.size);
}

}  // namespace ferd
