// The Qt updater window: its controls placed from the dialog template, the About item, and the
// drawing of what the controller decides.
#include "ui/qt/ferd_updator_dlg.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSessionManager>
#include <QShortcut>
#include <QThread>
#include <algorithm>

#include "engine/string_table.h"
#include "ui/dialog_templates.h"
#include "ui/qt/app_icon.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/elided_text.h"
#include "ui/qt/system_menu.h"

namespace ferd {
namespace {

QString Text(TextId id) {
    return QString::fromUtf8(LoadString(id));
}

QString Qs(const std::string& text) {
    return QString::fromStdString(text);
}

// Gives a control its object name, its template id and its rectangle in pixels, and returns it
// with its own type so that creating and placing fit in one expression. ControlById later searches
// for the controlId property set here, so a control that skips this step cannot be reached by id.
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
    // A line edit paints its background with the Base colour, so that is replaced with the Window
    // colour. The change is made on a copy of the palette and takes effect only with setPalette.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

}  // namespace

// The controls are created first because the controller receives this window as its
// IUpdaterControls and may write to them as soon as it starts. The same object also serves as its
// IGuiThread, which is why it is passed twice. OnInitDialog is a separate step after the
// assignment, so that window handlers reached from it find m_Controller set.
CFerdUpdatorDlg::CFerdUpdatorDlg(std::shared_ptr<IMidiServices> services, int instance,
                                 IClock& clock, WindowFirmware firmware,
                                 std::optional<std::filesystem::path> lockFolder, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("updaterDialog"));
    CreateControls();
    AddAboutItem();
    setWindowIcon(AppIcon());
    m_Controller = std::make_unique<CUpdaterController>(
        static_cast<IUpdaterControls&>(*this), static_cast<IGuiThread&>(*this), clock,
        UpdaterSetup{.services = std::move(services),
                     .instance = instance,
                     .firmware = std::move(firmware),
                     .sleepHolder = QCoreApplication::applicationName().toStdString(),
                     .lockFolder = std::move(lockFolder)});
    m_Controller->OnInitDialog();
#ifndef QT_NO_SESSIONMANAGER
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager& manager) {
                    if (!IsBusy()) {
                        return;  // idle: the window goes with the session
                    }
                    // Asks the session manager for leave to talk to the user. When it is granted,
                    // the session waits until release is called, so release follows only in that
                    // case and only after the controller has decided. Without leave the controller
                    // is still told, with canWait false.
                    const bool canWait = manager.allowsInteraction();
                    if (OnSessionEnding(canWait)) {
                        manager.cancel();
                    }
                    if (canWait) {
                        manager.release();
                    }
                });
    }
#endif
}

// The reset stands in the body, where the object is still a whole CFerdUpdatorDlg: calls the
// controller makes into the window while it ends still reach this class's overrides.
CFerdUpdatorDlg::~CFerdUpdatorDlg() {
    // The controller releases and joins a running worker while the controls still exist.
    m_Controller.reset();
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
    // A push button in a dialog becomes the default one while it has the focus, unless this is
    // off. Off here and on the firmware button, so that moving the focus to them does not take the
    // default from Execute; Rescan below keeps it on.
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
        // One line of the template height is the closed box itself. With 100 pixels dropped and 20
        // a line, 100 / 20 - 1 gives 4 visible items; a template height under two lines would give
        // 0 or less, so at least 1 is kept.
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
    // One line each; the whole text is the device line's tip.
    m_DeviceLabel = Place(new QLabel(this), units, kDevice, "device");
    m_OverallLabel = Place(new QLabel(this), units, kOverall, "overall");

    // The chain puts the firmware button, created after the step line, right behind the two MIDI
    // lists. Each call links a pair, so a new control has to be added between the two calls it
    // belongs to.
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
    // reject ends in the done override below, so Exit takes the same way out as Esc and the title
    // bar's close button.
    connect(m_ExitButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_RescanButton, &QPushButton::clicked, this, [this] { OnRescan(); });
    connect(m_FirmwareButton, &QPushButton::clicked, this, [this] { OnChooseFirmware(); });
}

void CFerdUpdatorDlg::AddAboutItem() {
    const QString text = Text(TextId::AboutMenuItem);
    // An empty text means no About entry at all: the return skips the help key as well as the menu
    // item.
    if (text.isEmpty()) {
        return;
    }
    // The result is kept because nativeEvent looks for the command only when the item really is in
    // the system menu.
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

// Catches the About command of the system menu before Qt sees it. Returning true ends the handling
// of that message, with 0 as its result; everything else goes on to QDialog.
bool CFerdUpdatorDlg::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (m_bAboutInSystemMenu && IsSystemMenuCommand(eventType, message, kAboutCommand)) {
        OnAbout();
        *result = 0;
        return true;
    }
    return QDialog::nativeEvent(eventType, message, result);
}

// Hands the controller the way to close and returns its decision; true makes the session handler
// cancel the ending. The callback calls QDialog::done directly, since the override would pass the
// request to the controller once more unless it was already closing. OnClosing comes first, as it
// does in done.
bool CFerdUpdatorDlg::OnSessionEnding(bool canWait) {
    return m_Controller->OnSessionEnding(canWait, [this] {
        m_Controller->OnClosing();
        QDialog::done(QDialog::Rejected);
    });
}

// Closing is a request, not an act: the controller gets close as a callback and decides when it
// runs. The lambda holds result by copy, so it stays valid after this method has returned. Once
// the controller is closing there is nothing left to ask, and close runs directly.
void CFerdUpdatorDlg::done(int result) {
    const auto close = [this, result] {
        m_Controller->OnClosing();
        QDialog::done(result);
    };
    if (m_Controller->IsClosing()) {
        close();
    } else {
        m_Controller->OnCloseRequested(close);
    }
}

QWidget* CFerdUpdatorDlg::ControlById(int id) const {
    for (QWidget* widget : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A child without the property, such as an open message box, reads as 0. Without the test
        // for 0, looking up id 0 would return the first of those.
        if (widget->property("controlId").toInt() == id && id != 0) {
            return widget;
        }
    }
    return nullptr;
}

void CFerdUpdatorDlg::SetCaption(const std::string& caption) {
    setWindowTitle(Qs(caption));
}

// The labels are picked by id because each treats its text differently: cut with a tip, whole with
// a tip, or plain. Other ids go through ControlById and take effect only on a line edit; for a
// button, a list or an unknown id the call does nothing.
void CFerdUpdatorDlg::SetControlText(int id, const std::string& text) {
    const QString shown = Qs(text);
    if (id == updater_dialog::kFirmware.id) {
        // Cut in the middle so that both ends of a folder path stay readable; the tip has it all.
        m_FirmwareLabel->setText(
            ElideLines(shown, m_FirmwareLabel->fontMetrics(), m_FirmwareLabel->width()));
        m_FirmwareLabel->setToolTip(shown);
    } else if (id == updater_dialog::kWarning.id || id == updater_dialog::kDevice.id) {
        auto* label = id == updater_dialog::kWarning.id ? m_WarningLabel : m_DeviceLabel;
        label->setText(shown);
        label->setToolTip(shown);
    } else if (id == updater_dialog::kOverall.id) {
        m_OverallLabel->setText(shown);
    } else if (auto* edit = qobject_cast<QLineEdit*>(ControlById(id))) {
        edit->setText(shown);
    }
}

void CFerdUpdatorDlg::SetControlEnabled(int id, bool enabled) {
    if (QWidget* control = ControlById(id)) {
        control->setEnabled(enabled);
    }
}

void CFerdUpdatorDlg::SetProgressRange(int lower, int upper) {
    // Qt shows a busy bar instead of a position when both ends are 0.
    m_Progress->setRange(lower, upper);
}

void CFerdUpdatorDlg::SetProgressPos(int position) {
    // Qt ignores a value outside the current range, so the range has to be set before the
    // positions that belong to it.
    m_Progress->setValue(position);
}

void CFerdUpdatorDlg::FillList(int id, const std::vector<std::string>& names, int selected) {
    auto* list = qobject_cast<QComboBox*>(ControlById(id));
    // An id that is not a combo box leaves everything as it is.
    if (list == nullptr) {
        return;
    }
    list->clear();
    for (const std::string& name : names) {
        list->addItem(Qs(name));
    }
    // Set even when nothing is to be selected: Qt selects the first item added to an empty list by
    // itself. With two names and selected -1, this line is what leaves the box blank.
    list->setCurrentIndex(selected);
}

int CFerdUpdatorDlg::SelectedIndex(int id) const {
    const auto* list = qobject_cast<QComboBox*>(ControlById(id));
    // -1 stands both for a list with no selection and for an id that is not a list.
    return list != nullptr ? list->currentIndex() : -1;
}

void CFerdUpdatorDlg::OpenErrorBox(const std::string& text, Closed closed) {
    auto* box = new QMessageBox(QMessageBox::Critical, Text(TextId::ErrorCaption), Qs(text),
                                QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("errorBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    // finished is sent however the box ends, by OK, by Esc or by CloseBoxes, so closed is called
    // in each of these cases. The box is the connection's context, which ties the callback's life
    // to it.
    connect(box, &QDialog::finished, box, [closed = std::move(closed)] { closed(); });
    // Window-modal: the window takes no input while it is open, and no nested loop runs.
    box->open();
}

// Asks whether to stop and reports the reply once, as true for stop and false for going on. The
// call returns while the box is still open; the reply arrives later through finished.
void CFerdUpdatorDlg::OpenQuestionBox(const std::string& text, Answered answered) {
    using namespace stop_question_dialog;
    auto* box = new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kCaption), Qs(text),
                                QMessageBox::NoButton, this);
    box->setObjectName(QStringLiteral("questionBox"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* keep = box->addButton(QString::fromUtf8(kContinue.text), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("continue"));
    QPushButton* stop = box->addButton(QString::fromUtf8(kStop.text), QMessageBox::DestructiveRole);
    stop->setObjectName(QStringLiteral("stopUpdate"));
    // Enter and Esc keep the update going.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    // Once: a box closed again from outside (CloseBoxes) tells nothing more.
    auto pending = std::make_shared<Answered>(std::move(answered));
    connect(box, &QDialog::finished, box, [box, stop, pending] {
        if (*pending) {
            // Taken out and cleared before the call, because the callback may itself close boxes
            // and so come back into this handler.
            const Answered answer = std::move(*pending);
            *pending = nullptr;
            // Only a click on the stop button counts as true. Esc maps to the other button, and a
            // box rejected from code has no clicked button, so both give false.
            answer(box->clickedButton() == stop);
        }
    });
    m_pQuestion = box;
    // Window-modal, as the error box: the worker's display operations keep flowing.
    box->open();
}

void CFerdUpdatorDlg::CloseQuestionBox() {
    if (m_pQuestion != nullptr) {
        // Rejecting sends finished, so a question still open is answered with false and its asker
        // is not left without a reply.
        m_pQuestion->reject();
    }
}

void CFerdUpdatorDlg::OpenAboutBox(const std::string& firmware) {
    // Window-modal and not a nested loop: the worker's display operations keep flowing, and
    // closing the window can close the box.
    m_pAbout = new CAboutDlg(Qs(firmware), this);
    m_pAbout->setAttribute(Qt::WA_DeleteOnClose);
    m_pAbout->setWindowIcon(windowIcon());
    m_pAbout->open();
}

bool CFerdUpdatorDlg::IsAboutBoxOpen() const {
    // Visibility is tested as well because a closed box is deleted only later, from the event
    // loop, and may still exist for a while.
    return m_pAbout != nullptr && m_pAbout->isVisible();
}

void CFerdUpdatorDlg::CloseBoxes() {
    // The search returns a list of its own, so boxes closing during the loop do not disturb it.
    // Each reject runs that box's callback right here, before the next box is closed. The About
    // box is not a QMessageBox and is closed separately below.
    const auto boxes = findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly);
    for (QMessageBox* box : boxes) {
        box->reject();
    }
    if (m_pAbout != nullptr) {
        m_pAbout->reject();
    }
}

std::optional<std::filesystem::path> CFerdUpdatorDlg::ChooseFolder(
    const std::filesystem::path& start) {
    // The path crosses as UTF-16 in both directions, so names outside the local eight-bit encoding
    // survive. An empty reply means that no folder was chosen and becomes nullopt, never an empty
    // path.
    const QString folder = m_ChooseFolder(this, QString::fromStdU16String(start.u16string()));
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(folder.toStdU16String());
}

bool CFerdUpdatorDlg::IsCurrent() const {
    // A widget belongs to the GUI thread, so the thread this object lives in is the one to compare
    // with.
    return QThread::currentThread() == thread();
}

// Queued even when the caller is already on the GUI thread: call never runs inside Post, but on a
// later turn of the event loop.
void CFerdUpdatorDlg::Post(std::function<void()> call) {
    // Dropped by Qt when the window goes before it runs.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

}  // namespace ferd
