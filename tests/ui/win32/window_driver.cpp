// The Windows window's test driver: the window's thread, and the user's reads and presses.
#include "tests/ui/win32/window_driver.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "ui/dialog_templates.h"
#include "ui/win32/wide_text.h"
#include "ui/window_texts.h"

namespace ferd::win32::test {

// Runs a dialog on a GUI thread of its own while the test's thread drives it from outside with
// window messages. CWindowRun's thread body publishes the dialog pointer under m_Mutex, Window()
// polls for the handle through WaitFor, and the free functions then read or press controls by id.
// Reads are sent and so wait for the GUI thread's answer, while presses and closes are posted and
// return at once. Screenshots are copied from the screen and written through a small PNG encoder.
// The destructor closes what is still open and joins the thread.
bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > until) {
            // One last look, so a condition that came true just as the time ran out still counts.
            return pred();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::string WindowText(HWND window) {
    // WM_GETTEXT, sent: the window's thread answers it, for controls as for captions.
    wchar_t text[1024] = {};
    // The returned length leaves out the terminator, so a longer text is cut to 1023 characters.
    const LRESULT length = ::SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return Narrow(std::wstring_view(text, static_cast<std::size_t>(length)));
}

std::string ItemText(HWND dialog, int id) {
    return WindowText(::GetDlgItem(dialog, id));
}

bool ItemEnabled(HWND dialog, int id) {
    return ::IsWindowEnabled(::GetDlgItem(dialog, id)) != 0;
}

std::vector<std::string> ListEntries(HWND dialog, int id) {
    std::vector<std::string> entries;
    // CB_ERR is -1, so a failed count skips the loop and gives an empty list.
    const auto count = ::SendDlgItemMessageW(dialog, id, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        const auto length =
            ::SendDlgItemMessageW(dialog, id, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0);
        // One character more than the length, because CB_GETLBTEXT also writes the terminator: a
        // 3-character entry needs 4. A CB_ERR length is taken as 0.
        std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
        ::SendDlgItemMessageW(dialog, id, CB_GETLBTEXT, static_cast<WPARAM>(i),
                              reinterpret_cast<LPARAM>(text.data()));
        // Drops the terminator, which would otherwise become part of the entry.
        text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
        entries.push_back(Narrow(text));
    }
    return entries;
}

int ListSelection(HWND dialog, int id) {
    const auto selected = ::SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
    return selected == CB_ERR ? -1 : static_cast<int>(selected);
}

// Posted, not sent: a button whose handler opens a modal box would hold a sender until that box
// closed, and the test could never answer it.
void Click(HWND dialog, int id) {
    ::PostMessageW(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

namespace {

// Carries the criteria into the EnumThreadWindows callback and the result back out; a null caption
// matches any.
struct OwnedSearch {
    HWND owner;
    HWND found;
    const std::string* caption = nullptr;
};

BOOL CALLBACK FindOwned(HWND window, LPARAM lParam) {
    auto* search = reinterpret_cast<OwnedSearch*>(lParam);
    wchar_t name[16] = {};
    // The caption comes last, since reading it sends a message to the window; the cheaper tests
    // rule out most others first. #32770 is the system's dialog class, which message boxes share.
    if (::GetWindow(window, GW_OWNER) == search->owner && ::IsWindowVisible(window) != 0 &&
        ::GetClassNameW(window, name, 16) > 0 && std::wstring_view(name) == L"#32770" &&
        (search->caption == nullptr || WindowText(window) == *search->caption)) {
        search->found = window;
        // FALSE ends the enumeration, so the first match is kept.
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HWND FindOwnedDialog(DWORD guiThread, HWND owner) {
    OwnedSearch search{.owner = owner, .found = nullptr};
    ::EnumThreadWindows(guiThread, &FindOwned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND FindOwnedDialog(DWORD guiThread, HWND owner, const std::string& caption) {
    // The caption is only borrowed, which holds because the enumeration finishes before this
    // function returns.
    OwnedSearch search{.owner = owner, .found = nullptr, .caption = &caption};
    ::EnumThreadWindows(guiThread, &FindOwned, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string BoxText(HWND box) {
    // A message box's text is its static control 0xFFFF.
    return ItemText(box, 0xFFFF);
}

namespace {

// PNG numbers have their high byte first: 0x01020304 is appended as 01 02 03 04.
void PutBig32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((value >> shift) & 0xFF);
    }
}

// The CRC-32 that PNG asks for, bit by bit with the reflected polynomial. For the bytes "IEND"
// alone it gives 0xAE426082.
std::uint32_t Crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        // Without the cast a signed char of 0x80 or more would be sign-extended and disturb the
        // upper 24 bits.
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ ((crc & 1) != 0 ? 0xEDB88320u : 0u);
        }
    }
    return ~crc;
}

// The length counts the data alone, but the CRC covers type and data. An empty IEND is therefore
// 12 bytes: length 0, four type letters and the CRC.
void PutChunk(std::string& png, std::string_view type, std::string_view data) {
    PutBig32(png, static_cast<std::uint32_t>(data.size()));
    std::string typed(type);
    typed += data;
    png += typed;
    PutBig32(png, Crc32(typed));
}

// A PNG of rows of RGB bytes, its image data in stored (uncompressed) deflate blocks: no
// compression library is needed, and any viewer reads it.
std::string EncodePng(int width, int height, const std::vector<std::string>& rows) {
    std::string raw;
    for (const std::string& row : rows) {
        raw += '\0';  // no filter
        raw += row;
    }
    std::string zlib = "\x78\x01";
    constexpr std::size_t kBlock = 65535;
    // Each stored block holds at most 65535 bytes, as its length field has 16 bits. 70000 bytes
    // become blocks of 65535 and 4465; the second starts 01 71 11 8E EE: last-block flag, length
    // low byte first, then its complement. The test for at == 0 gives empty input its one final
    // block.
    for (std::size_t at = 0; at < raw.size() || at == 0; at += kBlock) {
        const std::size_t size = std::min(kBlock, raw.size() - at);
        const bool last = at + size >= raw.size();
        zlib += static_cast<char>(last ? 1 : 0);
        zlib += static_cast<char>(size & 0xFF);
        zlib += static_cast<char>(size >> 8);
        zlib += static_cast<char>(~size & 0xFF);
        zlib += static_cast<char>((~size >> 8) & 0xFF);
        zlib.append(raw, at, size);
        if (last) {
            break;
        }
    }
    // Adler-32 of the uncompressed bytes, filter bytes included. For the single byte 97 both sums
    // are 98, giving 0x00620062.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const char c : raw) {
        a = (a + static_cast<unsigned char>(c)) % 65521;
        b = (b + a) % 65521;
    }
    PutBig32(zlib, (b << 16) | a);

    std::string header;
    PutBig32(header, static_cast<std::uint32_t>(width));
    PutBig32(header, static_cast<std::uint32_t>(height));
    // The explicit length is needed because the literal contains zero bytes, which would end it
    // early.
    header.append("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", zlib);
    PutChunk(png, "IEND", "");
    return png;
}

}  // namespace

bool SaveScreenshot(HWND window, const std::filesystem::path& file) {
    RECT rect{};
    if (::GetWindowRect(window, &rect) == 0) {
        return false;
    }
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) {
        return false;
    }
    // What the screen shows where the window is: the window brought to the top first, once its
    // thread has handled what came before (a box that has just opened paints its controls).
    ::SendMessageW(window, WM_NULL, 0, 0);
    ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HDC screen = ::GetDC(nullptr);
    HDC memory = ::CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    // With 4 bytes a pixel, rows need no padding to a 32-bit boundary, so the index below can use
    // width alone.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = bitmap != nullptr;
    if (ok) {
        // The old object is put back afterwards, because a bitmap still selected into a device
        // context cannot be deleted.
        HGDIOBJ old = ::SelectObject(memory, bitmap);
        // The source offset is the window's place on the screen. GDI may batch the copy, so the
        // flush must come before the pixels are read directly.
        ok = ::BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY) != 0;
        ::GdiFlush();
        ::SelectObject(memory, old);
    }
    if (ok) {
        std::vector<std::string> rows;
        // This memory belongs to the bitmap, so the rows are copied out before it is deleted.
        const auto* pixels = static_cast<const std::uint8_t*>(bits);
        for (int y = 0; y < height; ++y) {
            std::string row;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* p =
                    pixels + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                              static_cast<std::size_t>(x)) *
                                 4;
                row += static_cast<char>(p[2]);  // B, G, R, unused in memory
                row += static_cast<char>(p[1]);
                row += static_cast<char>(p[0]);
            }
            rows.push_back(std::move(row));
        }
        // Text mode would put a carriage return before each 0x0A byte and spoil the image.
        std::ofstream out(file, std::ios::binary);
        out << EncodePng(width, height, rows);
        // Flushing here lets a failed open or write show in the result.
        ok = static_cast<bool>(out.flush());
    }
    if (bitmap != nullptr) {
        ::DeleteObject(bitmap);
    }
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);
    return ok;
}

CWindowRun::CWindowRun(std::shared_ptr<IMidiServices> services, IClock& clock, int instance,
                       WindowFirmware firmware) {
    // The dialog is built, run and destroyed on the new thread. The clock is captured by reference
    // and must outlive the run.
    Start([this, services = std::move(services), &clock, instance, firmware] {
        CFerdUpdatorDlg dialog(services, instance, clock, firmware);
        {
            std::lock_guard lock(m_Mutex);
            m_pDialog = &dialog;
        }
        (void)dialog.DoModal();
        // The pointer is cleared before the dialog is destroyed: the lock, declared later, is
        // released first, and by then other threads find null.
        std::lock_guard lock(m_Mutex);
        m_pDialog = nullptr;
    });
}

std::unique_ptr<CWindowRun> CWindowRun::ThroughStartup(std::shared_ptr<IMidiServices> services,
                                                       IClock& clock) {
    // The default constructor is private, so make_unique cannot reach it.
    std::unique_ptr<CWindowRun> run(new CWindowRun());
    // This address stays the same when the unique_ptr moves to the caller, and the destructor
    // joins the thread before the object goes.
    CWindowRun* self = run.get();
    self->Start([self, services = std::move(services), &clock] {
        AppEnvironment environment;
        environment.midiServices = [services] { return services; };
        environment.clock = &clock;
        environment.firmware.allowPlaceholder = true;
        environment.onWindow = [self](CFerdUpdatorDlg* dialog) {
            std::lock_guard lock(self->m_Mutex);
            self->m_pDialog = dialog;
        };
        CFerdUpdatorApp app;
        (void)app.InitInstance(environment);
    });
    return run;
}

void CWindowRun::Start(std::function<void()> body) {
    m_Thread = std::thread([this, body = std::move(body)] {
        // Stored before body runs, so the id is known by the time a dialog is published.
        m_nThread = ::GetCurrentThreadId();
        body();
        {
            std::lock_guard lock(m_Mutex);
            // Set only after body has returned, so its locals, the dialog among them, are already
            // gone.
            m_bEnded = true;
        }
        m_Changed.notify_all();
    });
}

CWindowRun::~CWindowRun() {
    // A test that stopped half-way leaves its windows open: each of the thread's windows is asked
    // to close (the boxes first, then the window) until the thread has ended.
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // The wait is both the test and the pause between rounds. Closing is asked again each round,
    // since a window may only be able to close once a box above it has gone.
    while (!WaitEnded(std::chrono::milliseconds(100)) && std::chrono::steady_clock::now() < until) {
        ::EnumThreadWindows(
            m_nThread.load(),
            [](HWND window, LPARAM) {
                ::PostMessageW(window, WM_CLOSE, 0, 0);
                return TRUE;
            },
            0);
    }
    // The thread uses this object's mutex and condition variable, so it must finish before the
    // members are destroyed.
    m_Thread.join();
}

HWND CWindowRun::Window() {
    HWND window = nullptr;
    (void)WaitFor([&] {
        std::lock_guard lock(m_Mutex);
        if (m_pDialog != nullptr) {
            window = m_pDialog->Handle();
        }
        // A thread that ended without a window stops the wait at once instead of using up the
        // whole patience.
        return window != nullptr || m_bEnded;
    });
    // Open once the port lists have come from the port job thread: the status line tells the
    // listing for as long as it runs.
    if (window != nullptr) {
        const std::string listing = ListingPortsText();
        (void)WaitFor([&] { return ItemText(window, updater_dialog::kStatus.id) != listing; });
    }
    return window;
}

bool CWindowRun::WaitEnded(std::chrono::milliseconds patience) {
    std::unique_lock lock(m_Mutex);
    // The mutex is released while waiting, so the thread can set the flag; a run that has already
    // ended returns true immediately.
    return m_Changed.wait_for(lock, patience, [this] { return m_bEnded; });
}

bool CWindowRun::IsBusy() {
    // Held across the call, so the constructor's thread body cannot clear the pointer and destroy
    // the dialog midway. With no dialog the answer is false.
    std::lock_guard lock(m_Mutex);
    return m_pDialog != nullptr && m_pDialog->IsBusy();
}

}  // namespace ferd::win32::test
