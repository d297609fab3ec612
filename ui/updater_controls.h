// The updater window's controls as the toolkit-free layer drives them: what each toolkit's window
// does to create, draw and read its controls. Controls are named by their template ids
// (ui/dialog_templates.h). Every call comes on the GUI thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ferd {

class IUpdaterControls {
public:
    // Tells the controller that a box has closed; called on the GUI thread.
    using Closed = std::function<void()>;
    // Tells the controller how the stop question was answered: true for Stop update only.
    using Answered = std::function<void(bool stop)>;

    virtual ~IUpdaterControls() = default;

    virtual void SetCaption(const std::string& caption) = 0;
    // The status line, the step counter, the device, firmware, whole-update and warning lines.
    virtual void SetControlText(int id, const std::string& text) = 0;
    virtual void SetControlEnabled(int id, bool enabled) = 0;
    virtual void SetProgressRange(int lower, int upper) = 0;
    virtual void SetProgressPos(int position) = 0;
    // Fills a port list in this order, unsorted; selected -1 leaves it without a selection.
    virtual void FillList(int id, const std::vector<std::string>& names, int selected) = 0;
    // The selected position of a port list, -1 for none.
    [[nodiscard]] virtual int SelectedIndex(int id) const = 0;

    // An error box owned by the window ("Error", the error icon, OK). The window takes no input
    // while it is open; closed runs once it has gone, also when CloseBoxes closed it.
    virtual void OpenErrorBox(const std::string& text, Closed closed) = 0;
    // The question before a running update is stopped (ui/dialog_templates.h, dialog 104): the
    // text, a warning icon, Continue (the default: Enter and Esc) and Stop update. The window
    // takes no input while it is open, and the update goes on behind it. answered runs once it
    // has gone; closed any other way than by Stop update (CloseQuestionBox, CloseBoxes), it
    // counts as Continue.
    virtual void OpenQuestionBox(const std::string& text, Answered answered) = 0;
    // Closes the question box, if it is open, as Continue.
    virtual void CloseQuestionBox() = 0;
    // The About box with the firmware line; the window goes on working behind it.
    virtual void OpenAboutBox(const std::string& firmware) = 0;
    [[nodiscard]] virtual bool IsAboutBoxOpen() const = 0;
    // Closes every error box, the question box and the About box at once (the window is
    // closing).
    virtual void CloseBoxes() = 0;
    // Asks for a firmware folder, starting at start (may be empty); nothing when cancelled.
    [[nodiscard]] virtual std::optional<std::filesystem::path> ChooseFolder(
        const std::filesystem::path& start) = 0;
};

}  // namespace ferd
