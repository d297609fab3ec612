// The --trace file's cases that every system refuses or opens alike.
#include "tests/cli/trace_file_cases.h"

#include <fstream>
#include <sstream>

namespace ferd::cli {

namespace fs = std::filesystem;

// Supplies a table of paths with the exact refusal expected for each, and the helpers that build
// requests and read files back. A caller runs a case's setUp, makes the request and compares the
// message; an empty message means the file must open.
std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// With the default empty firmwareFolder no folder is in use, so fw/129.bin is then refused only as
// an existing file.
TraceFileRequest Request(std::string path, bool overwrite, fs::path firmwareFolder) {
    return {.path = std::move(path),
            .overwrite = overwrite,
            .firmwareFolder = std::move(firmwareFolder)};
}

// Call this with the scratch folder already the working folder: fs::absolute("fw") is worked out
// while the table is built, whereas each setUp runs later. Cases run in one folder share what
// earlier ones leave behind, such as fw/sub or new.trace, so a new case needs names of its own.
// The case that overwrites old.trace comes last, after the one that expects it to be refused.
std::vector<TraceFileCase> PortableTraceFileCases() {
    return {
        {"an existing file", [] {}, Request("old.trace"),
         "--trace old.trace: the file exists; choose a new name or add --trace-overwrite."},
        {"a firmware image of the folder in use", [] {}, Request("fw/129.bin", true, "fw"),
         "--trace fw/129.bin: it is inside the firmware folder fw; choose a file elsewhere."},
        {"a file below the firmware folder", [] { fs::create_directory("fw/sub"); },
         Request("fw/sub/../../fw/sub/x.trace", false, fs::absolute("fw")),
         "--trace fw/sub/../../fw/sub/x.trace: it is inside the firmware folder " +
             fs::absolute("fw").string() + "; choose a file elsewhere."},
        {"a firmware image, no folder given but the image exists", [] {}, Request("fw/129.bin"),
         "--trace fw/129.bin: the file exists; choose a new name or add --trace-overwrite."},
        {"a folder", [] {}, Request("fw", true),
         "--trace fw: it is a folder; give the name of a new file in it."},
        {"a name ending in a slash", [] {}, Request("fw/"),
         "--trace fw/: it names a folder; give the name of a new file."},
        {"a file with a second name, with --trace-overwrite",
         [] { fs::create_hard_link("fw/129.bin", "hard.trace"); }, Request("hard.trace", true),
         "--trace hard.trace: the file has other names (hard links) that overwriting would "
         "empty as well; choose a new name."},
        {"a folder that does not exist", [] {}, Request("nowhere/new.trace"),
         "--trace nowhere/new.trace: the folder nowhere does not exist; create it or choose "
         "another folder."},
        {"a new file", [] {}, Request("new.trace", false, "fw"), ""},
        {"a folder whose name only starts like the firmware folder's",
         [] { fs::create_directory("fw2"); }, Request("fw2/new.trace", false, "fw"), ""},
        {"an existing file with --trace-overwrite", [] {}, Request("old.trace", true), ""},
    };
}

}  // namespace ferd::cli
