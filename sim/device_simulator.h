// The device on the other side of the wire: takes the host's System Exclusive messages one at a
// time and returns the replies to deliver. Pure logic: no threads, no I/O, no clock; the caller
// (a test harness or ferd-devsim) delivers the replies after their delays.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "firmware/firmware_set.h"
#include "protocol/message_parsers.h"
#include "protocol/messages.h"
#include "sim/fault_script.h"
#include "sim/sim_flash.h"

namespace ferd::sim {

struct SimulatorConfig {
    // What the identity reply reports; its first byte is the model byte the device answers to.
    DeviceCode deviceCode{0x6E, 0x00, 0x00, 0x00};
    InitialFlash initialFlash = InitialFlash::Erased;
    FaultScript faults;
    // The images the flash is judged against (and CurrentBoot's boot image); null = built-in.
    std::shared_ptr<const CFirmwareSet> firmware = CFirmwareSet::BuiltIn();
};

struct SimCounters {
    std::uint32_t messagesReceived = 0;
    std::uint32_t messagesIgnored = 0;  // not for this device, or nothing to answer
    std::uint32_t identityRequests = 0;
    std::uint32_t begins = 0;
    std::uint32_t finishes = 0;
    std::uint32_t erases = 0;           // carried out
    std::uint32_t blocksWritten = 0;    // programmed
    std::uint32_t blocksCorrupted = 0;  // of them, acknowledged with a bit lost in the flash
    std::uint64_t bytesWritten = 0;
    std::uint32_t reads = 0;  // answered with a read reply
    std::uint64_t bytesRead = 0;
    std::uint32_t errorAnswers = 0;  // status replies other than 0
    std::uint32_t repliesProduced = 0;
    std::uint32_t repliesDropped = 0;
    std::uint32_t hostAnswers = 0;  // the host's ack, status 1 and identity answer
};

class CDeviceSimulator {
public:
    explicit CDeviceSimulator(SimulatorConfig config = {});

    // One message from the host; the replies to deliver, in order (none when dropped).
    [[nodiscard]] std::vector<SimReply> Receive(std::span<const std::uint8_t> message);
    // A message the device sends on its own.
    [[nodiscard]] std::vector<std::uint8_t> Unsolicited(UnsolicitedKind kind) const;

    [[nodiscard]] std::uint8_t ModelByte() const { return m_Config.deviceCode[0]; }
    // Faults may be changed between messages.
    FaultScript& Faults() { return m_Config.faults; }
    [[nodiscard]] const SimCounters& Counters() const { return m_Counters; }
    // The host's own answers (ack, status 1, identity answer), recorded in arrival order.
    [[nodiscard]] const std::vector<std::vector<std::uint8_t>>& HostAnswers() const {
        return m_HostAnswers;
    }
    // A device that leaves a finish unanswered stays, as one that hangs would.
    [[nodiscard]] bool Finished() const {
        return m_Counters.finishes > 0 && !m_Config.faults.finishUnanswered;
    }
    [[nodiscard]] const CFirmwareSet& Firmware() const { return *m_Config.firmware; }

    [[nodiscard]] std::span<const std::uint8_t> Flash() const { return m_Flash.Bytes(); }
    [[nodiscard]] std::span<const std::uint8_t> FlashBefore() const { return m_Before; }

    // True when the boot stamp on the flash before the update differed from the set's, so
    // that an update must rewrite the boot region.
    [[nodiscard]] bool ExpectsBootRegionWritten() const;
    // True exactly when the flash holds what the flash plan prescribes with the set's images over
    // the flash before.
    [[nodiscard]] bool FlashMatchesPlan(bool bootRegionWritten) const;
    [[nodiscard]] bool FlashMatchesPlan() const {
        return FlashMatchesPlan(ExpectsBootRegionWritten());
    }
    [[nodiscard]] std::optional<std::uint32_t> FirstDifferenceFromPlan(
        bool bootRegionWritten) const;

    // A few lines for the executable: counters and the verdict.
    [[nodiscard]] std::string Summary() const;

private:
    std::optional<std::vector<std::uint8_t>> Answer(std::span<const std::uint8_t> message);
    std::optional<std::vector<std::uint8_t>> AnswerMaker(std::span<const std::uint8_t> message,
                                                         const MessageHeader& header);
    std::vector<std::uint8_t> Begin(std::span<const std::uint8_t> message);
    std::vector<std::uint8_t> Erase(std::span<const std::uint8_t> message);
    std::vector<std::uint8_t> WriteBlock(std::span<const std::uint8_t> message);
    std::vector<std::uint8_t> Read(std::span<const std::uint8_t> message);
    std::vector<std::uint8_t> Status(std::uint8_t status);

    SimulatorConfig m_Config;
    CSimFlash m_Flash;
    std::vector<std::uint8_t> m_Before;
    SimCounters m_Counters;
    std::uint32_t m_nEraseRequests = 0;
    std::uint32_t m_nWriteRequests = 0;
    std::vector<std::vector<std::uint8_t>> m_HostAnswers;
    // Addresses of corrupted blocks: the cell stays bad, so every later write there loses the bit.
    std::set<std::uint32_t> m_BadCells;
};

}  // namespace ferd::sim
