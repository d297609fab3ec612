// CFerdUpdatorDlg: the Qt updater window (dialog 103). It creates, wires and draws the controls;
// what it decides and the update session behind it are the controller's (ui/updater_controller.h).
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/clock.h"
#include "midi/midi_services.h"
#include "ui/dialog_templates.h"
#include "ui/gui_thread.h"
#include "ui/qt/about_dlg.h"
#include "ui/qt/folder_chooser.h"
#include "ui/updater_controller.h"
#include "ui/updater_controls.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace ferd {

class CFerdUpdatorDlg : public QDialog, private IUpdaterControls, private IGuiThread {
public:
    // The system menu's About command.
    static constexpr int kAboutCommand = updater_dialog::kAboutCommand;

    // GUI thread. services: where the ports are listed and opened; instance: this copy's slot
    // number (caption and preferred port names); clock: the engine's waits and pauses;
    // firmware: what Execute writes; lockFolder: where the device locks live (the user's lock
    // folder at each update when not given).
    CFerdUpdatorDlg(std::shared_ptr<IMidiServices> services, int instance, IClock& clock,
                    WindowFirmware firmware = {},
                    std::optional<std::filesystem::path> lockFolder = std::nullopt,
                    QWidget* parent = nullptr);
    ~CFerdUpdatorDlg() override;

    // ---- Handlers, GUI thread ---------------------------------------------------------------
    void OnExecute() { m_Controller->OnExecute(); }
    void OnRescan() { m_Controller->OnRescan(); }
    void OnChooseFirmware() { m_Controller->OnChooseFirmware(); }
    // Tests hand in their own chooser; the system's folder dialog otherwise.
    void SetFolderChooser(FolderChooser chooser) { m_ChooseFolder = std::move(chooser); }
    void OnAbout() { m_Controller->OnAbout(); }
    // Every way of closing (Exit, Esc, the close box) ends here.
    void done(int result) override;
    // The desktop session ends (QGuiApplication::commitDataRequest); canWait: the session
    // manager lets the window interact. True: the window asks the session to wait.
    bool OnSessionEnding(bool canWait);

    [[nodiscard]] bool IsBusy() const { return m_Controller->IsBusy(); }

protected:
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // ---- IUpdaterControls -----------------------------------------------------------------------
    void SetCaption(const std::string& caption) override;
    void SetControlText(int id, const std::string& text) override;
    void SetControlEnabled(int id, bool enabled) override;
    void SetProgressRange(int lower, int upper) override;
    void SetProgressPos(int position) override;
    void FillList(int id, const std::vector<std::string>& names, int selected) override;
    [[nodiscard]] int SelectedIndex(int id) const override;
    void OpenErrorBox(const std::string& text, Closed closed) override;
    void OpenQuestionBox(const std::string& text, Answered answered) override;
    void CloseQuestionBox() override;
    void OpenAboutBox(const std::string& firmware) override;
    [[nodiscard]] bool IsAboutBoxOpen() const override;
    void CloseBoxes() override;
    [[nodiscard]] std::optional<std::filesystem::path> ChooseFolder(
        const std::filesystem::path& start) override;

    // ---- IGuiThread -----------------------------------------------------------------------------
    [[nodiscard]] bool IsCurrent() const override;
    void Post(std::function<void()> call) override;

    void CreateControls();
    void AddAboutItem();
    [[nodiscard]] QWidget* ControlById(int id) const;

    bool m_bAboutInSystemMenu = false;

    QComboBox* m_MidiInList = nullptr;
    QComboBox* m_MidiOutList = nullptr;
    QProgressBar* m_Progress = nullptr;
    QPushButton* m_ExecuteButton = nullptr;
    QPushButton* m_ExitButton = nullptr;
    QLineEdit* m_StatusEdit = nullptr;
    QPushButton* m_RescanButton = nullptr;
    QLabel* m_Picture = nullptr;
    QLineEdit* m_StepEdit = nullptr;
    QLabel* m_FirmwareLabel = nullptr;
    QPushButton* m_FirmwareButton = nullptr;
    QLabel* m_WarningLabel = nullptr;
    QLabel* m_DeviceLabel = nullptr;
    QLabel* m_OverallLabel = nullptr;
    QPointer<CAboutDlg> m_pAbout;
    QPointer<QMessageBox> m_pQuestion;
    FolderChooser m_ChooseFolder = SystemFolderChooser();

    std::unique_ptr<CUpdaterController> m_Controller;
};

}  // namespace ferd
