// The layouts of the updater window (dialog 103) and the About box (dialog 100): each control's
// id, text and place in dialog units, listed in tab order.
#pragma once

#include "ui/dialog_units.h"

namespace ferd {

struct ControlTemplate {
    int id;  // 0 for controls that have none (static texts, the About icon)
    const char* text;
    DluRect rect;
};

namespace updater_dialog {

inline constexpr int kId = 103;
inline constexpr DluSize kSize{239, 213};

inline constexpr ControlTemplate kExecute{1, "Execute", {119, 190, 50, 16}};
inline constexpr ControlTemplate kExit{2, "Exit", {182, 190, 50, 16}};
inline constexpr ControlTemplate kMidiInLabel{0, "MIDI IN", {7, 7, 225, 8}};
inline constexpr ControlTemplate kMidiOutLabel{0, "MIDI OUT", {7, 37, 225, 8}};
// The combo boxes' height is their dropped-down height.
inline constexpr ControlTemplate kMidiInList{1000, "", {7, 15, 225, 115}};
inline constexpr ControlTemplate kMidiOutList{1001, "", {7, 45, 225, 115}};
// Two lines: where the firmware came from, then its version stamp and digest.
inline constexpr ControlTemplate kFirmware{1007, "", {7, 63, 170, 18}};
inline constexpr ControlTemplate kChooseFirmware{1008, "Firmware...", {182, 62, 50, 16}};
inline constexpr ControlTemplate kProgress{1002, "", {7, 129, 225, 14}};
inline constexpr ControlTemplate kStatus{1003, "", {12, 113, 220, 12}};
inline constexpr ControlTemplate kRescan{1004, "Rescan Device", {145, 87, 87, 16}};
inline constexpr ControlTemplate kPicture{1005, "", {7, 186, 20, 20}};
inline constexpr ControlTemplate kStep{1006, "", {12, 100, 29, 12}};
// Up to three lines: the last warning of the running or last update, kept until the next one.
inline constexpr ControlTemplate kWarning{1009, "", {7, 147, 225, 26}};

}  // namespace updater_dialog

namespace about_dialog {

inline constexpr int kId = 100;
inline constexpr DluSize kSize{235, 84};
inline constexpr const char* kCaption = "About Pell Updater";

inline constexpr ControlTemplate kIcon{0, "", {11, 17, 18, 21}};
// %1 is the program's version.
inline constexpr ControlTemplate kNotice{
    0, "FerdUpdator %1, for VARO Pell devices.", {40, 44, 188, 8}};
inline constexpr ControlTemplate kOk{1, "OK", {178, 6, 50, 16}};
inline constexpr ControlTemplate kVersion{1003, "", {39, 19, 134, 14}};
// The firmware this window writes: the same two lines as the window's firmware line.
inline constexpr ControlTemplate kFirmware{0, "", {11, 58, 217, 18}};

// What the version field shows, in every copy, whatever its instance number.
inline constexpr const char* kProductLine = "VARO Pell System v3.00 Updater";

}  // namespace about_dialog

}  // namespace ferd
