// The steady clock's wait: IWaitClock's own behaviour, with no state to share.
#include "platform/wait_clock.h"

namespace ferd {
namespace {

class CSteadyWaitClock final : public IWaitClock {};

}  // namespace

IWaitClock& SteadyWaitClock() {
    static CSteadyWaitClock steady;  // holds nothing: every caller may share it
    return steady;
}

}  // namespace ferd
