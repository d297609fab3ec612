// Writes the checksum list's seed corpus: sha256sum's own forms (text and binary mode, a line of
// another file, Windows line ends, no last newline) and lists it refuses (a short digest, an
// image named twice, BSD's tagged form).
#include <string>
#include <vector>

#include "tests/fuzz/seed_files.h"

namespace {

std::vector<std::uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

int main(int argc, char** argv) {
    const char* folder = ferd::fuzz::CorpusFolder(argc, argv);
    if (folder == nullptr) {
        return 2;
    }
    const std::string a(64, 'a');
    const std::string b = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789ABCDEF";
    std::string all;
    for (const char* name : {"129.bin", "133.bin", "135.bin", "136.bin", "139.bin", "142.bin"}) {
        all += a + "  " + name + "\n";
    }
    return ferd::fuzz::WriteSeeds(
        folder, {Text(all), Text(b + " *129.bin\r\n" + a + "  README\n"), Text(a + "  142.bin"),
                 Text(a.substr(1) + "  129.bin\n"), Text(a + "  129.bin\n" + b + "  129.bin\n"),
                 Text("SHA256 (129.bin) = " + a + "\n"), Text("\\" + a + "  13\\\\6.bin\n")});
}
