// Keeps an open JACK connection private: cuts every other connection of our port, and for an
// output every other port that feeds the device's input, and tells each one. Runs on the
// connection's watcher thread, never on one of JACK's (libjack must not be asked to disconnect
// from its own callbacks).
#pragma once

#include <set>
#include <string>
#include <utility>

#include "midi/jack/jack_patchbay.h"
#include "midi/stranger_watch.h"

namespace ferd {

class CJackStrangerCutter {
public:
    // ours (our port's full name) is reached through patchbay, which must outlive the cutter.
    // viaOutput: ours is an output connected to the device's input; else an input fed by the
    // device's output. watch.tally must not be null.
    CJackStrangerCutter(const CJackPatchbay& patchbay, std::string ours, bool viaOutput,
                        std::string device, StrangerWatch watch);

    // Watcher thread: after the open and after each change of the server's graph. Cuts the
    // strangers there are now and tells each one that was not told in this state before.
    void Sweep();

private:
    // A stranger's connection from source to destination, found at place.
    void Cut(StrangerPlace place, const std::string& stranger, const std::string& source,
             const std::string& destination);
    [[nodiscard]] bool Joined(const std::string& source, const std::string& destination) const;

    const CJackPatchbay& m_Patchbay;
    bool m_bViaOutput;
    std::string m_Ours;
    std::string m_Device;
    StrangerWatch m_Watch;
    // Strangers cut since the open, by place and port: one that comes back is told so.
    std::set<std::pair<StrangerPlace, std::string>> m_Cut;
    // Strangers the server would not cut: told once while they stay, tried again at each sweep.
    std::set<std::pair<StrangerPlace, std::string>> m_Refused;
};

}  // namespace ferd
