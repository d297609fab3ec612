/*
 * Collects a stream's text in a string buffer and, at a flush, cuts it at the newlines and puts
 * each prefixed line into a sink that must outlive the stream.
 */
#include "cli/labelled_lines.h"

namespace ferd::cli {

CLineSink::CLineSink(std::ostream& target)
    : m_Write([&target](const std::string& line) { target << line << std::endl; }) {}

void CLineSink::Put(const std::string& line) {
    std::lock_guard lock(m_Mutex);
    m_Write(line);
}

CLabelledStream::CLabelledStream(CLineSink& sink, std::string label)
    : std::ostream(nullptr), m_Buffer(sink, label.empty() ? std::string() : label + ": ") {
    // Set only now, as the base is constructed before m_Buffer exists; rdbuf also clears the
    // badbit left by the null buffer.
    rdbuf(&m_Buffer);
}

CLabelledStream::~CLabelledStream() {
    m_Buffer.PassLines(true);
}

// A newline alone hands nothing on: it takes a flush, such as std::endl, or the destructor.
int CLabelledStream::CBuffer::sync() {
    PassLines(false);
    return 0;
}

void CLabelledStream::CBuffer::PassLines(bool all) {
    const std::string text = str();
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         end = text.find('\n', start)) {
        m_Sink.Put(m_Prefix + text.substr(start, end - start));
        start = end + 1;
    }
    if (all && start < text.size()) {
        m_Sink.Put(m_Prefix + text.substr(start));
        start = text.size();
    }
    str(text.substr(start));
}

}  // namespace ferd::cli
