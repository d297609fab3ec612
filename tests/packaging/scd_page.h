// A man page's scdoc source read as its sections, terms and examples, so that tests can hold
// what it says against the tables of the programs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ferd::test {

// A term and what the indented lines below it say.
struct ScdTerm {
    std::string head;  // "*--in* _NAME_|_INDEX_|_ADDRESS_"
    std::string body;  // its indented lines, joined by spaces
};

class CScdPage {
public:
    // An empty page when the file cannot be read.
    explicit CScdPage(const std::filesystem::path& path);

    [[nodiscard]] bool Empty() const { return m_Lines.empty(); }
    // The lines of "# section", or of "## subsection" within it when that is given.
    [[nodiscard]] std::vector<std::string> Lines(std::string_view section,
                                                 std::string_view subsection = {}) const;
    // Each line that is not indented and is followed by indented ones, with those.
    [[nodiscard]] std::vector<ScdTerm> Terms(std::string_view section,
                                             std::string_view subsection = {}) const;
    // The commands of the EXAMPLES section: each indented paragraph, split at its line breaks
    // ("++" at a line's end), without a trailing "&".
    [[nodiscard]] std::vector<std::string> ExampleCommands() const;

private:
    std::vector<std::string> m_Lines;
};

// What *...* marks bold in text, in order.
[[nodiscard]] std::vector<std::string> BoldWords(std::string_view text);

// A command line split into words as a POSIX shell does (blanks; '...', "..." and backslashes),
// without expansions.
[[nodiscard]] std::vector<std::string> ShellWords(std::string_view command);

}  // namespace ferd::test
