/*
 * Turns a firmware set into a single line for display, built from the kind of its source, with the
 * path added for a folder, then its stamp and short digest.
 */
#include "firmware/firmware_description.h"

namespace ferd {

std::string FirmwareSourceName(const CFirmwareSet& set) {
    switch (set.Source()) {
        case FirmwareSource::BuiltInReal:
            return "built-in";
        case FirmwareSource::BuiltInPlaceholder:
            return "built-in placeholder";
        case FirmwareSource::Folder:
            return "folder " + set.FolderPath().string();
    }
    return "unknown";
}

std::string FirmwareDescription(const CFirmwareSet& set) {
    return FirmwareSourceName(set) + ", stamp " + set.VersionStamp() + ", digest " +
           set.ShortDigest();
}

}  // namespace ferd
