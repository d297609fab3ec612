// The --trace file's opening: a new private file by default, an existing one only when asked for,
// never through a link, never a device or a folder, never among the firmware images.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "platform/unique_fd.h"

namespace ferd::cli {

struct TraceFileRequest {
    std::string path;                      // as the user gave it
    bool overwrite = false;                // --trace-overwrite: an existing regular file is emptied
    std::filesystem::path firmwareFolder;  // the folder the images come from; empty for built-in
};

// Why the trace file is refused, as one sentence that says what to do:
// "--trace fw/129.bin: the file exists; choose a new name or add --trace-overwrite."
struct TraceFileRefusal {
    std::string message;
};

// Main thread, before any port is opened: whether OpenTraceFile would be refused, without
// creating or changing anything.
[[nodiscard]] std::variant<std::monostate, TraceFileRefusal> CheckTraceFile(
    const TraceFileRequest& request);

// Creates the trace file (mode 0600) or, with overwrite, empties the existing regular file, for
// writing. The checks are made on the open folder and file, so that nothing swapped in after a
// check is written to.
[[nodiscard]] std::variant<CUniqueFd, TraceFileRefusal> OpenTraceFile(
    const TraceFileRequest& request);

}  // namespace ferd::cli
