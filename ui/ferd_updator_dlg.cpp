// The updater window: controls, port lists, Execute and Rescan, the About item, the display
// operations and the closing order that lets a running worker end without touching the window.
#include "ui/ferd_updator_dlg.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <algorithm>
#include <variant>
#include <vector>

#include "engine/failure_hints.h"
#include "engine/port_preselection.h"
#include "engine/string_table.h"
#include "platform/instance_slot.h"
#include "ui/about_dlg.h"
#include "ui/app_icon.h"
#include "ui/dialog_templates.h"
#include "ui/firmware_text.h"
#include "ui/system_menu.h"

namespace ferd {
namespace {

QString Text(ErrorId id) {
    return QString::fromUtf8(LoadString(id));
}

QString Text(TextId id) {
    return QString::fromUtf8(LoadString(id));
}

template <typename Widget>
Widget* Place(Widget* widget, const CDialogUnits& units, const ControlTemplate& control,
              const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setProperty("controlId", control.id);
    widget->setGeometry(units.ToPixels(control.rect));
    return widget;
}

// A read-only edit without a border reads as a line of text on the dialog's own background.
QLineEdit* MakeReadOnlyEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFrame(false);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

}  // namespace

CFerdUpdatorDlg::CFerdUpdatorDlg(std::shared_ptr<IMidiServices> services, int instance,
                                 IClock& clock, WindowFirmware firmware,
                                 std::optional<std::filesystem::path> lockFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_nInstance(instance),
      m_bAllowPlaceholder(firmware.allowPlaceholder),
      m_Firmware(firmware.set),
      m_Gate(*this),
      m_Session(*this, clock,
                {.services = std::move(services),
                 .firmware = std::move(firmware.set),
                 .sleepHolder = QCoreApplication::applicationName().toStdString(),
                 .lockFolder = std::move(lockFolder),
                 .portsStayOpen = true,
                 .listing = PortListMode::EachDeviceOnce}) {
    setObjectName(QStringLiteral("updaterDialog"));
    CreateControls();
    AddAboutItem();
    setWindowIcon(AppIcon());
    FillPortLists();
    // From here until the window goes, every message the device sends is dispatched as it
    // arrives, whether or not an update runs. A pump that does not start now is started again
    // by Execute, which refuses the update when it fails then too.
    (void)m_Session.StartPump();
    m_Progress->setRange(0, 100);
    m_Progress->setValue(0);
    setWindowTitle(QString::fromStdString(InstanceSlotName(m_nInstance)));
    ShowFirmware();
}

CFerdUpdatorDlg::~CFerdUpdatorDlg() {
    // Whatever way the window went, nobody may wait for this thread from here on; the session,
    // destroyed next, aborts and joins its worker.
    m_Gate.Close();
}

void CFerdUpdatorDlg::CreateControls() {
    using namespace updater_dialog;
    const CDialogUnits units(font());
    setFixedSize(units.ToPixels(kSize));

    // Created in tab order.
    m_ExecuteButton =
        Place(new QPushButton(QString::fromUtf8(kExecute.text), this), units, kExecute, "execute");
    m_ExecuteButton->setDefault(true);  // Enter presses Execute
    m_ExitButton =
        Place(new QPushButton(QString::fromUtf8(kExit.text), this), units, kExit, "exit");
    m_ExitButton->setAutoDefault(false);
    Place(new QLabel(QString::fromUtf8(kMidiInLabel.text), this), units, kMidiInLabel,
          "midiInLabel");
    Place(new QLabel(QString::fromUtf8(kMidiOutLabel.text), this), units, kMidiOutLabel,
          "midiOutLabel");

    m_MidiInList = Place(new QComboBox(this), units, kMidiInList, "midiInList");
    m_MidiOutList = Place(new QComboBox(this), units, kMidiOutList, "midiOutList");
    for (QComboBox* list : {m_MidiInList, m_MidiOutList}) {
        // The template gives the dropped-down height; closed, a combo box is one line high.
        const int dropped = list->height();
        list->resize(list->width(), list->sizeHint().height());
        list->setMaxVisibleItems(std::max(1, dropped / list->sizeHint().height() - 1));
        list->setInsertPolicy(QComboBox::InsertAtBottom);
    }

    m_Progress = Place(new QProgressBar(this), units, kProgress, "progress");
    m_Progress->setTextVisible(false);
    m_StatusEdit = Place(MakeReadOnlyEdit(this), units, kStatus, "status");
    m_RescanButton =
        Place(new QPushButton(QString::fromUtf8(kRescan.text), this), units, kRescan, "rescan");
    m_RescanButton->setAutoDefault(true);
    m_Picture = Place(new QLabel(this), units, kPicture, "picture");  // stays blank
    m_StepEdit = Place(MakeReadOnlyEdit(this), units, kStep, "step");
    m_FirmwareLabel = Place(new QLabel(this), units, kFirmware, "firmware");
    m_FirmwareLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_FirmwareButton = Place(new QPushButton(QString::fromUtf8(kChooseFirmware.text), this), units,
                             kChooseFirmware, "chooseFirmware");
    m_FirmwareButton->setAutoDefault(false);
    // Wrapped at word boundaries, so a long warning shows its start; the whole text is its tip.
    m_WarningLabel = Place(new QLabel(this), units, kWarning, "warning");
    m_WarningLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_WarningLabel->setWordWrap(true);

    setTabOrder(m_ExecuteButton, m_ExitButton);
    setTabOrder(m_ExitButton, m_MidiInList);
    setTabOrder(m_MidiInList, m_MidiOutList);
    setTabOrder(m_MidiOutList, m_FirmwareButton);
    setTabOrder(m_FirmwareButton, m_StatusEdit);
    setTabOrder(m_StatusEdit, m_RescanButton);
    setTabOrder(m_RescanButton, m_StepEdit);
    m_Progress->setFocusPolicy(Qt::NoFocus);
    m_ExecuteButton->setFocus();

    connect(m_ExecuteButton, &QPushButton::clicked, this, [this] { OnExecute(); });
    connect(m_ExitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_RescanButton, &QPushButton::clicked, this, [this] { OnRescan(); });
    connect(m_FirmwareButton, &QPushButton::clicked, this, [this] { OnChooseFirmware(); });
}

void CFerdUpdatorDlg::AddAboutItem() {
    const QString text = Text(TextId::AboutMenuItem);
    if (text.isEmpty()) {
        return;
    }
    m_bAboutInSystemMenu = AppendSystemMenuItem(*this, kAboutCommand, text);
    if (!m_bAboutInSystemMenu) {
        // The window manager owns the window menu here: the item goes in the window's own menu.
        auto* about = new QAction(text, this);
        about->setObjectName(QStringLiteral("aboutAction"));
        connect(about, &QAction::triggered, this, [this] { OnAbout(); });
        addAction(about);
        setContextMenuPolicy(Qt::ActionsContextMenu);
    }
    // The help key opens it too, so it can be reached without a mouse.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { OnAbout(); });
}

bool CFerdUpdatorDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (m_bAboutInSystemMenu && IsSystemMenuCommand(eventType, message, kAboutCommand)) {
        OnAbout();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}

void CFerdUpdatorDlg::FillPortLists() {
    // Out before in; each list in device-index order, unsorted, so a position is a device index.
    const auto fill = [this](QComboBox* list, const std::vector<PortEntry>& entries) {
        list->clear();
        std::vector<std::string> names;
        for (const PortEntry& entry : entries) {
            names.push_back(entry.name);
            list->addItem(QString::fromStdString(entry.name));
        }
        // -1 leaves the list without a selection when no name matches.
        list->setCurrentIndex(PreselectPort(names, m_nInstance));
    };
    fill(m_MidiOutList, m_Session.ListOutputs());
    fill(m_MidiInList, m_Session.ListInputs());
}

void CFerdUpdatorDlg::SetPortControlsEnabled(bool enabled) {
    m_MidiInList->setEnabled(enabled);
    m_MidiOutList->setEnabled(enabled);
    m_ExecuteButton->setEnabled(enabled);
    m_RescanButton->setEnabled(enabled);
    m_FirmwareButton->setEnabled(enabled);
}

void CFerdUpdatorDlg::ShowFirmware() {
    const QString text = FirmwareText(*m_Firmware);
    m_FirmwareLabel->setText(
        ElideLines(text, m_FirmwareLabel->fontMetrics(), m_FirmwareLabel->width()));
    m_FirmwareLabel->setToolTip(text);
}

void CFerdUpdatorDlg::ShowWarning(const QString& warning) {
    m_WarningLabel->setText(warning);
    m_WarningLabel->setToolTip(warning);
}

void CFerdUpdatorDlg::OnChooseFirmware() {
    if (m_bClosing || m_Session.IsBusy()) {
        return;
    }
    const QString start = m_Firmware->Source() == FirmwareSource::Folder
                              ? QString::fromStdU16String(m_Firmware->FolderPath().u16string())
                              : QString();
    const QString folder = m_ChooseFolder(this, start);
    if (!folder.isEmpty()) {
        (void)ChooseFirmwareFolder(folder);
    }
}

bool CFerdUpdatorDlg::ChooseFirmwareFolder(const QString& folder) {
    if (m_bClosing || m_Session.IsBusy()) {
        return false;
    }
    auto loaded = CFirmwareSet::LoadFolder(std::filesystem::path(folder.toStdU16String()));
    if (const auto* error = std::get_if<FirmwareLoadError>(&loaded)) {
        ShowErrorText(BadFolderText(folder, QString::fromStdString(error->Message())));
        return false;
    }
    auto set = std::get<std::shared_ptr<const CFirmwareSet>>(std::move(loaded));
    // Copies of the test images are no more fit for a device from a folder than built in.
    if (set->IsPlaceholder() && !m_bAllowPlaceholder) {
        ShowErrorText(PlaceholderFolderText(folder));
        return false;
    }
    m_Firmware = set;
    m_Session.SetFirmware(std::move(set));
    ShowFirmware();
    return true;
}

void CFerdUpdatorDlg::OnExecute() {
    if (m_bClosing) {
        return;
    }
    if (m_Session.IsBusy()) {
        ShowErrorText(Text(TextId::InProgress));
        return;
    }
    // Placeholder images would leave a real device unusable: written only when asked for.
    if (m_Firmware->IsPlaceholder() && !m_bAllowPlaceholder) {
        ShowErrorText(PlaceholderRefusalText());
        return;
    }
    // A selection that is no device (-1, or a list that changed) takes no lock: opening it fails.
    const SessionPorts chosen{.out = m_MidiOutList->currentIndex(),
                              .in = m_MidiInList->currentIndex()};
    if (const auto refusal = m_Session.LockDevices(chosen)) {
        ShowRefusal(*refusal);
        return;
    }
    if (const auto refusal = m_Session.OpenPorts()) {
        ShowRefusal(*refusal);
        return;
    }
    SetPortControlsEnabled(false);
    // The last update's warnings are old news; this one's come from here on.
    ShowWarning(QString());
    if (const auto refusal = m_Session.Start([](const UpdateOutcome&) {})) {
        // No worker will ever unlock the controls: say so and give them back.
        ShowRefusal(*refusal);
        SetPortControlsEnabled(true);
    }
}

void CFerdUpdatorDlg::ShowRefusal(const SessionRefusal& refusal) {
    QString text = QString::fromStdString(refusal.text);
    for (const std::string* more : {&refusal.reason, &refusal.hint}) {
        if (!more->empty()) {
            text += QStringLiteral("\n\n") + QString::fromStdString(*more);
        }
    }
    ShowErrorText(text);
}

void CFerdUpdatorDlg::OnSleepNotHeld(const std::string& warning) {
    m_Gate.Run([this, text = QString::fromStdString(warning)] { ShowWarning(text); });
}

void CFerdUpdatorDlg::OnStranger(const std::string& warning) {
    // Queued, not waited for: the watcher thread must not wait for the GUI thread, which may be
    // closing the port that it watches.
    QMetaObject::invokeMethod(
        this, [this, text = QString::fromStdString(warning)] { ShowWarning(text); },
        Qt::QueuedConnection);
}

void CFerdUpdatorDlg::OnInputLost(const std::string& warning) {
    m_Gate.Run([this, text = QString::fromStdString(warning)] { ShowWarning(text); });
}

void CFerdUpdatorDlg::OnRescan() {
    if (m_bClosing) {
        return;
    }
    FillPortLists();
    EnableExecute(true);
}

void CFerdUpdatorDlg::OnAbout() {
    if (m_bClosing || (m_pAbout != nullptr && m_pAbout->isVisible())) {
        return;
    }
    // Window-modal and not a nested loop: the worker's display operations keep flowing, and
    // closing the window can close the box.
    m_pAbout = new CAboutDlg(FirmwareText(*m_Firmware), this);
    m_pAbout->setAttribute(Qt::WA_DeleteOnClose);
    m_pAbout->setWindowIcon(windowIcon());
    m_pAbout->open();
}

void CFerdUpdatorDlg::done(int result) {
    if (!m_bClosing) {
        m_bClosing = true;
        // Release a worker that waits for a display operation or an error box; from now on
        // display operations return at once, so the worker can be joined.
        m_Gate.Close();
        const auto boxes = findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly);
        for (QMessageBox* box : boxes) {
            box->reject();
        }
        if (m_pAbout != nullptr) {
            m_pAbout->reject();
        }
        // The ports close, a worker waiting for a reply ends without a word, and the devices and
        // the sleep hold go at once.
        m_Session.Leave();
    }
    QDialog::done(result);
}

void CFerdUpdatorDlg::SetStatusText(const std::string& text) {
    m_Gate.Run([this, text] { m_StatusEdit->setText(QString::fromStdString(text)); });
}

void CFerdUpdatorDlg::SetStepText(const std::string& text) {
    m_Gate.Run([this, text] { m_StepEdit->setText(QString::fromStdString(text)); });
}

void CFerdUpdatorDlg::SetProgressRange(std::int32_t lower, std::int32_t upper) {
    m_Gate.Run([this, lower, upper] { m_Progress->setRange(lower, upper); });
}

void CFerdUpdatorDlg::SetProgressPos(std::int32_t position) {
    m_Gate.Run([this, position] { m_Progress->setValue(position); });
}

void CFerdUpdatorDlg::ShowErrorBox(ErrorId text) {
    ShowErrorText(Text(text));
}

void CFerdUpdatorDlg::ShowFailure(const UpdateFailure& failure) {
    QString shown = QString::fromStdString(FailureText(failure));
    // Once the flash has been touched, the box says what state it is in and what to do.
    if (FlashMayBeIncomplete(failure)) {
        shown += QStringLiteral("\n\n") + QString::fromStdString(FailureHint(failure));
    }
    ShowErrorText(shown);
}

void CFerdUpdatorDlg::ShowErrorText(const QString& text) {
    m_Gate.RunUntilDone(
        [this, text](CGuiCallGate::Completion closed) { OpenErrorBox(text, std::move(closed)); });
}

void CFerdUpdatorDlg::OpenErrorBox(const QString& text, CGuiCallGate::Completion closed) {
    auto* box = new QMessageBox(QMessageBox::Critical, Text(TextId::ErrorCaption), text,
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("errorBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, box, [closed = std::move(closed)] { closed(); });
    // Window-modal: the window takes no input while it is open, and no nested loop runs.
    box->open();
}

void CFerdUpdatorDlg::UnlockControls() {
    m_Gate.Run([this] { SetPortControlsEnabled(true); });
}

void CFerdUpdatorDlg::EnableExecute(bool enable) {
    m_Gate.Run([this, enable] { m_ExecuteButton->setEnabled(enable); });
}

}  // namespace ferd
