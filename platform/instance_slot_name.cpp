// The slots' names, the same on every system.
#include "platform/instance_slot.h"

namespace ferd {
namespace {

constexpr const char* kSlotBaseName = "VARO Pell System v3.00 Updater";

}  // namespace

std::string InstanceSlotName(int number) {
    if (number == 1) {
        return kSlotBaseName;
    }
    return std::string(kSlotBaseName) + " (" + std::to_string(number) + ")";
}

}  // namespace ferd
