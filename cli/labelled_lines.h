// Whole lines from many writers into one stream: each device's reporter writes to a stream of its
// own, which hands every finished line, with the device's label in front, to a shared sink. Lines
// of two devices never interleave within a line.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace ferd::cli {

// Where finished lines go. Any thread; the call is the only thing done under the sink's lock.
class CLineSink {
public:
    using Write = std::function<void(const std::string& line)>;
    // Each line written to target with its newline, and flushed.
    explicit CLineSink(std::ostream& target);
    explicit CLineSink(Write write) : m_Write(std::move(write)) {}

    void Put(const std::string& line);

private:
    std::mutex m_Mutex;
    Write m_Write;
};

// A stream whose lines go to a sink, each with the label in front ("label: line"; the bare line
// for an empty label). What is left without a newline goes out when the stream is destroyed.
class CLabelledStream final : public std::ostream {
public:
    CLabelledStream(CLineSink& sink, std::string label);
    ~CLabelledStream() override;
    CLabelledStream(const CLabelledStream&) = delete;
    CLabelledStream& operator=(const CLabelledStream&) = delete;

private:
    class CBuffer final : public std::stringbuf {
    public:
        CBuffer(CLineSink& sink, std::string prefix) : m_Sink(sink), m_Prefix(std::move(prefix)) {}
        // Hands on every finished line; keeps the rest.
        void PassLines(bool all);

    protected:
        int sync() override;

    private:
        CLineSink& m_Sink;
        std::string m_Prefix;
    };
    CBuffer m_Buffer;
};

}  // namespace ferd::cli
