// A system bus that hangs: a unix socket that takes every connection and never says a word, so
// that a client waits for its authentication until its own limit. For the sleep lock's tests.
#pragma once

#include <optional>
#include <string>

namespace ferd::test {

class CSilentBus {
public:
    CSilentBus();
    ~CSilentBus();
    CSilentBus(const CSilentBus&) = delete;
    CSilentBus& operator=(const CSilentBus&) = delete;

    // Empty when it listens; else what failed.
    [[nodiscard]] const std::string& StartError() const { return m_StartError; }
    // "unix:path=...", for DBUS_SYSTEM_BUS_ADDRESS.
    [[nodiscard]] const std::string& Address() const { return m_Address; }
    // Sets DBUS_SYSTEM_BUS_ADDRESS in this process (and so in its children) for the object's
    // life; the earlier value comes back afterwards. Call it before any other thread runs.
    void Export();

private:
    std::string m_StartError;
    std::string m_Folder;
    std::string m_Address;
    int m_hListen = -1;
    std::optional<std::string> m_SavedAddress;
    bool m_bExported = false;
};

}  // namespace ferd::test
