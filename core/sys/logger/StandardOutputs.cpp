/*
 * Builds the shared outputs on first request and returns the same object afterwards. Standard
 * error and output write straight to the C++ streams. The debugger and the sink take whole texts
 * instead, so each gets a stream over a LineBuffer, which gathers characters until
 * StreamOutputWriter flushes and then passes them to its target in one call. That flush after each
 * line is what delivers it.
 */
#include "core/sys/logger/StandardOutputs.h"

#include "core/sys/logger/OutputImpl.h"

#include "os/DebugOutput.h"

#include <iostream>
#include <streambuf>

namespace vx::sys::Logger {

namespace {
// Collects one line and hands it on at the flush that follows every line.
template <typename Target> class LineBuffer : public std::streambuf {
public:
    explicit LineBuffer(Target target) : target_(std::move(target)) { text_.reserve(128); }

protected:
    // No put area is ever set, so characters reach the buffer through overflow or xsputn and land
    // in text_ in the order written. not_eof keeps the result from looking like a failure.
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            text_ += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize count) override {
        text_.append(s, static_cast<std::size_t>(count));
        return count;
    }
    int sync() override {
        // The text still ends in the line break that the writer put before its flush. Clearing it
        // afterwards keeps the string's capacity for the next line and stops this one from being
        // sent twice.
        target_(text_);
        text_.clear();
        return 0;
    }

private:
    Target target_;
    std::string text_;
};

struct DebuggerTarget {
    void operator()(const std::string& text) const { os::writeDebugOutput(text); }
};

struct SinkTarget {
    LineSink* sink;
    void operator()(const std::string& text) const { sink->write(text); }
};

// Owns its buffer, which therefore exists before the stream is built on it.
template <typename Target> struct BufferHolder {
    explicit BufferHolder(Target target) : buffer(std::move(target)) {}
    LineBuffer<Target> buffer;
};

template <typename Target> class LineStream : private BufferHolder<Target>, public std::ostream {
public:
    explicit LineStream(Target target)
        : BufferHolder<Target>(std::move(target)), std::ostream(&this->buffer) {}
};

std::unique_ptr<Output> streamOutput(std::ostream& stream, int lineType,
                                     const std::shared_ptr<LineCipher>& cipher) {
    return std::make_unique<OutputImpl>(std::make_unique<StreamOutputWriter>(stream), lineType,
                                        cipher);
}
} // namespace

StandardOutputs::StandardOutputs() = default;

StandardOutputs::~StandardOutputs() = default;

Output& StandardOutputs::standardError(const std::shared_ptr<LineCipher>& lineCipher) {
    if (!standardError_)
        standardError_ = streamOutput(std::cerr, 0, lineCipher);
    return *standardError_;
}

Output& StandardOutputs::standardOutput(const std::shared_ptr<LineCipher>& lineCipher) {
    if (!standardOutput_)
        standardOutput_ = streamOutput(std::cout, 0, lineCipher);
    return *standardOutput_;
}

Output& StandardOutputs::debugger(int lineType, const std::shared_ptr<LineCipher>& lineCipher) {
    if (!debugger_) {
        // The writer holds only a reference to the stream, so the stream is kept in a member. That
        // member is declared before the outputs and is therefore destroyed after them.
        debugStream_ = std::make_unique<LineStream<DebuggerTarget>>(DebuggerTarget{});
        debugger_ = streamOutput(*debugStream_, lineType, lineCipher);
    }
    return *debugger_;
}

Output& StandardOutputs::platformLog(const std::string& applicationName,
                                     const std::shared_ptr<LineCipher>& lineCipher) {
    if (!platformLog_)
        platformLog_ = std::make_unique<OutputImpl>(
            std::make_unique<AndroidLogOutputWriter>(applicationName), 0, lineCipher);
    return *platformLog_;
}

Output& StandardOutputs::sink(LineSink& lineSink, const std::shared_ptr<LineCipher>& lineCipher) {
    if (!sink_) {
        // The target keeps the address of the first caller's sink; a different sink in a later
        // call is ignored.
        sinkStream_ = std::make_unique<LineStream<SinkTarget>>(SinkTarget{&lineSink});
        sink_ = streamOutput(*sinkStream_, 1, lineCipher);
    }
    return *sink_;
}

} // namespace vx::sys::Logger
