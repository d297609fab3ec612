// The device's options on a CLI11 parser, and what they make of the simulator's configuration.
#include "sim/devsim/device_flags.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>
#include <limits>

namespace ferd::devsim {

namespace {

std::optional<std::uint32_t> ParseCount(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// A CLI11 check for the range flags, with the reason in its message.
const CLI::Validator kRange(
    [](std::string& text) {
        return ParseCountRange(text) ? std::string() : "expected N (the first N) or A-B";
    },
    "N|A-B");

// The flags that name a range of requests or replies, and the fault each scripts (none for
// --delay-replies, whose default depends on --reply-delay).
struct RangeFlag {
    const char* name;
    std::string DeviceFlags::*text;
    sim::CountRange sim::FaultScript::*fault;
    const char* help;
};
constexpr RangeFlag kRangeFlags[] = {
    {"--erase-errors", &DeviceFlags::eraseErrors, &sim::FaultScript::failErases,
     "Erase requests answered with an error"},
    {"--block-errors", &DeviceFlags::blockErrors, &sim::FaultScript::failWrites,
     "Write blocks answered with an error"},
    {"--corrupt-blocks", &DeviceFlags::corruptBlocks, &sim::FaultScript::corruptBlocks,
     "Write blocks acknowledged as written, but with one bit lost in the flash (only a read-back "
     "shows it)"},
    {"--corrupt-once", &DeviceFlags::corruptOnce, &sim::FaultScript::corruptOnce,
     "The same, but the cell is sound: a rewrite after its erase holds"},
    {"--drop-replies", &DeviceFlags::dropReplies, &sim::FaultScript::dropReplies,
     "Replies (counted from 1) never sent"},
    {"--delay-replies", &DeviceFlags::delayReplies, nullptr,
     "Replies delayed by --reply-delay (default: all of them)"},
    {"--garble-replies", &DeviceFlags::garbleReplies, &sim::FaultScript::garbleReplies,
     "Replies replaced by an unknown message"},
    {"--truncate-replies", &DeviceFlags::truncateReplies, &sim::FaultScript::truncateReplies,
     "Replies cut short, without F7"},
    {"--unsolicited-after", &DeviceFlags::unsolicitedAfter,
     &sim::FaultScript::unsolicitedAfterReplies,
     "Replies followed by a message of the device's own"},
};

}  // namespace

std::optional<sim::CountRange> ParseCountRange(const std::string& text) {
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) {
        const auto n = ParseCount(text);
        return n ? std::optional(sim::CountRange::FirstN(*n)) : std::nullopt;
    }
    const auto first = ParseCount(std::string_view(text).substr(0, dash));
    const auto last = ParseCount(std::string_view(text).substr(dash + 1));
    if (!first || !last || *first == 0 || *last < *first) {
        return std::nullopt;
    }
    return sim::CountRange{*first, *last};
}

std::optional<DeviceCode> ParseDeviceCode(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c != ' ' && c != ':') {
            return std::nullopt;
        }
    }
    if (digits.size() != 8) {
        return std::nullopt;
    }
    DeviceCode code{};
    for (std::size_t i = 0; i < code.size(); ++i) {
        code[i] = static_cast<std::uint8_t>(std::stoul(digits.substr(2 * i, 2), nullptr, 16));
    }
    return code;
}

void AddDeviceFlags(CLI::App& app, DeviceFlags& flags) {
    app.add_option("--device-code", flags.deviceCode,
                   "Device code of the identity reply, 4 bytes in hex; the first is the model byte")
        ->capture_default_str();
    app.add_option("--initial-flash", flags.initialFlash,
                   "Flash before the update: erased, old, current-boot or stale-boot-stamp")
        ->capture_default_str()
        ->check(CLI::IsMember({"erased", "old", "current-boot", "stale-boot-stamp"}));
    app.add_flag("--not-in-update-mode", flags.notInUpdateMode,
                 "Answer begin, erase and write with status 11");
    app.add_flag("--finish-unanswered", flags.finishUnanswered,
                 "Carry out the finish request but never answer it");
    for (const RangeFlag& range : kRangeFlags) {
        app.add_option(range.name, flags.*range.text, range.help)->check(kRange);
    }
    app.add_option("--reply-delay", flags.replyDelayMs,
                   "Delay of the delayed replies (--delay-replies), in ms")
        ->check(CLI::Range(0LL, 3600000LL));
    app.add_option("--unsolicited", flags.unsolicitedKind,
                   "That message: identity, 01, 03, 04, 05, other, or ok (an answer to nothing)")
        ->capture_default_str()
        ->check(CLI::IsMember({"identity", "01", "03", "04", "05", "other", "ok"}));
    app.add_option("--unsolicited-count", flags.unsolicitedCount,
                   "How many of that message follow each of those replies (many: a flood)")
        ->capture_default_str()
        ->check(CLI::Range(1u, 100000u));
    app.add_flag("--chatter", flags.chatter,
                 "While its output is connected anywhere, send an ok reply (F0 52 00 <model> 02 "
                 "F7) in every JACK cycle besides its answers, as a stranger that talks over the "
                 "device would");
    app.add_option("--chatter-message", flags.chatterMessage,
                   "What --chatter sends: ok (the ok reply), or a request of the device's own: "
                   "identity, 01, 03, 04, 05 or other")
        ->capture_default_str()
        ->check(CLI::IsMember({"ok", "identity", "01", "03", "04", "05", "other"}));
    app.add_option("--chatter-burst", flags.chatterBurst,
                   "How many of that message --chatter sends at once in each cycle (many: a flood)")
        ->capture_default_str()
        ->check(CLI::Range(1u, 1000u));
}

bool ReadDeviceFlags(const DeviceFlags& flags, DeviceSetup& setup, std::string& error) {
    const std::optional<DeviceCode> code = ParseDeviceCode(flags.deviceCode);
    if (!code) {
        error = "--device-code: expected 4 bytes in hex, such as 6E000000";
        return false;
    }
    sim::SimulatorConfig& simulator = setup.simulator;
    simulator.deviceCode = *code;
    simulator.initialFlash = flags.initialFlash == "old"            ? sim::InitialFlash::OldFirmware
                             : flags.initialFlash == "current-boot" ? sim::InitialFlash::CurrentBoot
                             : flags.initialFlash == "stale-boot-stamp"
                                 ? sim::InitialFlash::StaleBootStamp
                                 : sim::InitialFlash::Erased;
    // The parser has checked every range.
    const auto range = [](const std::string& text) {
        return text.empty() ? sim::CountRange{} : *ParseCountRange(text);
    };
    sim::FaultScript& faults = simulator.faults;
    faults.notInUpdateMode = flags.notInUpdateMode;
    faults.finishUnanswered = flags.finishUnanswered;
    for (const RangeFlag& flag : kRangeFlags) {
        if (flag.fault != nullptr) {
            faults.*flag.fault = range(flags.*flag.text);
        }
    }
    faults.unsolicitedKind = *sim::ParseUnsolicitedKind(flags.unsolicitedKind);
    faults.unsolicitedCount = flags.unsolicitedCount;
    faults.delayBy = std::chrono::milliseconds(flags.replyDelayMs);
    faults.delayReplies = sim::CountRange{};
    if (flags.replyDelayMs > 0) {
        faults.delayReplies = flags.delayReplies.empty()
                                  ? sim::CountRange{1, std::numeric_limits<std::uint32_t>::max()}
                                  : range(flags.delayReplies);
    }
    // None for "ok": the chatter's own ok reply.
    setup.chatter = {.on = flags.chatter,
                     .kind = flags.chatterMessage == "ok"
                                 ? std::nullopt
                                 : sim::ParseUnsolicitedKind(flags.chatterMessage),
                     .burst = flags.chatterBurst};
    return true;
}

}  // namespace ferd::devsim
