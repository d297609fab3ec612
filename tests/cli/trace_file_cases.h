// The --trace file's cases that read the same on every system, for each system's table: run in a
// scratch working folder that holds fw/129.bin ("firmware") and old.trace ("kept").
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/trace_file.h"

namespace ferd::cli {

struct TraceFileCase {
    const char* name;
    std::function<void()> setUp;
    TraceFileRequest request;
    std::string refusal;  // the whole message, or empty when the file is opened
};

[[nodiscard]] std::string Contents(const std::filesystem::path& file);

[[nodiscard]] TraceFileRequest Request(std::string path, bool overwrite = false,
                                       std::filesystem::path firmwareFolder = {});

[[nodiscard]] std::vector<TraceFileCase> PortableTraceFileCases();

}  // namespace ferd::cli
