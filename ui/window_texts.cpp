// The windows' own texts.
#include "ui/window_texts.h"

#include "engine/failure_hints.h"
#include "ui/dialog_templates.h"

namespace ferd {

std::string FirmwareSourceLine(const CFirmwareSet& set) {
    return "Firmware: " + set.SourceText();
}

std::string FirmwareStampLine(const CFirmwareSet& set) {
    return "Stamp: " + set.VersionStamp() + "   Digest: " + set.ShortDigest();
}

std::string FirmwareText(const CFirmwareSet& set) {
    return FirmwareSourceLine(set) + '\n' + FirmwareStampLine(set);
}

// No option names or build flags: the person reading it started the program from a menu.
std::string PlaceholderRefusalText() {
    return "This program carries no device firmware, only test images: writing them would leave "
           "the device unusable.\n\nChoose a folder with the device's firmware with Firmware..., "
           "then press Execute again.";
}

std::string PlaceholderFolderText(const std::string& folder) {
    return "The folder " + folder +
           " holds only test images, not the device's firmware: writing them would leave the "
           "device unusable.\n\nChoose a folder with the device's firmware. The firmware stays "
           "as it was.";
}

std::string BadFolderText(const std::string& folder, const std::string& problems) {
    return "The firmware in the folder " + folder + " cannot be used:\n\n" + problems +
           "\n\nThe firmware stays as it was.";
}

std::string RefusalText(const SessionRefusal& refusal) {
    std::string text = refusal.text;
    for (const std::string* more : {&refusal.reason, &refusal.hint}) {
        if (!more->empty()) {
            text += "\n\n" + *more;
        }
    }
    return text;
}

std::string FailureBoxText(const UpdateFailure& failure) {
    std::string shown = FailureText(failure);
    if (FlashMayBeIncomplete(failure)) {
        shown += "\n\n" + FailureHint(failure);
    }
    return shown;
}

std::string AllSlotsTakenText(int slots) {
    return "It is forbidden to launch more than " + std::to_string(slots) +
           " instance of this application.";
}

std::string SlotFolderText(const LockFolderProblem& problem) {
    return "Can't claim an instance slot: " + problem.clause + ".\n\n" + problem.remedy;
}

std::string AboutNoticeText(const std::string& version) {
    std::string text = about_dialog::kNotice.text;
    if (const auto at = text.find("%1"); at != std::string::npos) {
        text.replace(at, 2, version);
    }
    return text;
}

}  // namespace ferd
