// Numbering of ports that share a name.
#include "midi/port_names.h"

#include <map>
#include <set>

namespace ferd {

std::vector<std::string> MakeUniquePortNames(const std::vector<std::string>& names) {
    // A device may itself be called "X (2)"; such a name is taken first, and a numbered copy
    // skips it, so that every name of the list stays unique.
    std::set<std::string> taken(names.begin(), names.end());
    std::map<std::string, int> seen;
    std::vector<std::string> unique;
    unique.reserve(names.size());
    for (const std::string& name : names) {
        int& count = seen[name];
        ++count;
        if (count == 1) {
            unique.push_back(name);
            continue;
        }
        std::string numbered = name + " (" + std::to_string(count) + ")";
        while (taken.contains(numbered)) {
            numbered = name + " (" + std::to_string(++count) + ")";
        }
        taken.insert(numbered);
        unique.push_back(numbered);
    }
    return unique;
}

}  // namespace ferd
