/*
 * Puts each finished text on a stream as a flushed line of its own, or drops it.
 */
#include "core/sys/logger/OutputWriter.h"

namespace vx::sys::Logger {

void StreamOutputWriter::write(const std::string& text, int) {
    stream_ << text << '\n';
    stream_.flush();
}

void AndroidLogOutputWriter::write(const std::string&, int) {}

void NullOutputWriter::write(const std::string&, int) {}

} // namespace vx::sys::Logger
