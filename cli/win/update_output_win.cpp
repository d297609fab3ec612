// Standard output and error written directly on Windows (no queue yet): draining is a flush.
#include <iostream>

#include "cli/update_output.h"

namespace ferd::cli {

ExitCode RunWithUpdateOutput(const UpdateWithOutput& update) {
    const auto flush = [] {
        std::cout.flush();
        std::cerr.flush();
    };
    const ExitCode code = update(std::cout, std::cerr, flush);
    flush();
    return code;
}

}  // namespace ferd::cli
