// The tests' patchbay: a plain libjack client with no ports.
#include "tests/support/test_patchbay.h"

#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace ferd::test {

CTestPatchbay::CTestPatchbay() {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test processes apart and the counter keeps apart several
    // patchbays within one process.
    const std::string name =
        "ferd-patchbay-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
    m_pClient = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
    // A client that opens but can't be activated is closed again, so a non-null pointer means an
    // active client.
    if (m_pClient != nullptr && jack_activate(m_pClient) != 0) {
        jack_client_close(m_pClient);
        m_pClient = nullptr;
    }
    // Built only now, so that the view gets the final pointer, null after either failure.
    m_View = CJackPatchbay(m_pClient);
}

CTestPatchbay::~CTestPatchbay() {
    if (m_pClient != nullptr) {
        jack_deactivate(m_pClient);
        jack_client_close(m_pClient);
    }
}

bool CTestPatchbay::Connect(const std::string& source, const std::string& destination) const {
    const int result = jack_connect(m_pClient, source.c_str(), destination.c_str());
    // JACK answers EEXIST when the two ports are already joined, which counts as success here.
    return result == 0 || result == EEXIST;
}

}  // namespace ferd::test
