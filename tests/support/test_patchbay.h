// A JACK client of the tests' own that joins and breaks any clients' ports, as a user's patchbay
// does; the product never joins another's ports, so it has no such call.
#pragma once

#include <string>
#include <vector>

#include "midi/jack/jack_patchbay.h"

namespace ferd::test {

class CTestPatchbay {
public:
    // A client named uniquely for this process; Ok() is false when no JACK server runs.
    CTestPatchbay();
    ~CTestPatchbay();
    CTestPatchbay(const CTestPatchbay&) = delete;
    CTestPatchbay& operator=(const CTestPatchbay&) = delete;

    [[nodiscard]] bool Ok() const { return m_pClient != nullptr; }
    // Joins an output port with an input port; true when joined, or they were already.
    [[nodiscard]] bool Connect(const std::string& source, const std::string& destination) const;
    [[nodiscard]] bool Disconnect(const std::string& source, const std::string& destination) const {
        return m_View.Disconnect(source, destination);
    }
    [[nodiscard]] std::vector<std::string> ConnectionsOf(const std::string& port) const {
        return m_View.ConnectionsOf(port);
    }

private:
    jack_client_t* m_pClient = nullptr;
    CJackPatchbay m_View{nullptr};
};

}  // namespace ferd::test
