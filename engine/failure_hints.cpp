// Why placeholder firmware is refused, and how to give the real one.
#include "engine/failure_hints.h"

namespace ferd {

std::string PlaceholderFirmwareText() {
    return "This build carries placeholder firmware for testing only: writing it would leave a "
           "real device unusable. Give the real firmware with --firmware DIR (a folder holding "
           "129.bin, 133.bin, 135.bin, 136.bin, 139.bin and 142.bin), or build with "
           "-DFERD_FIRMWARE_DIR=DIR. To update the simulator or a test device anyway, start "
           "with --allow-placeholder-firmware.";
}

}  // namespace ferd
