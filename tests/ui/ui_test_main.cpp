// The window tests' main: one QApplication on the offscreen platform for all of them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "tests/ui/test_lock_folder.h"

namespace ferd::test {
namespace {

class CPrivateLockFolder {
public:
    CPrivateLockFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ferd-ui-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_Path = pattern;
        }
    }
    ~CPrivateLockFolder() {
        std::error_code ignored;
        if (!m_Path.empty()) {
            std::filesystem::remove_all(m_Path, ignored);
        }
    }
    CPrivateLockFolder(const CPrivateLockFolder&) = delete;
    CPrivateLockFolder& operator=(const CPrivateLockFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};

}  // namespace

const std::filesystem::path& TestLockFolder() {
    static const CPrivateLockFolder folder;
    return folder.Path();
}

}  // namespace ferd::test

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // No window test takes a real sleep lock: the system bus is a private one or none at all.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ferd-test-no-bus");
    [[maybe_unused]] const auto& lockFolder = ferd::test::TestLockFolder();
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
