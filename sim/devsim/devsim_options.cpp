// ferd-devsim's flags, parsed with CLI11 into the simulator's configuration.
#include "sim/devsim/devsim_options.h"

#include <CLI/CLI.hpp>

#include <cctype>
#include <charconv>
#include <iostream>
#include <limits>

#include "firmware/version_text.h"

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

ParseResult ParseDevsimOptions(int argc, const char* const* argv) {
    DevsimOptions options;
    sim::FaultScript& faults = options.simulator.faults;
    CLI::App app{
        "ferd-devsim: the simulated device on a JACK input and output port of one name (or on "
        "a RawMIDI port with --rawmidi), until stopped (Ctrl+C) or, with --once, after one update. "
        "Prints a summary at the end: its "
        "verdict on whether the flash holds what the flash plan prescribes with the firmware "
        "set (the built-in images, or --firmware DIR)."};
    app.footer(
        "N|A-B: a bare N means the first N (1 to N, counted from 1), A-B those from A to B.");

    std::string deviceCode = "6E000000";
    std::string initialFlash = "erased";
    std::string dropReplies, delayReplies, garbleReplies, truncateReplies, unsolicitedAfter;
    std::string eraseErrors, blockErrors, corruptBlocks, corruptOnce;
    std::string unsolicitedKind = "identity";
    std::string chatterMessage = "ok";
    long long replyDelayMs = 0;
    long long exitAfter = 0;
    std::string firmwareFolder;
    bool showVersion = false;

    app.add_option("--name", options.portName, "Name of the device's ports (the JACK client)")
        ->capture_default_str();
    app.add_option("--rawmidi", options.rawmidiAddress,
                   "Play the device on this ALSA RawMIDI port (hw:C,D or hw:C,D,S, such as a USB "
                   "MIDI gadget's end) instead of JACK; --name is not used then")
        ->type_name("ADDRESS");
    app.add_option("--trace", options.tracePath,
                   "With --rawmidi: write every message received and sent, time-stamped, in hex, "
                   "to this file (the layout of ferdupdate's --trace)")
        ->type_name("FILE");
    app.add_option("--device-code", deviceCode,
                   "Device code of the identity reply, 4 bytes in hex; the first is the model byte")
        ->capture_default_str();
    app.add_option("--initial-flash", initialFlash,
                   "Flash before the update: erased, old, current-boot or stale-boot-stamp")
        ->capture_default_str()
        ->check(CLI::IsMember({"erased", "old", "current-boot", "stale-boot-stamp"}));
    app.add_flag("--not-in-update-mode", faults.notInUpdateMode,
                 "Answer begin, erase and write with status 11");
    app.add_flag("--finish-unanswered", faults.finishUnanswered,
                 "Carry out the finish request but never answer it");
    app.add_option("--erase-errors", eraseErrors, "Erase requests answered with an error")
        ->check(kRange);
    app.add_option("--block-errors", blockErrors, "Write blocks answered with an error")
        ->check(kRange);
    app.add_option("--corrupt-blocks", corruptBlocks,
                   "Write blocks acknowledged as written, but with one bit lost in the flash (only "
                   "a read-back shows it)")
        ->check(kRange);
    app.add_option("--corrupt-once", corruptOnce,
                   "The same, but the cell is sound: a rewrite after its erase holds")
        ->check(kRange);
    app.add_option("--drop-replies", dropReplies, "Replies (counted from 1) never sent")
        ->check(kRange);
    app.add_option("--delay-replies", delayReplies,
                   "Replies delayed by --reply-delay (default: all of them)")
        ->check(kRange);
    app.add_option("--reply-delay", replyDelayMs, "Delay of the delayed replies, in ms")
        ->check(CLI::Range(0LL, 3600000LL));
    app.add_option("--garble-replies", garbleReplies, "Replies replaced by an unknown message")
        ->check(kRange);
    app.add_option("--truncate-replies", truncateReplies, "Replies cut short, without F7")
        ->check(kRange);
    app.add_option("--unsolicited-after", unsolicitedAfter,
                   "Replies followed by a message of the device's own")
        ->check(kRange);
    app.add_option("--unsolicited", unsolicitedKind,
                   "That message: identity, 01, 03, 04, 05, other, or ok (an answer to nothing)")
        ->capture_default_str()
        ->check(CLI::IsMember({"identity", "01", "03", "04", "05", "other", "ok"}));
    app.add_option("--unsolicited-count", faults.unsolicitedCount,
                   "How many of that message follow each of those replies (many: a flood)")
        ->capture_default_str()
        ->check(CLI::Range(1u, 100000u));
    CLI::Option* firmwareOption =
        app.add_option("--firmware", firmwareFolder,
                       "Folder with the six images <id>.bin to judge the flash against (default: "
                       "the built-in "
                       "images); a folder that cannot be used ends the simulator with status 2")
            ->type_name("DIR");
    app.add_flag(
        "--version", showVersion,
        "Print the version and the firmware set (source, version stamp, digest), then exit");
    app.add_flag("--once", options.once, "End after one update (the finish request)");
    app.add_flag("--chatter", options.chatter,
                 "While its output is connected anywhere, send an ok reply (F0 52 00 <model> 02 "
                 "F7) in every JACK cycle besides its answers, as a stranger that talks over the "
                 "device would");
    app.add_option("--chatter-message", chatterMessage,
                   "What --chatter sends: ok (the ok reply), or a request of the device's own: "
                   "identity, 01, 03, 04, 05 or other")
        ->capture_default_str()
        ->check(CLI::IsMember({"ok", "identity", "01", "03", "04", "05", "other"}));
    app.add_option("--chatter-burst", options.chatterBurst,
                   "How many of that message --chatter sends at once in each cycle (many: a flood)")
        ->capture_default_str()
        ->check(CLI::Range(1u, 1000u));
    app.add_option("--exit-after", exitAfter, "End after this many seconds (0: never)")
        ->check(CLI::Range(0LL, 86400LL));
    app.add_flag("--report-write-phase", options.reportWritePhase,
                 "JACK only: after each answered finish request, print the write phase since the "
                 "last one as the device saw it (each written row from the cycle in which its "
                 "first write block arrived to the cycle in which its last answer left, summed), "
                 "in ms and in JACK cycles, in all and a block");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error);
    }

    // The images are loaded before any port opens, so that a bad folder ends here.
    if (firmwareOption->count() > 0) {
        FirmwareLoadResult loaded = CFirmwareSet::LoadFolder(firmwareFolder);
        if (const auto* error = std::get_if<FirmwareLoadError>(&loaded)) {
            std::cerr << "ferd-devsim: " << error->Message() << "\n";
            return 2;
        }
        options.simulator.firmware = std::get<std::shared_ptr<const CFirmwareSet>>(loaded);
    }
    if (showVersion) {
        std::cout << VersionText("ferd-devsim", *options.simulator.firmware) << std::flush;
        return 0;
    }

    const std::optional<DeviceCode> code = ParseDeviceCode(deviceCode);
    if (!code) {
        std::cerr << "--device-code: expected 4 bytes in hex, such as 6E000000\n";
        return 2;
    }
    options.simulator.deviceCode = *code;
    options.simulator.initialFlash =
        initialFlash == "old"                ? sim::InitialFlash::OldFirmware
        : initialFlash == "current-boot"     ? sim::InitialFlash::CurrentBoot
        : initialFlash == "stale-boot-stamp" ? sim::InitialFlash::StaleBootStamp
                                             : sim::InitialFlash::Erased;
    const auto range = [](const std::string& text) {
        return text.empty() ? sim::CountRange{} : *ParseCountRange(text);
    };
    faults.failErases = range(eraseErrors);
    faults.failWrites = range(blockErrors);
    faults.corruptBlocks = range(corruptBlocks);
    faults.corruptOnce = range(corruptOnce);
    faults.dropReplies = range(dropReplies);
    faults.garbleReplies = range(garbleReplies);
    faults.truncateReplies = range(truncateReplies);
    faults.unsolicitedAfterReplies = range(unsolicitedAfter);
    faults.unsolicitedKind = *sim::ParseUnsolicitedKind(unsolicitedKind);
    // None for "ok": the chatter's own ok reply.
    options.chatterKind =
        chatterMessage == "ok" ? std::nullopt : sim::ParseUnsolicitedKind(chatterMessage);
    faults.delayBy = std::chrono::milliseconds(replyDelayMs);
    if (replyDelayMs > 0) {
        faults.delayReplies = delayReplies.empty()
                                  ? sim::CountRange{1, std::numeric_limits<std::uint32_t>::max()}
                                  : range(delayReplies);
    }
    options.exitAfter = std::chrono::seconds(exitAfter);
    return options;
}

}  // namespace ferd::devsim
