// The window tests' main: one QApplication on the offscreen platform for all of them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

namespace {

// A lock folder of this test process's own: the in-process devices' addresses ("1", "2") are
// the same in every test process, and tests running side by side must not hold each other's.
class CPrivateLockFolder {
public:
    CPrivateLockFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ferd-ui-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            m_Path = pattern;
            ::setenv("XDG_RUNTIME_DIR", m_Path.c_str(), 1);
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

private:
    std::filesystem::path m_Path;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // No window test takes a real sleep lock: the system bus is a private one or none at all.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/ferd-test-no-bus");
    const CPrivateLockFolder lockFolder;
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
