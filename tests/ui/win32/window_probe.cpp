// window_probe.exe: the start test of an installed window, from another process. It waits for the
// first copy's window, checks that it opened as designed (its lists, Execute, empty status and
// step lines, progress 0 of 0..100), closes it as the close box does and waits until it is gone.
// Exit status 0 when all held; what failed goes to standard error.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "ui/dialog_templates.h"
#include "ui/win32/windows_api.h"

namespace {

namespace dlg = ferd::updater_dialog;

// A guard against hangs only.
constexpr std::chrono::seconds kPatience{60};

template <typename Pred>
bool WaitFor(Pred pred) {
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::wstring ItemText(HWND window, int id) {
    wchar_t text[256] = {};
    ::SendMessageW(::GetDlgItem(window, id), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

int Fail(const char* what) {
    std::fprintf(stderr, "window_probe: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    HWND window = nullptr;
    if (!WaitFor([&] {
            window = ::FindWindowW(L"#32770", L"VARO Pell System v3.00 Updater");
            return window != nullptr && ::IsWindowVisible(window) != 0;
        })) {
        return Fail("the window did not open");
    }
    for (const ferd::ControlTemplate& c : {dlg::kMidiInList, dlg::kMidiOutList, dlg::kProgress}) {
        if (::GetDlgItem(window, c.id) == nullptr) {
            return Fail("a control of the window is missing");
        }
    }
    if (ItemText(window, dlg::kExecute.id) != L"Execute" ||
        ItemText(window, dlg::kRescan.id) != L"Rescan Device") {
        return Fail("the buttons do not read as designed");
    }
    if (!ItemText(window, dlg::kStatus.id).empty() || !ItemText(window, dlg::kStep.id).empty()) {
        return Fail("the status or step line is not empty");
    }
    // Another process's window: the limits come back as results, no structure crosses.
    const auto low = ::SendDlgItemMessageW(window, dlg::kProgress.id, PBM_GETRANGE, TRUE, 0);
    const auto high = ::SendDlgItemMessageW(window, dlg::kProgress.id, PBM_GETRANGE, FALSE, 0);
    if (low != 0 || high != 100 ||
        ::SendDlgItemMessageW(window, dlg::kProgress.id, PBM_GETPOS, 0, 0) != 0) {
        return Fail("the progress bar does not stand at 0 of 0..100");
    }
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    if (!WaitFor([&] { return ::IsWindow(window) == 0; })) {
        return Fail("the window did not close");
    }
    std::puts("window_probe: the window opened as designed and closed");
    return 0;
}
