#pragma once
// The last step of an output: takes a finished (enciphered) text and puts it somewhere.

#include <ostream>
#include <string>
#include <utility>

namespace vx::sys::Logger {

class OutputWriter {
public:
    virtual ~OutputWriter() = default;
    virtual void write(const std::string& text, int level) = 0;
};

// Writes the text and a line break, then flushes, so that every line reaches the stream's
// destination as one piece. A failed stream loses the text.
class StreamOutputWriter : public OutputWriter {
public:
    explicit StreamOutputWriter(std::ostream& stream) : stream_(stream) {}
    void write(const std::string& text, int level) override;

private:
    std::ostream& stream_;
};

// The writer of a platform log that this platform does not have: the text is dropped.
class AndroidLogOutputWriter : public OutputWriter {
public:
    explicit AndroidLogOutputWriter(std::string tag) : tag_(std::move(tag)) {}
    void write(const std::string& text, int level) override;
    const std::string& tag() const { return tag_; }

private:
    std::string tag_;
};

class NullOutputWriter : public OutputWriter {
public:
    void write(const std::string& text, int level) override;
};

} // namespace vx::sys::Logger
