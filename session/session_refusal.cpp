// The session's refusals: their names, texts and the failures they stand for.
#include "session/session_refusal.h"

#include <cctype>

namespace ferd {
namespace {

// Before anything reached the device.
UpdateFailure FailureBeforeTheFirstMessage(Cause cause) {
    return {.phase = Phase::Identify, .cause = cause};
}

// "the device is busy: another program has it open" -> "The device is busy: another program has
// it open."
std::string AsSentence(std::string_view clause) {
    if (clause.empty()) {
        return {};
    }
    std::string sentence(clause);
    sentence.front() =
        static_cast<char>(std::toupper(static_cast<unsigned char>(sentence.front())));
    if (!sentence.ends_with('?')) {
        sentence += '.';
    }
    return sentence;
}

}  // namespace

std::string_view SessionRefusalName(SessionRefusalKind kind) {
    switch (kind) {
        case SessionRefusalKind::DeviceInUse:
            return "device-in-use";
        case SessionRefusalKind::DeviceLock:
            return "device-lock";
        case SessionRefusalKind::CantOpenMidiOut:
            return "cant-open-midi-out";
        case SessionRefusalKind::CantOpenMidiIn:
            return "cant-open-midi-in";
        case SessionRefusalKind::CantStartDispatcher:
        case SessionRefusalKind::CantStartUpdate:
            break;
    }
    return "cant-start";
}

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

SessionRefusal StartRefusal(SessionRefusalKind kind) {
    if (kind == SessionRefusalKind::CantStartDispatcher) {
        return {.kind = kind,
                .text = "Can't start the reply dispatcher.",
                .reason = {},
                .hint = {},
                .failure = std::nullopt};
    }
    return {.kind = SessionRefusalKind::CantStartUpdate,
            .text = std::string(LoadString(ErrorId::CantStartUpdate)),
            .reason = {},
            .hint = {},
            .failure = FailureBeforeTheFirstMessage(Cause::CantStart)};
}

}  // namespace ferd
