/*
 * Reads a page's source into lines once and answers each query by scanning them again. Lines cuts
 * out a section, Terms and ExampleCommands work on what it returns, and BoldWords and ShellWords
 * take apart the text that those two give. Structure is recognised by how a line starts: "# " or
 * "## " for a heading, a tab for indented text. A file that cannot be read leaves no lines, so the
 * queries return nothing rather than fail; callers check Empty() to tell.
 */
#include "tests/packaging/scd_page.h"

#include <fstream>

namespace ferd::test {
namespace {

// Only a tab counts; a line that starts with spaces is taken as not indented.
bool Indented(const std::string& line) {
    return !line.empty() && line.front() == '\t';
}

// A blank text returns early, because substr would throw if it were given npos as its start.
std::string Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

CScdPage::CScdPage(const std::filesystem::path& path) {
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        m_Lines.push_back(line);
    }
}

std::vector<std::string> CScdPage::Lines(std::string_view section,
                                         std::string_view subsection) const {
    std::vector<std::string> lines;
    bool inSection = false;
    bool inSubsection = subsection.empty();
    for (const std::string& line : m_Lines) {
        if (line.starts_with("# ")) {
            inSection = line.substr(2) == section;
            // Each new section starts outside the wanted subsection, so one of the same name in an
            // earlier section does not carry over.
            inSubsection = subsection.empty();
            continue;
        }
        if (line.starts_with("## ")) {
            // Without a subsection asked for, the "## " headings stay among the lines, and Terms
            // skips them. With one, they only switch the copying on and off.
            inSubsection = subsection.empty() || line.substr(3) == subsection;
            if (!subsection.empty()) {
                continue;
            }
        }
        if (inSection && inSubsection) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<ScdTerm> CScdPage::Terms(std::string_view section, std::string_view subsection) const {
    const std::vector<std::string> lines = Lines(section, subsection);
    std::vector<ScdTerm> terms;
    // Written as i + 1 < size() because size() - 1 would wrap around on an empty list. The last
    // line cannot be a term, as nothing follows it.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].empty() || Indented(lines[i]) || lines[i].starts_with("#") ||
            !Indented(lines[i + 1])) {
            continue;
        }
        ScdTerm term{.head = Trimmed(lines[i]), .body = {}};
        // The body ends at the first line without a tab, a blank one included. The outer loop then
        // passes over these lines as indented.
        for (std::size_t j = i + 1; j < lines.size() && Indented(lines[j]); ++j) {
            term.body += (term.body.empty() ? "" : " ") + Trimmed(lines[j]);
        }
        terms.push_back(std::move(term));
    }
    return terms;
}

std::vector<std::string> CScdPage::ExampleCommands() const {
    const std::vector<std::string> lines = Lines("EXAMPLES");
    std::vector<std::string> commands;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!Indented(lines[i])) {
            continue;
        }
        // The paragraph: this line and those that follow it up to a blank one.
        for (; i < lines.size() && !Trimmed(lines[i]).empty(); ++i) {
            // The inner loop moves the outer one's index, so each line is taken once.
            std::string command = Trimmed(lines[i]);
            // "++" goes before "&" because it stands after it: "a &++" becomes "a &", then "a ",
            // then "a".
            if (command.ends_with("++")) {
                command.resize(command.size() - 2);
            }
            if (command.ends_with('&')) {
                command.pop_back();
            }
            commands.push_back(Trimmed(command));
        }
    }
    return commands;
}

// Pairs the asterisks from the left, so "*--in* _NAME_" gives "--in". Text between a pair stays
// one entry even with blanks in it, and an asterisk without a partner ends the search.
std::vector<std::string> BoldWords(std::string_view text) {
    std::vector<std::string> words;
    for (std::size_t at = text.find('*'); at != std::string_view::npos;) {
        const std::size_t end = text.find('*', at + 1);
        if (end == std::string_view::npos) {
            break;
        }
        words.emplace_back(text.substr(at + 1, end - at - 1));
        at = text.find('*', end + 1);
    }
    return words;
}

std::vector<std::string> ShellWords(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    // Kept apart from word being empty, so that '' still counts as a word.
    bool inWord = false;
    char quote = 0;
    for (std::size_t i = 0; i < command.size(); ++i) {
        const char c = command[i];
        if (quote == '\'') {
            if (c == '\'') {
                quote = 0;
            } else {
                word += c;
            }
        } else if (quote == '"') {
            if (c == '"') {
                // A closing quote does not end the word: a"b c"d is the single word ab cd.
                quote = 0;
            } else if (c == '\\' && i + 1 < command.size() &&
                       std::string_view("$`\"\\").find(command[i + 1]) != std::string_view::npos) {
                // Inside double quotes a backslash is dropped only before $, `, " or another
                // backslash; before anything else it stays in the word.
                word += command[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else {
            inWord = true;
            if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '\\' && i + 1 < command.size()) {
                // Outside quotes the next character is taken literally, so an escaped blank does
                // not split the word.
                word += command[++i];
            } else {
                word += c;
            }
        }
    }
    // The last word has no blank after it to push it.
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

}  // namespace ferd::test
