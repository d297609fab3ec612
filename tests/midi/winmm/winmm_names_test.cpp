// Device names from the service's UTF-16 to UTF-8, byte for byte.
#include <gtest/gtest.h>

#include <string>

#include "midi/winmm/winmm_names.h"

namespace ferd {
namespace {

struct NameCase {
    std::u16string utf16;
    std::string utf8;
};

TEST(WinMmNames, Utf16BecomesUtf8) {
    const NameCase cases[] = {
        {u"", ""},
        {u"USB MIDI Interface", "USB MIDI Interface"},
        {u"Synth\u00e9", "Synth\xc3\xa9"},                                // two bytes
        {u"\u30b7\u30f3\u30bb", "\xe3\x82\xb7\xe3\x83\xb3\xe3\x82\xbb"},  // three bytes each
        {u"\U0001F3B9 Keys", "\xf0\x9f\x8e\xb9 Keys"},  // a surrogate pair, four bytes
        // A name cut in the middle of a pair, and a low half alone: U+FFFD each.
        {std::u16string(u"Key") + char16_t{0xD83C}, "Key\xef\xbf\xbd"},
        {std::u16string(1, char16_t{0xDFB9}) + u"x", "\xef\xbf\xbdx"},
        // A high half followed by another high half: only the second may start a pair.
        {std::u16string{char16_t{0xD83C}, char16_t{0xD83C}, char16_t{0xDFB9}},
         "\xef\xbf\xbd\xf0\x9f\x8e\xb9"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(Utf8FromUtf16(c.utf16), c.utf8) << c.utf8;
    }
}

}  // namespace
}  // namespace ferd
