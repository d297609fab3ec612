// The worker's senders: every message is assembled in the transmit buffer and sent from there.
#include "engine/engine.h"

namespace ferd {

// Turns the worker's requests into SysEx messages for the host: a sender has a builder fill a
// buffer and passes on only as many bytes as the builder reports. They all end here, where any
// host result but 0 becomes -1 and an empty message is refused before it reaches the host. The
// transmit buffer is shared, so one message must be out before the next is built.
int CUpdateEngine::SendSysEx(std::span<const std::uint8_t> message) {
    if (message.empty()) {
        return -1;
    }
    return m_Host.SendSysEx(message) == 0 ? 0 : -1;
}

int CUpdateEngine::SendWriteBlock(std::uint8_t model, const std::uint8_t* data,
                                  std::int32_t address, std::int32_t length) {
    // The order counts: length is known to be positive before it is cast for the upper limit, and
    // a negative address never reaches the unsigned cast below, where it would become a huge one.
    if (data == nullptr || address < 0 || length < 1 ||
        static_cast<std::uint32_t>(length) > kMaxLength14) {
        return -1;
    }
    const std::size_t size =
        BuildWriteBlock(m_TransmitBuffer, model, static_cast<std::uint32_t>(address),
                        {data, static_cast<std::size_t>(length)});
    return SendSysEx(std::span(m_TransmitBuffer).first(size));
}

int CUpdateEngine::SendEraseRequest(std::uint8_t model, std::int32_t address, std::int32_t size) {
    // Zero passes for both: address 0 is the boot region.
    if (address < 0 || size < 0) {
        return -1;
    }
    const std::size_t length =
        BuildEraseRequest(m_TransmitBuffer, model, static_cast<std::uint32_t>(address),
                          static_cast<std::uint32_t>(size));
    return SendSysEx(std::span(m_TransmitBuffer).first(length));
}

// Uses a local array of exactly the request's size and leaves m_TransmitBuffer untouched.
int CUpdateEngine::SendIdentityRequest() {
    std::array<std::uint8_t, kIdentityRequestSize> request{};
    return SendSysEx(std::span(request).first(BuildIdentityRequest(request)));
}

int CUpdateEngine::SendBeginRequest() {
    const std::size_t length = BuildBeginRequest(m_TransmitBuffer, ModelByte());
    return SendSysEx(std::span(m_TransmitBuffer).first(length));
}

int CUpdateEngine::SendFinishRequest() {
    const std::size_t length = BuildFinishRequest(m_TransmitBuffer, ModelByte());
    return SendSysEx(std::span(m_TransmitBuffer).first(length));
}

int CUpdateEngine::SendReadRequest(std::uint32_t address, std::uint32_t count) {
    const std::size_t length = BuildReadRequest(m_TransmitBuffer, ModelByte(), address, count);
    return SendSysEx(std::span(m_TransmitBuffer).first(length));
}

}  // namespace ferd
