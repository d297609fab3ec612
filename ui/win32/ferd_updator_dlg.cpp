// The Windows updater window: the dialog's messages handed to the controller, its controls
// driven through their messages, calls from other threads run from the dialog's own queue.
#include "ui/win32/ferd_updator_dlg.h"

#include <shlobj.h>

#include "engine/string_table.h"
#include "ui/dialog_templates.h"
#include "ui/win32/about_dlg.h"
#include "ui/win32/elided_text.h"
#include "ui/win32/wide_text.h"

namespace ferd::win32 {
namespace {

namespace dlg = updater_dialog;

HICON LoadAppIcon(int metricX, int metricY) {
    return static_cast<HICON>(
        ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kAppIconId), IMAGE_ICON,
                     ::GetSystemMetrics(metricX), ::GetSystemMetrics(metricY), LR_DEFAULTCOLOR));
}

struct BoxSearch {
    HWND owner;
    HWND about;
    std::vector<HWND> found;
};

// The message boxes this thread shows over the window (the dialog class, owned by it).
BOOL CALLBACK CollectBox(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<BoxSearch*>(lParam);
    wchar_t name[16] = {};
    if (window != search->about && ::GetWindow(window, GW_OWNER) == search->owner &&
        ::GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770") {
        search->found.push_back(window);
    }
    return TRUE;
}

// The question before a running update is stopped: dialog 104, its text set when it opens.
struct QuestionBox {
    std::wstring text;
    HWND* open;
};

INT_PTR CALLBACK QuestionProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
    namespace q = stop_question_dialog;
    switch (message) {
        case WM_INITDIALOG: {
            auto* question = reinterpret_cast<QuestionBox*>(lParam);
            *question->open = box;
            ::SetDlgItemTextW(box, q::kText.id, question->text.c_str());
            // The system's warning icon, in the icon control (the first control without an id).
            HWND icon = ::GetWindow(box, GW_CHILD);
            ::SendMessageW(icon, STM_SETICON,
                           reinterpret_cast<WPARAM>(::LoadIconA(nullptr, IDI_WARNING)), 0);
            CentreOver(box, ::GetWindow(box, GW_OWNER));
            return TRUE;  // the focus goes to the first tab stop, Continue
        }
        case WM_COMMAND:
            // Continue is IDCANCEL: Enter (its default button), Esc and the close box keep going.
            if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == q::kStop.id) {
                ::EndDialog(box, LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

int CALLBACK StartAt(HWND window, UINT message, LPARAM /*lParam*/, LPARAM data) {
    if (message == BFFM_INITIALIZED && data != 0) {
        ::SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    }
    return 0;
}

}  // namespace

FolderChooser SystemFolderChooser() {
    return
        [](HWND owner, const std::filesystem::path& start) -> std::optional<std::filesystem::path> {
            // The newer folder dialog needs COM on this thread for as long as it is open.
            const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            const std::wstring title = L"Choose the firmware folder";
            const std::wstring first = start.wstring();
            BROWSEINFOW info{};
            info.hwndOwner = owner;
            info.lpszTitle = title.c_str();
            info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
            info.lpfn = &StartAt;
            info.lParam = first.empty() ? 0 : reinterpret_cast<LPARAM>(first.c_str());
            std::optional<std::filesystem::path> chosen;
            if (PIDLIST_ABSOLUTE item = ::SHBrowseForFolderW(&info); item != nullptr) {
                wchar_t path[MAX_PATH] = {};
                if (::SHGetPathFromIDListW(item, path) != 0) {
                    chosen = std::filesystem::path(path);
                }
                ::CoTaskMemFree(item);
            }
            if (SUCCEEDED(com)) {
                ::CoUninitialize();
            }
            return chosen;
        };
}

CFerdUpdatorDlg::CFerdUpdatorDlg(std::shared_ptr<IMidiServices> services, int instance,
                                 IClock& clock, WindowFirmware firmware,
                                 std::optional<std::filesystem::path> lockFolder)
    : m_Controller(std::make_unique<CUpdaterController>(
          static_cast<IUpdaterControls&>(*this), static_cast<IGuiThread&>(*this), clock,
          UpdaterSetup{.services = std::move(services),
                       .instance = instance,
                       .firmware = std::move(firmware),
                       .sleepHolder = "FerdUpdator",
                       .lockFolder = std::move(lockFolder)})) {}

CFerdUpdatorDlg::~CFerdUpdatorDlg() {
    // The controller releases and joins a running worker, which may still post until then.
    m_Controller.reset();
    for (HICON icon : {m_hIcon, m_hSmallIcon}) {
        if (icon != nullptr) {
            ::DestroyIcon(icon);
        }
    }
}

bool CFerdUpdatorDlg::DoModal() {
    {
        std::lock_guard lock(m_PostMutex);
        m_nGuiThread = ::GetCurrentThreadId();
    }
    const INT_PTR result =
        ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dlg::kId), nullptr,
                          &CFerdUpdatorDlg::DialogProc, reinterpret_cast<LPARAM>(this));
    return result != -1 && result != 0;
}

HWND CFerdUpdatorDlg::Handle() const {
    std::lock_guard lock(m_PostMutex);
    return m_hWnd;
}

INT_PTR CALLBACK CFerdUpdatorDlg::DialogProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<CFerdUpdatorDlg*>(lParam);
        ::SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->OnInitDialog(window);
        return TRUE;  // the focus goes to the first tab stop, Execute
    }
    auto* self = reinterpret_cast<CFerdUpdatorDlg*>(::GetWindowLongPtrW(window, DWLP_USER));
    return self != nullptr ? self->OnMessage(message, wParam, lParam) : FALSE;
}

INT_PTR CFerdUpdatorDlg::OnMessage(UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                OnCommand(LOWORD(wParam));
                return TRUE;
            }
            return FALSE;
        case WM_SYSCOMMAND:
            // The low four bits of a system command are the system's own.
            if ((wParam & 0xFFF0) == static_cast<WPARAM>(dlg::kAboutCommand)) {
                m_Controller->OnAbout();
                return TRUE;
            }
            return FALSE;
        case kRunPostedCalls:
            RunPostedCalls();
            return TRUE;
        case WM_QUERYENDSESSION:
            // A dialog's answer to a message goes in DWLP_MSGRESULT: FALSE asks the session to
            // wait.
            ::SetWindowLongPtrW(Handle(), DWLP_MSGRESULT, OnQueryEndSession() ? FALSE : TRUE);
            return TRUE;
        case WM_ENDSESSION:
            OnEndSession(wParam != FALSE);
            return TRUE;
        case WM_DESTROY:
            OnDestroy();
            return FALSE;
        default:
            return FALSE;
    }
}

void CFerdUpdatorDlg::OnInitDialog(HWND window) {
    {
        std::lock_guard lock(m_PostMutex);
        m_hWnd = window;
    }
    if (HMENU menu = ::GetSystemMenu(window, FALSE); menu != nullptr) {
        const std::string_view text = LoadString(TextId::AboutMenuItem);
        if (!text.empty()) {
            ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(dlg::kAboutCommand),
                          Widen(text).c_str());
        }
    }
    m_hIcon = LoadAppIcon(SM_CXICON, SM_CYICON);
    m_hSmallIcon = LoadAppIcon(SM_CXSMICON, SM_CYSMICON);
    ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
    m_Controller->OnInitDialog();
}

void CFerdUpdatorDlg::OnCommand(int id) {
    if (id == dlg::kExecute.id) {
        m_Controller->OnExecute();
    } else if (id == dlg::kRescan.id) {
        m_Controller->OnRescan();
    } else if (id == dlg::kChooseFirmware.id) {
        m_Controller->OnChooseFirmware();
    } else if (id == dlg::kExit.id) {
        // Exit, Esc and the close box: IDCANCEL, also from inside a box's or the About box's
        // loop. The boxes close first; the dialog's loop ends once those loops have returned.
        if (m_Controller->IsClosing()) {
            CloseNow();
        } else {
            m_Controller->OnCloseRequested([this] { CloseNow(); });
        }
    }
}

void CFerdUpdatorDlg::CloseNow() {
    m_Controller->OnClosing();
    ::EndDialog(Handle(), IDCANCEL);
}

bool CFerdUpdatorDlg::OnQueryEndSession() {
    const bool wait = m_Controller->OnSessionEnding(true, [this] { CloseNow(); });
    if (wait && !m_bBlockingShutdown) {
        // What the system's shutdown screen shows beside the window.
        m_bBlockingShutdown =
            ::ShutdownBlockReasonCreate(Handle(), L"A device's firmware update is running.") != 0;
    }
    return wait;
}

void CFerdUpdatorDlg::OnEndSession(bool ending) {
    if (ending) {
        // The session goes whatever the window says: the update stops and says so.
        (void)m_Controller->OnSessionEnding(false, [this] { CloseNow(); });
    }
    if (m_bBlockingShutdown) {
        ::ShutdownBlockReasonDestroy(Handle());
        m_bBlockingShutdown = false;
    }
}

void CFerdUpdatorDlg::OnDestroy() {
    m_Controller->OnClosing();
    std::lock_guard lock(m_PostMutex);
    m_hWnd = nullptr;
    m_Posted.clear();  // the gate has closed: nobody waits for these
}

void CFerdUpdatorDlg::RunPostedCalls() {
    // One at a time, the lock not held while a call runs: a call may open a box, whose loop runs
    // the calls that come meanwhile.
    for (;;) {
        std::function<void()> call;
        {
            std::lock_guard lock(m_PostMutex);
            if (m_Posted.empty()) {
                return;
            }
            call = std::move(m_Posted.front());
            m_Posted.pop_front();
        }
        call();
    }
}

bool CFerdUpdatorDlg::IsCurrent() const {
    std::lock_guard lock(m_PostMutex);
    return ::GetCurrentThreadId() == m_nGuiThread;
}

void CFerdUpdatorDlg::Post(std::function<void()> call) {
    std::lock_guard lock(m_PostMutex);
    if (m_hWnd == nullptr) {
        return;  // the window has gone: dropped
    }
    m_Posted.push_back(std::move(call));
    ::PostMessageW(m_hWnd, kRunPostedCalls, 0, 0);
}

void CFerdUpdatorDlg::SetCaption(const std::string& caption) {
    ::SetWindowTextW(Handle(), Widen(caption).c_str());
}

void CFerdUpdatorDlg::SetControlText(int id, const std::string& text) {
    HWND control = ::GetDlgItem(Handle(), id);
    std::wstring shown = Widen(text);
    if (id == dlg::kFirmware.id) {
        shown = ElideLines(control, shown);
    }
    ::SetWindowTextW(control, shown.c_str());
}

void CFerdUpdatorDlg::SetControlEnabled(int id, bool enabled) {
    HWND window = Handle();
    HWND control = ::GetDlgItem(window, id);
    if (!enabled && ::GetFocus() == control) {
        // A disabled control keeps no focus: the keyboard moves on to the next tab stop.
        ::SendMessageW(window, WM_NEXTDLGCTL, 0, FALSE);
    }
    ::EnableWindow(control, enabled ? TRUE : FALSE);
}

void CFerdUpdatorDlg::SetProgressRange(int lower, int upper) {
    ::SendDlgItemMessageW(Handle(), dlg::kProgress.id, PBM_SETRANGE32, static_cast<WPARAM>(lower),
                          static_cast<LPARAM>(upper));
}

void CFerdUpdatorDlg::SetProgressPos(int position) {
    ::SendDlgItemMessageW(Handle(), dlg::kProgress.id, PBM_SETPOS, static_cast<WPARAM>(position),
                          0);
}

void CFerdUpdatorDlg::FillList(int id, const std::vector<std::string>& names, int selected) {
    HWND window = Handle();
    ::SendDlgItemMessageW(window, id, CB_RESETCONTENT, 0, 0);
    for (const std::string& name : names) {
        const std::wstring wide = Widen(name);
        ::SendDlgItemMessageW(window, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    }
    // -1 clears the selection.
    ::SendDlgItemMessageW(window, id, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int CFerdUpdatorDlg::SelectedIndex(int id) const {
    const LRESULT selected = ::SendDlgItemMessageW(Handle(), id, CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

void CFerdUpdatorDlg::OpenErrorBox(const std::string& text, Closed closed) {
    // The box's own loop runs here, on the GUI thread: the window takes no input meanwhile, and
    // the worker's calls and a closing of the window still come through it.
    const std::wstring caption = Widen(LoadString(TextId::ErrorCaption));
    (void)::MessageBoxW(Handle(), Widen(text).c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    closed();
}

void CFerdUpdatorDlg::OpenQuestionBox(const std::string& text, Answered answered) {
    // As the error box: its own loop runs here, the worker's calls still come through it.
    QuestionBox question{.text = Widen(text), .open = &m_hQuestion};
    const INT_PTR answer =
        ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(stop_question_dialog::kId),
                          Handle(), &QuestionProc, reinterpret_cast<LPARAM>(&question));
    m_hQuestion = nullptr;
    answered(answer == stop_question_dialog::kStop.id);
}

void CFerdUpdatorDlg::CloseQuestionBox() {
    if (m_hQuestion != nullptr) {
        ::EndDialog(m_hQuestion, IDCANCEL);
    }
}

void CFerdUpdatorDlg::OpenAboutBox(const std::string& firmware) {
    CAboutDlg about(firmware);
    about.DoModal(Handle(), &m_hAbout);
}

void CFerdUpdatorDlg::CloseBoxes() {
    BoxSearch search{.owner = Handle(), .about = m_hAbout, .found = {}};
    ::EnumThreadWindows(::GetCurrentThreadId(), &CollectBox, reinterpret_cast<LPARAM>(&search));
    for (HWND box : search.found) {
        // As Esc would (never a choice, should it be the folder dialog): its loop returns once
        // this message has been handled.
        ::PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    }
    if (m_hAbout != nullptr) {
        ::EndDialog(m_hAbout, IDCANCEL);
    }
}

std::optional<std::filesystem::path> CFerdUpdatorDlg::ChooseFolder(
    const std::filesystem::path& start) {
    return m_ChooseFolder(Handle(), start);
}

}  // namespace ferd::win32
