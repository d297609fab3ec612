// A private system bus (dbus-daemon) with a stand-in for logind on it, for the tests of the
// sleep lock: it tells each lock taken and each lock closed as a line of text.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace ferd::test {

// How the stand-in answers a request for a lock.
enum class LogindAnswer {
    AtOnce,
    Late,   // after lateBy; each call is told when it arrives ("asked N\tWHO")
    Never,  // each call is told when it arrives, and never answered
};

class CFakeLogind {
public:
    // Starts the bus, and the stand-in unless withLogind is false (a bus where nobody answers).
    explicit CFakeLogind(bool withLogind = true);
    // Starts the bus and a stand-in that answers as told.
    explicit CFakeLogind(LogindAnswer answer,
                         std::chrono::milliseconds lateBy = std::chrono::milliseconds{3000});
    ~CFakeLogind();
    CFakeLogind(const CFakeLogind&) = delete;
    CFakeLogind& operator=(const CFakeLogind&) = delete;

    // Empty when everything runs; else what failed to start.
    [[nodiscard]] const std::string& StartError() const { return m_StartError; }
    // The bus's address, for DBUS_SYSTEM_BUS_ADDRESS.
    [[nodiscard]] const std::string& Address() const { return m_Address; }
    // Sets DBUS_SYSTEM_BUS_ADDRESS in this process (and so in its children) for the object's
    // life; the earlier value comes back afterwards.
    void Export();

    // Waits up to timeout for the next event line: "taken N\tWHAT\tWHO\tWHY\tMODE",
    // "released N", or (unless answered at once) "asked N\tWHO". Nothing when none came.
    [[nodiscard]] std::optional<std::string> NextEvent(std::chrono::milliseconds timeout);
    // Every event seen so far.
    [[nodiscard]] const std::vector<std::string>& Events() const { return m_Seen; }

private:
    void Start(bool withLogind, const std::vector<std::string>& logindArgs);
    [[nodiscard]] std::optional<std::string> ReadLine(int fd, std::string& buffer,
                                                      std::chrono::milliseconds timeout);

    std::string m_StartError;
    std::string m_Folder;
    std::string m_Address;
    pid_t m_BusPid = -1;
    int m_BusOut = -1;
    pid_t m_LogindPid = -1;
    int m_LogindIn = -1;
    int m_LogindOut = -1;
    std::string m_BusBuffer;
    std::string m_LogindBuffer;
    std::vector<std::string> m_Seen;
    std::optional<std::string> m_SavedAddress;
    bool m_bExported = false;
};

}  // namespace ferd::test
