// The silent bus: a listening socket with room in its backlog for every test's connections; the
// kernel completes each connect, and nothing is ever read or written.
#include "tests/support/silent_bus.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ferd::test {

CSilentBus::CSilentBus() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ferd-silent-bus-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, hence the writable string. m_Folder is set
    // only after it succeeds, so the destructor never removes a folder that this object didn't
    // create.
    if (mkdtemp(pattern.data()) == nullptr) {
        m_StartError = "no temporary folder";
        return;
    }
    m_Folder = pattern;
    const std::string path = m_Folder + "/bus";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equal is too long as well, since the terminating zero must fit: with a sun_path of 108
    // bytes, the longest path is 107.
    if (path.size() >= sizeof address.sun_path) {
        m_StartError = "the socket's path is too long";
        return;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    m_hListen = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The steps stop at the first failure, so errno still belongs to it. The constructor returns
    // normally, and the destructor cleans up the folder and any open socket.
    if (m_hListen < 0 ||
        bind(m_hListen, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(m_hListen, 64) != 0) {
        m_StartError = std::string("the socket could not listen: ") + std::strerror(errno);
        return;
    }
    m_Address = "unix:path=" + path;
}

CSilentBus::~CSilentBus() {
    if (m_bExported) {
        // An unset variable is unset again rather than left as an empty string.
        if (m_SavedAddress) {
            setenv("DBUS_SYSTEM_BUS_ADDRESS", m_SavedAddress->c_str(), 1);
        } else {
            unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
        }
    }
    if (m_hListen >= 0) {
        close(m_hListen);
    }
    if (!m_Folder.empty()) {
        // The error_code overload is used because an exception leaving a destructor would end the
        // program.
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
}

void CSilentBus::Export() {
    // Only the first call saves the old value; a second would otherwise save this bus's own
    // address and restore that.
    if (!m_bExported) {
        if (const char* old = std::getenv("DBUS_SYSTEM_BUS_ADDRESS")) {
            m_SavedAddress = old;
        }
        m_bExported = true;
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", m_Address.c_str(), 1);
}

}  // namespace ferd::test
