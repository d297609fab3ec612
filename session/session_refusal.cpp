// The session's refusals: their names, texts and the failures they stand for.
#include "session/session_refusal.h"

#include <cctype>

#include "engine/failure_hints.h"

namespace ferd {
namespace {

// Before anything reached the device.
UpdateFailure FailureBeforeTheFirstMessage(Cause cause) {
    return {.phase = Phase::Identify, .cause = cause};
}

// "the device is busy: another program has it open" -> "The device is busy: another program has
// it open."
std::string AsSentence(std::string_view clause) {
    // front() on an empty string is undefined; returning empty also keeps the reason meaning "none
    // given".
    if (clause.empty()) {
        return {};
    }
    std::string sentence(clause);
    // toupper accepts only unsigned char values or EOF, so a char that is negative has to be
    // converted first.
    sentence.front() =
        static_cast<char>(std::toupper(static_cast<unsigned char>(sentence.front())));
    // A clause ending in a question mark keeps it, so that the text never ends in "?.".
    if (!sentence.ends_with('?')) {
        sentence += '.';
    }
    return sentence;
}

}  // namespace

std::optional<SessionRefusal> PlaceholderRefusal(const CFirmwareSet& firmware,
                                                 bool allowPlaceholder) {
    if (!firmware.IsPlaceholder() || allowPlaceholder) {
        return std::nullopt;
    }
    return SessionRefusal{.kind = SessionRefusalKind::PlaceholderFirmware,
                          .text = PlaceholderFirmwareText(),
                          .reason = {},
                          .hint = {},
                          .failure = std::nullopt};
}

SessionRefusal NotChosenRefusal(PortDirection direction, std::vector<MidiPort> listed) {
    return {.kind = SessionRefusalKind::PortNotChosen,
            .text = direction == PortDirection::Output ? "No MIDI OUT port was chosen."
                                                       : "No MIDI IN port was chosen.",
            .reason = {},
            .hint = {},
            .failure = std::nullopt,
            .direction = direction,
            .listed = std::move(listed)};
}

// Every status but InUse counts as a lock folder problem, so pass only a lock that was refused.
// LockDevices builds this before it releases the lock set that refused points into.
SessionRefusal LockRefusal(const CDeviceLock& refused) {
    return {.kind = refused.Status() == DeviceLockStatus::InUse ? SessionRefusalKind::DeviceInUse
                                                                : SessionRefusalKind::DeviceLock,
            .text = DeviceLockRefusalText(refused),
            .reason = {},
            .hint = DeviceLockRefusalHint(refused),
            .failure = std::nullopt};
}

SessionRefusal OpenRefusal(ErrorId error, MidiOpenFailure failure) {
    return {.kind = error == ErrorId::CantOpenMidiIn ? SessionRefusalKind::CantOpenMidiIn
                                                     : SessionRefusalKind::CantOpenMidiOut,
            .text = std::string(LoadString(error)),
            .reason = AsSentence(MidiOpenFailureText(failure)),
            .hint = MidiOpenFailureHint(failure),
            .failure = FailureBeforeTheFirstMessage(
                error == ErrorId::CantOpenMidiIn ? Cause::CantOpenIn : Cause::CantOpenOut)};
}

std::string ListingWarningText(const SessionRefusal& refusal) {
    // "The JACK server did not answer within 10 s." becomes the reason the ports are missing.
    std::string text = "The JACK ports are not listed: ";
    std::string reason = refusal.reason;
    if (!reason.empty()) {
        reason.front() =
            static_cast<char>(std::tolower(static_cast<unsigned char>(reason.front())));
    }
    text += reason;
    if (!refusal.hint.empty()) {
        text += ' ';
        text += refusal.hint;
    }
    return text;
}

SessionRefusal StartRefusal() {
    return {.kind = SessionRefusalKind::CantStart,
            .text = std::string(LoadString(ErrorId::CantStartUpdate)),
            .reason = {},
            .hint = {},
            .failure = FailureBeforeTheFirstMessage(Cause::CantStart)};
}

SessionRefusal DispatcherRefusal() {
    // Told as an update that could not start, in its own words.
    SessionRefusal refusal = StartRefusal();
    refusal.text = "Can't start the reply dispatcher.";
    return refusal;
}

}  // namespace ferd
