// The one table from a failure's cause to its text, exit status, name and hint.
#include "engine/failure_causes.h"

#include <cstdio>
#include <optional>

namespace ferd {
namespace {

constexpr std::string_view kIncompleteFlash =
    "The device's flash is incomplete. Do not power it off; run the update again.";
constexpr std::string_view kNoAnswer =
    "The device did not answer. Check the cable and the chosen MIDI ports (ferdupdate --list), "
    "make sure the device is in its version update mode, then run the update again.";
constexpr std::string_view kPortHint =
    "Check that the device is plugged in and switched on and that no other program uses the "
    "port; ferdupdate --list shows the ports.";
constexpr std::string_view kNothingWritten =
    "Nothing was written to the device. Connect it again, put it into its version update mode, "
    "then run the update again.";
constexpr std::string_view kServerGoneEarly =
    "The JACK server that reaches the device ended (it was stopped or crashed); nothing was "
    "written to the device. Start the JACK server and the device's JACK programs again, then run "
    "the update again.";
constexpr std::string_view kServerGoneLate =
    "The JACK server that reaches the device ended (it was stopped or crashed). The device's "
    "flash is incomplete: do not power it off; start the JACK server and the device's JACK "
    "programs again, then run the update again.";
// Strangers are split at the same point as disconnects: this text before the first erase,
// kStrangerLate after it.
constexpr std::string_view kStrangerEarly =
    "Nothing was written to the device. Close the program that connects to its MIDI ports (a "
    "patchbay or a music program), then run the update again.";
constexpr std::string_view kStrangerLate =
    "The device's flash is incomplete. Do not power it off; close the program that connects to "
    "its MIDI ports (a patchbay or a music program), then run the update again.";

// Phase and cause are the key, the description is the answer. Its name and hint are views of
// string literals, so copies of a description stay valid for the whole run.
struct CauseRow {
    std::optional<Phase> phase;  // nothing: any phase
    Cause cause;
    FailureDescription description;
};

// The first row that matches decides.
constexpr CauseRow kCauseRows[] = {
    {Phase::Identify,
     Cause::SendFailed,
     {ErrorId::CantOpenMidiOut, ExitCode::PortNotOpened, "cant-open-midi-out", kPortHint}},
    {std::nullopt,
     Cause::CantOpenOut,
     {ErrorId::CantOpenMidiOut, ExitCode::PortNotOpened, "cant-open-midi-out", kPortHint}},
    {std::nullopt,
     Cause::CantOpenIn,
     {ErrorId::CantOpenMidiIn, ExitCode::PortNotOpened, "cant-open-midi-in", kPortHint}},
    {Phase::Identify,
     Cause::TimedOut,
     {ErrorId::TimeOutError1, ExitCode::TimeOut, "timeout-identity", kNoAnswer}},
    {Phase::Begin,
     Cause::TimedOut,
     {ErrorId::TimeOutError1, ExitCode::TimeOut, "timeout-begin", kNoAnswer}},
    {Phase::BootStamp,
     Cause::TimedOut,
     {ErrorId::TimeOutError3, ExitCode::TimeOut, "timeout-boot-stamp", kNoAnswer}},
    {Phase::Erase,
     Cause::TimedOut,
     {ErrorId::TimeOutError3, ExitCode::TimeOut, "timeout-erase", kIncompleteFlash}},
    {Phase::Write,
     Cause::TimedOut,
     {ErrorId::TimeOutError2, ExitCode::TimeOut, "timeout-block", kIncompleteFlash}},
    {Phase::Finish,
     Cause::TimedOut,
     {ErrorId::TransferError, ExitCode::TimeOut, "timeout-finish",
      "Every block was written and acknowledged; only the finish request went unanswered. Do not "
      "power the device off; run the update again so that the device is told to finish."}},
    {Phase::Identify,
     Cause::WrongDevice,
     {ErrorId::IllegalDevice, ExitCode::DeviceRefused, "illegal-device",
      "The device did not identify itself. Check that the chosen ports belong to the device you "
      "mean to update."}},
    {Phase::Identify,
     Cause::DeviceError,
     {ErrorId::IllegalDevice, ExitCode::DeviceRefused, "illegal-device",
      "The device did not identify itself. Check that the chosen ports belong to the device you "
      "mean to update."}},
    {Phase::Begin,
     Cause::NotUpdateMode,
     {ErrorId::SetUpdateMode, ExitCode::DeviceRefused, "not-update-mode",
      "Put the device into its version update mode (see its manual), then run the update "
      "again."}},
    {Phase::Begin,
     Cause::DeviceError,
     {ErrorId::TransferError, ExitCode::TransferError, "begin-refused",
      "The device refused to begin the update. Switch it off and on, put it into its version "
      "update mode, then run the update again."}},
    {Phase::BootStamp,
     Cause::Unreadable,
     {ErrorId::BootStampUnreadable, ExitCode::TransferError, "boot-stamp-unreadable",
      "Nothing was written to the device. Run the update again; if this keeps happening, switch "
      "the device off and on first."}},
    {Phase::Erase,
     Cause::DeviceError,
     {ErrorId::TransferError, ExitCode::TransferError, "erase-refused", kIncompleteFlash}},
    {Phase::Write,
     Cause::DeviceError,
     {ErrorId::TransferError, ExitCode::TransferError, "block-refused", kIncompleteFlash}},
    {std::nullopt,
     Cause::Unverified,
     {ErrorId::FlashUnverified, ExitCode::TransferError, "flash-unverified",
      "The device's flash is incomplete. Do not power it off; check the cable, close other MIDI "
      "programs, then run the update again."}},
    {Phase::Identify,
     Cause::Disconnected,
     {ErrorId::DeviceDisconnected, ExitCode::Disconnected, "disconnected", kNothingWritten}},
    {Phase::Begin,
     Cause::Disconnected,
     {ErrorId::DeviceDisconnected, ExitCode::Disconnected, "disconnected", kNothingWritten}},
    {Phase::BootStamp,
     Cause::Disconnected,
     {ErrorId::DeviceDisconnected, ExitCode::Disconnected, "disconnected", kNothingWritten}},
    {std::nullopt,
     Cause::Disconnected,
     {ErrorId::DeviceDisconnected, ExitCode::Disconnected, "disconnected", kIncompleteFlash}},
    {Phase::Identify,
     Cause::ServiceGone,
     {ErrorId::ServerStopped, ExitCode::Disconnected, "server-gone", kServerGoneEarly}},
    {Phase::Begin,
     Cause::ServiceGone,
     {ErrorId::ServerStopped, ExitCode::Disconnected, "server-gone", kServerGoneEarly}},
    {Phase::BootStamp,
     Cause::ServiceGone,
     {ErrorId::ServerStopped, ExitCode::Disconnected, "server-gone", kServerGoneEarly}},
    {std::nullopt,
     Cause::ServiceGone,
     {ErrorId::ServerStopped, ExitCode::Disconnected, "server-gone", kServerGoneLate}},
    {Phase::Identify,
     Cause::Stranger,
     {ErrorId::StrangerConnected, ExitCode::Failed, "stranger-connected", kStrangerEarly}},
    {Phase::Begin,
     Cause::Stranger,
     {ErrorId::StrangerConnected, ExitCode::Failed, "stranger-connected", kStrangerEarly}},
    {Phase::BootStamp,
     Cause::Stranger,
     {ErrorId::StrangerConnected, ExitCode::Failed, "stranger-connected", kStrangerEarly}},
    {std::nullopt,
     Cause::Stranger,
     {ErrorId::StrangerConnected, ExitCode::Failed, "stranger-connected", kStrangerLate}},
    {std::nullopt,
     Cause::CantStart,
     {ErrorId::CantStartUpdate, ExitCode::Failed, "cant-start",
      "The system could not start the update. Close other programs, then try again."}},
    {std::nullopt,
     Cause::NoImage,
     {ErrorId::TransferError, ExitCode::TransferError, "transfer-error", kIncompleteFlash}},
};

// A failure no row names: still a failure, told as a transfer error.
constexpr FailureDescription kUnknownFailure{ErrorId::TransferError, ExitCode::Failed, "failed",
                                             kNoAnswer};

// Prints the highest byte first, so the code 6E 00 00 00 has to arrive as 0x6E000000; this is the
// reverse of the word CEngineState keeps, where the first byte is the lowest. The masks hold each
// part to two digits, so the text takes 11 characters and its terminator, within the 16.
std::string HexCode(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "%02X %02X %02X %02X", (code >> 24) & 0xFFu,
                  (code >> 16) & 0xFFu, (code >> 8) & 0xFFu, code & 0xFFu);
    return text;
}

}  // namespace

// For example, Disconnected in Write passes over the rows for Identify, Begin and BootStamp and
// stops at the one without a phase: status 7 and kIncompleteFlash. TimedOut in Verify matches no
// row and gets kUnknownFailure with status 1.
FailureDescription Describe(const UpdateFailure& failure) {
    for (const CauseRow& row : kCauseRows) {
        if (row.cause == failure.cause && (!row.phase || *row.phase == failure.phase)) {
            return row.description;
        }
    }
    return kUnknownFailure;
}

ErrorId ErrorOf(const UpdateFailure& failure) {
    return Describe(failure).text;
}

// The view outlives the temporary description because it points at a literal in the table.
std::string_view FailureName(const UpdateFailure& failure) {
    return Describe(failure).name;
}

std::string FailureText(const UpdateFailure& failure) {
    std::string text(LoadString(ErrorOf(failure)));
    if (failure.cause == Cause::Unverified) {
        // Without an address the text is just closed with a full stop. With row 3 and address
        // 0x20000 it ends in ": row 3 at 0x20000." instead. The longest row number and eight hex
        // digits make 32 characters, so nothing is cut off at 64.
        char where[64] = ".";
        if (failure.address) {
            std::snprintf(where, sizeof where, ": row %d at 0x%X.", failure.row,
                          static_cast<unsigned>(*failure.address));
        }
        text += where;
    }
    return text;
}

std::string FailureHint(const UpdateFailure& failure) {
    if (failure.cause == Cause::WrongDevice && failure.deviceCode) {
        return "The device reported the device code " + HexCode(*failure.deviceCode) +
               "; this updater accepts 6E 00 00 00 and 6D 00 00 00. Check that the chosen ports "
               "belong to the device you mean to update.";
    }
    std::string hint(Describe(failure).hint);
    const std::string_view send = SendResultText(failure.send);
    if (!send.empty()) {
        hint += hint.empty() ? "" : " ";
        hint += send;
    }
    return hint;
}

std::string_view SendResultText(SendResult result) {
    switch (result) {
        case SendResult::Sent:
            break;
        case SendResult::Gone:
            return "The last request did not go out: the output port had gone.";
        case SendResult::Stalled:
            return "The last request did not go out: the output stalled (the device took no "
                   "bytes), so check the cable and that the device is on.";
        case SendResult::TimedOut:
            return "The last request did not go out: the MIDI service took nothing within its "
                   "limit (a JACK server that stands still).";
        case SendResult::Refused:
            return "The last request did not go out: the output port refused it.";
    }
    return {};
}

std::string_view IncompleteFlashHint() {
    return kIncompleteFlash;
}

std::string SlowAnswersText(const SlowAnswers& slow) {
    char text[320];
    std::snprintf(text, sizeof text,
                  "The device answers late: %d waits ran out in the last %lld s, the slowest "
                  "answer %.1f s after its request, so the update crawls. A busy computer, "
                  "PipeWire's JACK, or a poor cable or USB hub can cause it; the update goes on.",
                  slow.count, static_cast<long long>(slow.window.count() / 1000),
                  static_cast<double>(slow.late.count()) / 1000.0);
    return text;
}

std::string_view UnansweredFinishHint() {
    return "The finish request was sent, but its answer was not awaited: the device may have "
           "finished. Run the update again to make sure; until then do not power the device off.";
}

// Decides by the phase alone, not by what was sent: a write that fails with NoImage before its
// first byte still counts, since the plan may have erased regions by then. The switch has no
// default, so a compiler that warns about unhandled enumerators can point here when a phase is
// added.
bool FlashMayBeIncomplete(const UpdateFailure& failure) {
    switch (failure.phase) {
        case Phase::Erase:
        case Phase::Write:
        case Phase::Verify:
        case Phase::Finish:
            return true;
        case Phase::Identify:
        case Phase::Begin:
        case Phase::BootStamp:
            return false;
    }
    // Reached only with a value outside the listed phases. The answer is then the cautious one: a
    // needless warning costs less than a device switched off with half its flash written.
    return true;
}

}  // namespace ferd
