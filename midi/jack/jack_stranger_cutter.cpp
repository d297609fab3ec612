// Finding, cutting and telling strangers' connections to the ports of an open JACK connection.
#include "midi/jack/jack_stranger_cutter.h"

#include <algorithm>
#include <vector>

namespace ferd {

// Each sweep reads the connections the server holds at that moment and passes those of strangers
// to Cut. Cut breaks one, updates the shared tally and calls the handler, if there is one. Two
// sets carry knowledge from sweep to sweep: m_Cut lets a returning stranger be recognised,
// m_Refused silences repeats. Neither set is locked, so sweeps must not run side by side.
CJackStrangerCutter::CJackStrangerCutter(const CJackPatchbay& patchbay, std::string ours,
                                         bool viaOutput, std::string device, StrangerWatch watch)
    : m_Patchbay(patchbay),
      m_bViaOutput(viaOutput),
      m_Ours(std::move(ours)),
      m_Device(std::move(device)),
      m_Watch(std::move(watch)) {}

void CJackStrangerCutter::Sweep() {
    std::set<std::pair<StrangerPlace, std::string>> present;
    const StrangerPlace ourPlace =
        m_bViaOutput ? StrangerPlace::OurOutput : StrangerPlace::OurInput;
    for (const std::string& other : m_Patchbay.ConnectionsOf(m_Ours)) {
        if (other != m_Device) {
            present.emplace(ourPlace, other);
            if (m_bViaOutput) {
                Cut(ourPlace, other, m_Ours, other);
            } else {
                Cut(ourPlace, other, other, m_Ours);
            }
        }
    }
    if (m_bViaOutput) {
        for (const std::string& other : m_Patchbay.ConnectionsOf(m_Device)) {
            if (other != m_Ours) {
                present.emplace(StrangerPlace::DeviceInput, other);
                Cut(StrangerPlace::DeviceInput, other, other, m_Device);
            }
        }
    }
    // A refused stranger that has left is told again should it come back.
    std::erase_if(m_Refused, [&present](const auto& key) { return !present.contains(key); });
}

void CJackStrangerCutter::Cut(StrangerPlace place, const std::string& stranger,
                              const std::string& source, const std::string& destination) {
    const auto key = std::make_pair(place, stranger);
    // A failed Disconnect may mean that the connection went by itself in the meantime, so Joined
    // looks whether it still stands; if not, it counts as cut.
    const bool cut = m_Patchbay.Disconnect(source, destination) || !Joined(source, destination);
    if (!cut && m_Refused.contains(key)) {
        return;  // told already
    }
    // The tally is updated before the handler runs, so a handler that reads it finds this stranger
    // counted.
    StrangerTally& tally = *m_Watch.tally;
    tally.epoch.fetch_add(1);
    tally.seen.fetch_add(1);
    // Built before the insert into m_Cut below: the other way round, a stranger's first cut would
    // already say cameBack.
    const StrangerEvent event{
        .place = place, .port = stranger, .cameBack = m_Cut.contains(key), .cut = cut};
    if (cut) {
        tally.cut.fetch_add(1);
        m_Cut.insert(key);
        // Forgetting the refusal means that a stranger cut at last, then back and refused again,
        // is told once more.
        m_Refused.erase(key);
    } else {
        m_Refused.insert(key);
    }
    if (m_Watch.told) {
        m_Watch.told(event);
    }
}

bool CJackStrangerCutter::Joined(const std::string& source, const std::string& destination) const {
    const std::vector<std::string> connections = m_Patchbay.ConnectionsOf(destination);
    return std::find(connections.begin(), connections.end(), source) != connections.end();
}

}  // namespace ferd
