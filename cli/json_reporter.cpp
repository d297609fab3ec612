#include "cli/json_reporter.h"

#include "cli/json_text.h"

namespace ferd::cli {

void CJsonReporter::Step(const std::string& text) {
    m_Out << R"({"event":"step","text":)" << JsonString(text) << "}" << std::endl;
}

void CJsonReporter::Status(const std::string& text) {
    m_Out << R"({"event":"status","text":)" << JsonString(text) << "}" << std::endl;
}

void CJsonReporter::Range(std::int32_t lower, std::int32_t upper) {
    m_Out << R"({"event":"range","lower":)" << lower << R"(,"upper":)" << upper << "}" << std::endl;
}

void CJsonReporter::Position(std::int32_t position) {
    m_Out << R"({"event":"position","value":)" << position << "}" << std::endl;
}

void CJsonReporter::Error(ErrorId text) {
    m_Out << R"({"event":"error","id":)" << static_cast<int>(text) << R"(,"text":)"
          << JsonString(LoadString(text)) << "}" << std::endl;
}

void CJsonReporter::Unlock() {
    m_Out << R"({"event":"unlock"})" << std::endl;
}

void CJsonReporter::Execute(bool enabled) {
    m_Out << R"({"event":"execute","enabled":)" << (enabled ? "true" : "false") << "}" << std::endl;
}

void CJsonReporter::Outcome(ExitCode code, std::string_view text) {
    m_Out << R"({"event":"outcome","completed":)"
          << (code == ExitCode::Completed ? "true" : "false") << R"(,"exit":)"
          << static_cast<int>(code) << R"(,"text":)" << JsonString(text) << "}" << std::endl;
}

}  // namespace ferd::cli
