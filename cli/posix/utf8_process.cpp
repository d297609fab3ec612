// Outside Windows: arguments and terminals are UTF-8 already; the arguments are taken as they are.
#include "cli/utf8_process.h"

namespace ferd::cli {

CUtf8Process::CUtf8Process(int argc, char** argv) {
    for (int i = 0; i < argc; ++i) {
        m_Arguments.emplace_back(argv[i]);
    }
    for (std::string& argument : m_Arguments) {
        m_Pointers.push_back(argument.data());
    }
    m_Pointers.push_back(nullptr);
}

CUtf8Process::~CUtf8Process() = default;

}  // namespace ferd::cli
