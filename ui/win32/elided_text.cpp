// Lines cut in their middle, measured in the control's own font.
#include "ui/win32/elided_text.h"

namespace ferd::win32 {
namespace {

int WidthOf(HDC dc, std::wstring_view line) {
    SIZE size{};
    (void)::GetTextExtentPoint32W(dc, line.data(), static_cast<int>(line.size()), &size);
    return size.cx;
}

std::wstring ElideLine(HDC dc, std::wstring_view line, int width) {
    if (WidthOf(dc, line) <= width) {
        return std::wstring(line);
    }
    // Drop characters around the middle until what is left fits with the ellipsis.
    std::wstring head(line.substr(0, line.size() / 2));
    std::wstring tail(line.substr(line.size() / 2));
    for (;;) {
        const std::wstring candidate = head + L"\u2026" + tail;
        if (WidthOf(dc, candidate) <= width || (head.empty() && tail.empty())) {
            return candidate;
        }
        if (tail.size() > head.size()) {
            tail.erase(0, 1);
        } else {
            head.pop_back();
        }
    }
}

}  // namespace

std::wstring ElideLines(HWND control, std::wstring_view text) {
    RECT client{};
    ::GetClientRect(control, &client);
    HDC dc = ::GetDC(control);
    HGDIOBJ old =
        ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
    std::wstring out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(L'\n', start);
        out += ElideLine(dc, text.substr(start, end == std::wstring_view::npos ? end : end - start),
                         client.right);
        if (end == std::wstring_view::npos) {
            break;
        }
        out += L'\n';
        start = end + 1;
    }
    ::SelectObject(dc, old);
    ::ReleaseDC(control, dc);
    return out;
}

}  // namespace ferd::win32
