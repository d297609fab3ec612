// Hints for each failure: a switch over every error, so a new error cannot go without one.
#include "engine/failure_hints.h"

#include <cstdio>

namespace ferd {
namespace {

constexpr const char* kIncompleteFlash =
    "The device's flash is incomplete. Do not power it off; run the update again.";
constexpr const char* kCheckConnection =
    "Check the cable and the chosen MIDI ports (ferdupdate --list), make sure the device is in "
    "its version update mode, then run the update again.";

std::string HexCode(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", (code >> 24) & 0xFFu,
                  (code >> 16) & 0xFFu, (code >> 8) & 0xFFu, code & 0xFFu);
    return text;
}

}  // namespace

bool FlashMayBeIncomplete(const UpdateFailure& failure) {
    switch (failure.phase) {
        case Phase::Erase:
        case Phase::Write:
        case Phase::Finish:
            return true;
        case Phase::Identify:
        case Phase::Begin:
        case Phase::BootStamp:
            return false;
    }
    return true;
}

std::string FailureHint(const UpdateFailure& failure) {
    if (FlashMayBeIncomplete(failure)) {
        return kIncompleteFlash;
    }
    switch (failure.error) {
        case ErrorId::TimeOutError1:
        case ErrorId::TimeOutError2:
        case ErrorId::TimeOutError3:
            return std::string("The device did not answer. ") + kCheckConnection;
        case ErrorId::IllegalDevice:
            if (failure.deviceCode) {
                return "The device reported the device code " + HexCode(*failure.deviceCode) +
                       "; this updater accepts 6E 00 00 00 and 6D 00 00 00. Check that the "
                       "chosen ports belong to the device you mean to update.";
            }
            return "The device did not identify itself. Check that the chosen ports belong to "
                   "the device you mean to update.";
        case ErrorId::SetUpdateMode:
            return "Put the device into its version update mode (see its manual), then run the "
                   "update again.";
        case ErrorId::TransferError:
            return "The device refused to begin the update. Switch it off and on, put it into "
                   "its version update mode, then run the update again.";
        case ErrorId::CantOpenMidiIn:
        case ErrorId::CantOpenMidiOut:
            return "Check that the device is plugged in and switched on and that no other "
                   "program uses the port; ferdupdate --list shows the ports.";
        case ErrorId::BootStampUnreadable:
            return "Nothing was written to the device. Run the update again; if this keeps "
                   "happening, switch the device off and on first.";
        case ErrorId::CantStartUpdate:
            return "The system could not start the update. Close other programs, then try "
                   "again.";
        case ErrorId::DeviceDisconnected:
            return "Nothing was written to the device. Connect it again, put it into its "
                   "version update mode, then run the update again.";
    }
    return kCheckConnection;
}

std::string PlaceholderFirmwareText() {
    return "This build carries placeholder firmware for testing only: writing it would leave a "
           "real device unusable. Give the real firmware with --firmware DIR (a folder holding "
           "129.bin, 133.bin, 135.bin, 136.bin, 139.bin and 142.bin), or build with "
           "-DFERD_FIRMWARE_DIR=DIR. To update the simulator or a test device anyway, start "
           "with --allow-placeholder-firmware.";
}

}  // namespace ferd
