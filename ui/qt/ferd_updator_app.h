// CFerdUpdatorApp: start-up. Claims the lowest free instance slot, then runs the updater window
// until it closes; with every slot taken it refuses to start.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "engine/clock.h"
#include "midi/midi_services.h"
#include "platform/instance_slot.h"
#include "ui/qt/ferd_updator_dlg.h"

namespace ferd {

// What start-up wires into the window; tests give their own.
struct AppEnvironment {
    // Where the slot locks live (checked when a slot is claimed).
    std::filesystem::path lockFolder;
    // Called once a slot is held, so that a refused copy never touches the MIDI services.
    std::function<std::shared_ptr<IMidiServices>()> midiServices;
    // The engine's clock; the steady clock when null. Must outlive InitInstance.
    IClock* clock = nullptr;
    // What Execute writes; the built-in set, refused when it holds placeholders, by default.
    WindowFirmware firmware;

    // The system's: the user's lock folder, RawMIDI and JACK, the steady clock.
    [[nodiscard]] static AppEnvironment System();
};

class CFerdUpdatorApp {
public:
    CFerdUpdatorApp() = default;

    // Main thread, with a QApplication. Claims a slot and runs the window modally until it
    // closes; shows a refusal message instead when no slot is free. The process's exit code:
    // 0 once the window has closed, 1 when it never opened.
    int InitInstance(const AppEnvironment& environment);

private:
    CInstanceSlot m_hMutex;  // held until the process ends
};

}  // namespace ferd
