// What the windows say beyond the string table: the firmware line (source, version stamp, short
// digest, exactly as CFirmwareSet gives them), the boxes that refuse a firmware set, an update
// or the start, and an update's failure. UTF-8 strings; no toolkit.
#pragma once

#include <optional>
#include <string>

#include "engine/failure_causes.h"
#include "engine/update_outcome.h"
#include "firmware/firmware_set.h"
#include "platform/lock_folder_problem.h"
#include "session/device_identity.h"
#include "session/session_refusal.h"
#include "session/update_progress.h"

namespace ferd {

// "Firmware: <source>": the set's SourceText.
[[nodiscard]] std::string FirmwareSourceLine(const CFirmwareSet& set);
// "Stamp: <version stamp>   Digest: <short digest>".
[[nodiscard]] std::string FirmwareStampLine(const CFirmwareSet& set);
// Both lines, one under the other: the window's firmware line and the About box's.
[[nodiscard]] std::string FirmwareText(const CFirmwareSet& set);

// Execute with test images: what is wrong and what a desktop user can do about it.
[[nodiscard]] std::string PlaceholderRefusalText();
// A chosen folder that holds copies of the test images.
[[nodiscard]] std::string PlaceholderFolderText(const std::string& folder);
// A chosen folder that cannot be used: problems names every file at fault, one a line.
[[nodiscard]] std::string BadFolderText(const std::string& folder, const std::string& problems);

// An update that did not start: its sentence, then why and what to do, each a paragraph.
[[nodiscard]] std::string RefusalText(const SessionRefusal& refusal);
// An update that failed: its text, and once the flash was touched, what state it is in and what
// to do next.
[[nodiscard]] std::string FailureBoxText(const UpdateFailure& failure);

// The question before a running update is stopped: what stopping leaves and what to do then.
[[nodiscard]] std::string StopQuestionText();
// The status line while a stopped update ends.
[[nodiscard]] std::string StoppingText();
// A stopped update, told in the status line and in its box: whether the flash was left
// incomplete (or may have been), or nothing was written, and what to do.
[[nodiscard]] std::string StoppedStatusText(const UpdateOutcome& outcome);
[[nodiscard]] std::string StoppedBoxText(const UpdateOutcome& outcome);

// The status line while the ports are listed, or taken and opened, off the GUI thread.
[[nodiscard]] std::string ListingPortsText();
[[nodiscard]] std::string OpeningPortsText();

// The device line while the chosen ports' device is asked who it is.
[[nodiscard]] std::string AskingDeviceText();
// The device line after the identity request: the device found, or why none, and what to check.
// Nothing for an ask that was interrupted or not made.
[[nodiscard]] std::optional<std::string> DeviceLineText(const IdentifyResult& result);
// The device line when the ports could not be taken or opened for the identity request.
[[nodiscard]] std::string DeviceRefusalText(const SessionRefusal& refusal);

// The whole-update line: "Whole update: 37%, 2.10/7.05 MiB, 1:23 left"; the time left only with
// running. Empty before the first write row.
[[nodiscard]] std::string OverallText(const CUpdateProgress& progress,
                                      CUpdateProgress::TimePoint now, bool running);

// Start-up with every slot taken.
[[nodiscard]] std::string AllSlotsTakenText(int slots);
// Start-up with a lock folder that can't be used: not the same as 20 running copies.
[[nodiscard]] std::string SlotFolderText(const LockFolderProblem& problem);

// The About box's notice line for this program's version.
[[nodiscard]] std::string AboutNoticeText(const std::string& version);

}  // namespace ferd
