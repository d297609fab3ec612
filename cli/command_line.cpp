/*
 * Declares the options as a CLI11 parser and turns an argument vector into either a filled Options
 * or the exit status of a run that ends at once. The parser holds references into the Options it
 * was given, so parsing writes the values straight there. Bad combinations are refused by the
 * parser's own excludes and needs rules, and a misplaced argument after "--" is thrown as the same
 * kind of error, so that one catch block handles help and every parse failure.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>
#include <string_view>

#include "cli/json_reporter.h"
#include "cli/outcome_report.h"
#include "cli/report_lines.h"

namespace ferd::cli {
namespace {

// Whether the arguments ask for JSON, read before (or without) the parser: a script that gave
// --json reads the failure as JSON too.
bool AsksForJson(int argc, const char* const* argv) {
    // Starts after the program name; with argc 0 or 1 the loop does not run and the answer is
    // false.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            break;
        }
        // Only the exact spelling counts, and only before a "--".
        if (arg == "--json") {
            return true;
        }
    }
    return false;
}

}  // namespace

std::unique_ptr<CLI::App> MakeCommandLine(Options& options) {
    // Named here, not after argv[0]: the help reads the same wherever and on whatever system the
    // program lies.
    auto app = std::make_unique<CLI::App>(
        "ferdupdate: rewrites the flash memory of a VARO Pell device over MIDI.", "ferdupdate");
    // The returned pointers are kept because excludes() and needs() take them: an option must be
    // added before a later one can name it. CLI11 records an exclusion on both sides, so each pair
    // is declared once, at the later option.
    CLI::Option* list =
        app->add_flag("--list", options.list,
                      "List the MIDI input and output ports with their backend and address");
    CLI::Option* identify =
        app->add_flag("--identify", options.identify,
                      "Ask the device on the ports (--in, --out, or the preferred ones) who it is: "
                      "its code, model and software revision; sends the identity request only")
            ->excludes(list);
    // Excludes neither --list nor --identify, so both can be combined with it; only --quiet,
    // below, rules it out.
    CLI::Option* json =
        app->add_flag("--json", options.json,
                      "One JSON object per line on standard output: phases, progress, retries, the "
                      "device, the outcome last (with --list: one object); warnings and errors "
                      "are also written as text to standard error");
    app->add_flag("--quiet", options.quiet, "Print only warnings, errors and the outcome")
        ->excludes(json);
    CLI::Option* in =
        app->add_option("--in", options.in, "MIDI input port, by exact name, address or index");
    CLI::Option* out =
        app->add_option("--out", options.out, "MIDI output port, by exact name, address or index");
    CLI::Option* all =
        app->add_flag("--all", options.all,
                      "Update every device side by side: each whose input and output carry a "
                      "preferred name, its copies \" (2)\" to \" (20)\" paired by their number")
            ->excludes(list)
            ->excludes(identify)
            ->excludes(in)
            ->excludes(out);
    // The last of the ways to choose ports: --in with --out, --all and --device cannot be mixed,
    // while --in and --out go together.
    CLI::Option* device =
        app->add_option(
               "--device", options.devices,
               "Update this device beside the others given: its input port, and its output "
               "port when it has another name (each by exact name, address or index); give "
               "it once for each device")
            ->type_name("IN[,OUT]")
            ->excludes(list)
            ->excludes(identify)
            ->excludes(in)
            ->excludes(out)
            ->excludes(all);
    CLI::Option* trace =
        app->add_option("--trace", options.trace,
                        "Write every System Exclusive message, both ways, to FILE, a new file "
                        "(never a link, a device or a file in the firmware folder)")
            ->type_name("FILE")
            ->excludes(identify)
            ->excludes(all)
            ->excludes(device);
    // Unlike an exclusion, needs() works one way: this flag without --trace is an error, but
    // --trace may stand alone.
    app->add_flag("--trace-overwrite", options.traceOverwrite,
                  "Let --trace empty and write FILE when it exists (a regular file only)")
        ->needs(trace);
    app->add_option("--firmware", options.firmware,
                    "Write the images DIR/<id>.bin (129, 133, 135, 136, 139, 142) instead of the "
                    "built-in ones; when DIR holds a SHA256SUMS, each must match its line")
        ->type_name("DIR")
        ->excludes(identify);
    app->add_flag("--allow-placeholder-firmware", options.allowPlaceholderFirmware,
                  "Write this build's placeholder images all the same (for testing only)")
        ->excludes(identify);
    app->add_flag("--verify", options.verify,
                  "Read back every written row before the finish (rows with any doubtful answer "
                  "are read back in any case); doubles the time")
        ->excludes(identify);
    // A plain flag, not a CLI11 version flag: parsing goes on normally and the caller finds
    // options.version set.
    app->add_flag("--version", options.version, "Print the version and the firmware, then end");
    app->footer(ExitCodeHelp());
    // The error alone: what to do comes after it, from the failure's row.
    app->failure_message(
        [](const CLI::App*, const CLI::Error& error) { return ErrorLine(error.what()) + "\n"; });
    return app;
}

std::variant<Options, ExitCode> ReadCommandLine(int argc, const char* const* argv,
                                                std::ostream& out, std::ostream& err) {
    // Declared before the parser, so it is destroyed after it; the parser's references stay valid
    // throughout.
    Options options;
    const auto app = MakeCommandLine(options);
    // The search starts at index 1, or at 0 when argc is 0, which leaves an empty range instead of
    // stepping past the end.
    try {
        // "--" ends the options; ferdupdate takes no other arguments, so nothing may follow it.
        const auto end = std::find_if(argv + std::min(argc, 1), argv + argc, [](const char* arg) {
            return std::string_view(arg) == "--";
        });
        // A "--" in last place is accepted. For "ferdupdate --list --", argc is 3 and end is index
        // 2, so nothing follows; for "ferdupdate -- x", end is index 1 and x is named in the
        // error.
        if (end != argv + argc && end + 1 != argv + argc) {
            throw CLI::ExtrasError("\"" + std::string(end[1]) +
                                       "\" comes after \"--\", which ends the options; "
                                       "ferdupdate takes no other arguments",
                                   CLI::ExitCodes::ExtrasError);
        }
        // The count stops short of "--": in the first case above the parser sees 2 arguments, the
        // program name included.
        app->parse(static_cast<int>(end - argv), argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 throws for --help too. exit() prints the help on out and returns 0, or prints the
        // failure message on err and returns a nonzero code of its own, which is not passed on.
        if (app->exit(error, out, err) == 0) {
            return ExitCode::Completed;  // --help
        }
        const OutcomeReport report = ReportEarlyFailure(SessionRefusalKind::Usage, error.what());
        err << report.hint << std::endl;
        // The arguments are searched directly because a failed parse may have left options.json
        // unset.
        if (AsksForJson(argc, argv)) {
            CJsonReporter(out).Outcome(report);
        }
        return ExitCode::Usage;
    }
    return options;
}

}  // namespace ferd::cli
