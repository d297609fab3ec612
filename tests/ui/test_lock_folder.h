// The lock folder of this test process: the in-process devices' addresses ("1", "2") are the same
// in every test process, and tests running side by side must not hold each other's.
#pragma once

#include <filesystem>

namespace ferd::test {

// Made on the first call, removed when the process ends.
[[nodiscard]] const std::filesystem::path& TestLockFolder();

}  // namespace ferd::test
