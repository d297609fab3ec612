// ferd-devsim's flags, parsed with CLI11 into the configuration of each device it plays.
#include "sim/devsim/devsim_options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <iostream>

#include "firmware/version_text.h"
#include "midi/port_names.h"

namespace ferd::devsim {

namespace {

// Exit statuses of arguments that cannot be used, before any port opens.
constexpr int kExitUnusable = 2;  // a firmware folder or device code that cannot be used

// "3:--block-errors=100-200" into device 3's flags; false after printing why not.
bool ApplyDeviceFaults(const std::string& given, std::vector<DeviceFlags>& devices, int& exitCode) {
    // The first colon ends the device number, so a later one stays in the options text. In
    // "3:--block-errors=100-200" it sits at index 1, and the one character before it is read as
    // the number.
    const std::size_t colon = given.find(':');
    std::uint32_t k = 0;
    const char* end = given.data() + (colon == std::string::npos ? 0 : colon);
    // The number must fill all the text before the colon: "3x:" stops at the x and "-1:" at the
    // sign, so both are refused here. An empty number, or one too large for 32 bits, passes this
    // test but leaves k at 0, which the next check refuses.
    if (colon == std::string::npos || std::from_chars(given.data(), end, k).ptr != end) {
        std::cerr << "--device-faults " << given
                  << ": expected K:OPTIONS, such as 3:--block-errors=100-200\n";
        exitCode = static_cast<int>(CLI::ExitCodes::ValidationError);
        return false;
    }
    // Devices count from 1 and the vector from 0, so this must come before devices[k - 1]: with k
    // at 0 the unsigned subtraction would wrap to a huge index.
    if (k < 1 || k > devices.size()) {
        std::cerr << "--device-faults " << given << ": there is no device " << k << " (--count "
                  << devices.size() << " plays devices 1 to " << devices.size() << ")\n";
        exitCode = static_cast<int>(CLI::ExitCodes::ValidationError);
        return false;
    }
    std::string title = "The options of device ";
    title += std::to_string(k);
    CLI::App own{title};
    // Binds the options to this device's entry, which already holds a copy of the shared flags, so
    // an option left out here keeps its shared value.
    AddDeviceFlags(own, devices[k - 1]);
    try {
        // This form of parse splits the text into words itself, minding quotes; false tells it
        // that no program name comes first.
        own.parse(given.substr(colon + 1), false);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports a help request by throwing as well, with exit code 0. The false return
        // still makes the caller stop, and it passes that 0 on.
        if (error.get_exit_code() == 0) {  // --help: the options a device may have of its own
            exitCode = own.exit(error);
            return false;
        }
        std::cerr << "--device-faults " << given << ": " << error.what();
        // Thrown for words this small parser does not know, such as --count, which applies to the
        // whole process; the hint names what a single device may have.
        if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
            std::cerr << " (a device's own options are those of its identity, first flash, "
                         "faults and chatter: see --device-faults 1:--help)";
        }
        std::cerr << "\n";
        exitCode = error.get_exit_code();
        return false;
    }
    return true;
}

}  // namespace

// Reads everything into locals first, then checks in a fixed order: syntax, firmware, version,
// RawMIDI against count, each device's own options, and last the setups. The first failure returns
// an int, so a caller gets either complete options or an exit code.
ParseResult ParseDevsimOptions(int argc, const char* const* argv) {
    DevsimOptions options;
    CLI::App app{
        "ferd-devsim: the simulated device on a JACK input and output port of one name (or on "
        "a RawMIDI port with --rawmidi), until stopped (Ctrl+C) or, with --once, after one update. "
        "Prints a summary at the end: its "
        "verdict on whether the flash holds what the flash plan prescribes with the firmware "
        "set (the built-in images, or --firmware DIR). With --count N it plays N such devices "
        "side by side, each with its own ports, flash, faults and verdict."};
    app.footer(
        "N|A-B: a bare N means the first N (1 to N, counted from 1), A-B those from A to B.\n"
        "With --count 2 or more the exit status sums up the devices: 0 when every device that an "
        "update reached ended it with the flash the plan prescribes (with --once: every device), "
        "else the status of the first device, in order, that did not: 1 its flash differs, 2 its "
        "update did not end; 3 ports that could not be made, 4 the server went.");

    // Filled by the device options given outside --device-faults, and copied to every device once
    // the count is known.
    DeviceFlags shared;
    std::uint32_t count = 1;
    std::vector<std::string> deviceFaults;
    long long exitAfter = 0;
    std::string firmwareFolder;
    bool showVersion = false;

    app.add_option("--name", options.portName, "Name of the device's ports (the JACK client)")
        ->capture_default_str();
    app.add_option("--count", count,
                   "Play this many devices of that name (1 to 20): the first named as --name, "
                   "the others \"NAME (2)\", \"NAME (3)\", ... as port lists number copies")
        ->capture_default_str()
        ->check(CLI::Range(1u, kMaxDevices));
    app.add_option("--device-faults", deviceFaults,
                   "Device K's own options on top of the shared ones, such as "
                   "3:--block-errors=100-200 or \"2:--drop-replies 5 --initial-flash old\": any "
                   "of --device-code, --initial-flash, the fault options and the --chatter ones; "
                   "give it once for each device that differs")
        ->type_name("K:OPTIONS");
    app.add_option("--rawmidi", options.rawmidiAddress,
                   "Play the device on this ALSA RawMIDI port (hw:C,D or hw:C,D,S, such as a USB "
                   "MIDI gadget's end) instead of JACK; --name is not used then")
        ->type_name("ADDRESS");
    app.add_option("--trace", options.tracePath,
                   "With --rawmidi: write every message received and sent, time-stamped, in hex, "
                   "to this file (the layout of ferdupdate's --trace)")
        ->type_name("FILE");
    AddDeviceFlags(app, shared);
    // Kept so that count() can tell below whether the option was given at all, whatever text it
    // holds.
    CLI::Option* firmwareOption =
        app.add_option("--firmware", firmwareFolder,
                       "Folder with the six images <id>.bin to judge the flash against (default: "
                       "the built-in "
                       "images); a folder that cannot be used ends the simulator with status 2")
            ->type_name("DIR");
    app.add_flag(
        "--version", showVersion,
        "Print the version and the firmware set (source, version stamp, digest), then exit");
    app.add_flag("--once", options.once,
                 "End after one update (the finish request); with --count, once every device has "
                 "had its update");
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
        // Prints the help or the error and returns the status that belongs to it, 0 for help.
        return app.exit(error);
    }

    // The images are loaded before any port opens, so that a bad folder ends here.
    std::shared_ptr<const CFirmwareSet> firmware = CFirmwareSet::BuiltIn();
    if (firmwareOption->count() > 0) {
        FirmwareLoadResult loaded = CFirmwareSet::LoadFolder(firmwareFolder);
        if (const auto* error = std::get_if<FirmwareLoadError>(&loaded)) {
            std::cerr << "ferd-devsim: " << error->Message() << "\n";
            return kExitUnusable;
        }
        firmware = std::get<std::shared_ptr<const CFirmwareSet>>(loaded);
    }
    // Comes after the firmware choice because the text describes the set in use: with --firmware
    // it is the folder's, and a folder that fails to load has already returned.
    if (showVersion) {
        std::cout << VersionText("ferd-devsim", *firmware) << std::flush;
        return 0;
    }
    if (count > 1 && !options.rawmidiAddress.empty()) {
        std::cerr << "--count " << count
                  << ": a RawMIDI port plays one device; start one ferd-devsim for each port\n";
        return static_cast<int>(CLI::ExitCodes::ExcludesError);
    }

    // One copy for each device, made before any override, so that a change to device 3 leaves the
    // others alone. The range check on --count keeps this from being empty.
    std::vector<DeviceFlags> flags(count, shared);
    // Applied in the order given, so two entries for the same device both work on the same flags.
    for (const std::string& given : deviceFaults) {
        int exitCode = 0;
        if (!ApplyDeviceFaults(given, flags, exitCode)) {
            return exitCode;
        }
    }
    // Starts from count copies of one name and lets the port naming tell them apart: three of "X"
    // become "X", "X (2)" and "X (3)".
    const std::vector<std::string> names =
        MakeUniquePortNames(std::vector<std::string>(count, options.portName));
    for (std::uint32_t i = 0; i < count; ++i) {
        DeviceSetup setup{.name = names[i], .simulator = {}, .chatter = {}};
        // All devices share this one loaded set through the pointer, which gives them read access
        // only.
        setup.simulator.firmware = firmware;
        std::string error;
        // Turns the raw flags into the simulator and chatter settings of this setup; one device
        // that fails ends the whole start, even if earlier ones were fine.
        if (!ReadDeviceFlags(flags[i], setup, error)) {
            if (count > 1) {
                std::cerr << "device " << i + 1 << ": ";
            }
            std::cerr << error << "\n";
            return kExitUnusable;
        }
        options.devices.push_back(std::move(setup));
    }
    options.exitAfter = std::chrono::seconds(exitAfter);
    return options;
}

}  // namespace ferd::devsim
