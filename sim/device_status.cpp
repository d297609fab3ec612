// Texts of the simulated device's status bytes.
#include "sim/device_status.h"

namespace ferd::sim {
namespace {

struct StatusName {
    std::uint8_t status;
    std::string_view text;
};

// A status without an entry here is reported as unknown, so a new code needs a line in this table
// too.
constexpr StatusName kStatusNames[] = {
    {kStatusOk, "ok"},
    {kStatusNotUpdateMode, "not in update mode"},
    {kStatusBadAddress, "address outside the flash"},
    {kStatusBadLength, "bad length"},
    {kStatusBadChecksum, "bad checksum"},
    {kStatusNotErased, "flash not erased"},
    {kStatusEraseFault, "erase failed (scripted)"},
    {kStatusWriteFault, "write failed (scripted)"},
    {kStatusMalformed, "malformed message"},
};

}  // namespace

// Searches the table in order; 0x27, for example, matches nothing and gives the fallback. The
// views point at string literals, so they stay valid.
std::string_view StatusText(std::uint8_t status) {
    for (const StatusName& name : kStatusNames) {
        if (name.status == status) {
            return name.text;
        }
    }
    return "unknown status";
}

}  // namespace ferd::sim
