// The layouts of the updater window (dialog 103) and the About box (dialog 100), written once:
// each control's id, kind, text and place in dialog units, listed in tab order. The Qt window
// places its widgets from them and the Windows resource script is generated from them.
// No toolkit: standard headers only.
#pragma once

#include <array>

namespace ferd {

struct DluRect {
    int x = 0;
    int y = 0;
    int cx = 0;
    int cy = 0;
};

struct DluSize {
    int cx = 0;
    int cy = 0;
};

// What a control is, as both toolkits draw it.
enum class ControlKind {
    DefaultButton,  // push button with the default-button style
    Button,
    Label,         // static text, left-aligned, starts a group
    WrappedLabel,  // static text of several lines, wrapped at word boundaries
    ElidedLines,   // static text of several lines, each cut in its middle to fit
    DropDownList,  // combo box, drop-down list, unsorted, vertical scroll bar
    Progress,      // progress bar with a border
    ReadOnlyEdit,  // read-only edit without a border, scrolls horizontally
    Picture,       // static picture, stays blank
    Icon,          // static icon: the application icon
    WarningIcon,   // static icon: the system's warning icon, set when the box opens
};

struct ControlTemplate {
    int id;  // 0 for controls that have none (static texts, the About icon)
    ControlKind kind;
    const char* text;
    DluRect rect;
};

// The application icon's resource id.
inline constexpr int kAppIconId = 128;
// The dialog font, as the templates give it (the toolkit may replace it).
inline constexpr const char* kDialogFont = "MS UI Gothic";
inline constexpr int kDialogFontPoints = 9;

namespace updater_dialog {

inline constexpr int kId = 103;
inline constexpr DluSize kSize{239, 237};

inline constexpr ControlTemplate kExecute{
    1, ControlKind::DefaultButton, "Execute", {119, 214, 50, 16}};
inline constexpr ControlTemplate kExit{2, ControlKind::Button, "Exit", {182, 214, 50, 16}};
inline constexpr ControlTemplate kMidiInLabel{0, ControlKind::Label, "MIDI IN", {7, 7, 225, 8}};
inline constexpr ControlTemplate kMidiOutLabel{0, ControlKind::Label, "MIDI OUT", {7, 37, 225, 8}};
// The combo boxes' height is their dropped-down height.
inline constexpr ControlTemplate kMidiInList{
    1000, ControlKind::DropDownList, "", {7, 15, 225, 115}};
inline constexpr ControlTemplate kMidiOutList{
    1001, ControlKind::DropDownList, "", {7, 45, 225, 115}};
// The device that answered on the chosen ports at the last Rescan, or why none did.
inline constexpr ControlTemplate kDevice{1012, ControlKind::WrappedLabel, "", {7, 61, 225, 10}};
// Two lines: where the firmware came from, then its version stamp and digest.
inline constexpr ControlTemplate kFirmware{1007, ControlKind::ElidedLines, "", {7, 75, 170, 18}};
inline constexpr ControlTemplate kChooseFirmware{
    1008, ControlKind::Button, "Firmware...", {182, 74, 50, 16}};
inline constexpr ControlTemplate kProgress{1002, ControlKind::Progress, "", {7, 141, 225, 14}};
inline constexpr ControlTemplate kStatus{1003, ControlKind::ReadOnlyEdit, "", {12, 125, 220, 12}};
inline constexpr ControlTemplate kRescan{
    1004, ControlKind::DefaultButton, "Rescan Device", {145, 99, 87, 16}};
inline constexpr ControlTemplate kPicture{1005, ControlKind::Picture, "", {7, 210, 20, 20}};
inline constexpr ControlTemplate kStep{1006, ControlKind::ReadOnlyEdit, "", {12, 112, 29, 12}};
// The whole update's percent, bytes and time left, under the row's bar.
inline constexpr ControlTemplate kOverall{1013, ControlKind::WrappedLabel, "", {7, 157, 225, 10}};
// Up to three lines: the last warning of the running or last update, kept until the next one.
inline constexpr ControlTemplate kWarning{1009, ControlKind::WrappedLabel, "", {7, 169, 225, 26}};

// Every control, in tab order.
inline constexpr std::array kControls = {
    kExecute, kExit,     kMidiInLabel,    kMidiOutLabel, kMidiInList, kMidiOutList,
    kDevice,  kFirmware, kChooseFirmware, kProgress,     kStatus,     kRescan,
    kPicture, kStep,     kOverall,        kWarning,
};

// The system menu's About command.
inline constexpr int kAboutCommand = 0x10;

}  // namespace updater_dialog

namespace about_dialog {

inline constexpr int kId = 100;
inline constexpr DluSize kSize{235, 84};
inline constexpr const char* kCaption = "About Pell Updater";

inline constexpr ControlTemplate kIcon{0, ControlKind::Icon, "", {11, 17, 18, 21}};
// %1 is the program's version.
inline constexpr ControlTemplate kNotice{
    1010, ControlKind::Label, "FerdUpdator %1, for VARO Pell devices.", {40, 44, 188, 8}};
inline constexpr ControlTemplate kOk{1, ControlKind::DefaultButton, "OK", {178, 6, 50, 16}};
inline constexpr ControlTemplate kVersion{1003, ControlKind::ReadOnlyEdit, "", {39, 19, 134, 14}};
// The firmware this window writes: the same two lines as the window's firmware line.
inline constexpr ControlTemplate kFirmware{1011, ControlKind::ElidedLines, "", {11, 58, 217, 18}};

// Every control, in tab order.
inline constexpr std::array kControls = {kIcon, kNotice, kOk, kVersion, kFirmware};

// What the version field shows, in every copy, whatever its instance number.
inline constexpr const char* kProductLine = "VARO Pell System v3.00 Updater";

}  // namespace about_dialog

// The question before a running update is stopped: Continue is the default, so that Enter and
// Esc keep the update going.
namespace stop_question_dialog {

inline constexpr int kId = 104;
inline constexpr DluSize kSize{230, 78};
inline constexpr const char* kCaption = "Update running";

inline constexpr ControlTemplate kIcon{0, ControlKind::WarningIcon, "", {10, 10, 20, 20}};
inline constexpr ControlTemplate kText{1014, ControlKind::WrappedLabel, "", {40, 10, 182, 40}};
inline constexpr ControlTemplate kContinue{
    2, ControlKind::DefaultButton, "Continue", {116, 56, 50, 16}};
inline constexpr ControlTemplate kStop{1015, ControlKind::Button, "Stop update", {172, 56, 50, 16}};

// Every control, in tab order.
inline constexpr std::array kControls = {kIcon, kText, kContinue, kStop};

}  // namespace stop_question_dialog

}  // namespace ferd
