#include "session/engine_send_result.h"

namespace ferd {

SendResult EngineSendResult(MidiSendResult result) {
    switch (result) {
        case MidiSendResult::Sent:
            return SendResult::Sent;
        case MidiSendResult::Gone:
            return SendResult::Gone;
        case MidiSendResult::Stalled:
            return SendResult::Stalled;
        case MidiSendResult::TimedOut:
            return SendResult::TimedOut;
        case MidiSendResult::Refused:
            break;
    }
    return SendResult::Refused;
}

}  // namespace ferd
