// The windows' own texts.
#include "ui/window_texts.h"

#include "engine/accepted_devices.h"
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
    if (refusal.kind == SessionRefusalKind::PlaceholderFirmware) {
        return PlaceholderRefusalText();  // what a desktop user can do about it
    }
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
        // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on "literal" + string.
        shown += "\n\n";
        shown += FailureHint(failure);
    }
    return shown;
}

std::string StopQuestionText() {
    return "An update is running. If you stop it now, the device's flash is left incomplete: run "
           "the update again before you switch the device off.";
}

std::string StoppingText() {
    return "Stopping the update...";
}

std::string StoppedStatusText(const UpdateOutcome& outcome) {
    if (outcome.FlashIncomplete()) {
        return "Update stopped: the device's flash is incomplete.";
    }
    if (outcome.FlashUnknown()) {
        return "Update stopped while the device was finishing.";
    }
    return "Update stopped before anything was written.";
}

std::string StoppedBoxText(const UpdateOutcome& outcome) {
    if (outcome.FlashIncomplete()) {
        return "Update stopped.\n\n" + std::string(IncompleteFlashHint());
    }
    if (outcome.FlashUnknown()) {
        return "Update stopped.\n\n" + std::string(UnansweredFinishHint());
    }
    return "Update stopped before anything was written to the device.";
}

std::string ListingPortsText() {
    return "Looking for MIDI ports...";
}

std::string OpeningPortsText() {
    return "Opening the MIDI ports...";
}

std::string AskingDeviceText() {
    return "Asking the device who it is...";
}

std::optional<std::string> DeviceLineText(const IdentifyResult& result) {
    using End = IdentifyResult::End;
    switch (result.end) {
        case End::Answered: {
            const DeviceIdentity& identity = *result.identity;
            const std::string code = DeviceCodeText(identity.code);
            std::string text = "Device " + code + ", model " + code.substr(0, 2) + ", software ";
            if (!identity.revision) {
                text += "not given";
            } else if (const auto printable = RevisionText(*identity.revision)) {
                text += *printable;
            } else {
                text += DeviceCodeText(*identity.revision);
            }
            if (!IsUpdatableDeviceCode(identity.code)) {
                text += " (not one this tool updates)";
            }
            return text;
        }
        case End::NoAnswer:
            return "No device answered: check the cable, that the device is on, and the ports.";
        case End::DeviceGone:
            return "The MIDI device was disconnected: plug it in, then press Rescan Device.";
        case End::SendFailed:
            return "The identity request could not be sent: check the MIDI OUT port.";
        case End::Interrupted:
        case End::Busy:
            break;
    }
    return std::nullopt;
}

std::string DeviceRefusalText(const SessionRefusal& refusal) {
    return refusal.reason.empty() ? refusal.text : refusal.text + " " + refusal.reason;
}

std::string OverallText(const CUpdateProgress& progress, CUpdateProgress::TimePoint now,
                        bool running) {
    if (progress.Total() == 0) {
        return {};
    }
    std::string text = "Whole update: " + PercentText(progress.Bytes(), progress.Total()) + ", " +
                       ProgressBytesText(progress.Bytes(), progress.Total());
    if (running) {
        if (const auto left = progress.SecondsLeft(now)) {
            text += ", " + DurationText(*left) + " left";
        }
    }
    return text;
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
