/*
 * Turns a log record into one enciphered line of text and hands it to the writer. write runs
 * layOut, which builds the line and restores its marked segments, then encipher. line_, restored_
 * and encoded_ are scratch strings reused from line to line, so write and layOut take one caller
 * at a time, while encipher touches no member but the shared cipher.
 */
#include "core/sys/logger/OutputImpl.h"

#include "core/sys/logger/LineLayout.h"

namespace vx::sys::Logger {

namespace {
constexpr std::string_view marker = "@@";
}

void restoreEncipheredSegments(const std::string& text, LineCipher& cipher, std::string& restored) {
    restored.clear();
    std::string segment;
    std::size_t start = 0;
    bool inSegment = false;
    // Each marker flips between plain text and segment: "a@@b@@c" yields "a" as it is, "b"
    // deciphered and "c" as it is.
    while (true) {
        const std::size_t end = text.find(marker, start);
        const std::string_view piece =
            std::string_view(text).substr(start, end == std::string::npos ? end : end - start);
        if (!inSegment) {
            restored += piece;
        } else if (cipher.decipher(piece, segment)) {
            restored += segment;
        } else {
            // An unclosed last segment gets back only its opening marker, so an undecipherable
            // "a@@b" stays "a@@b".
            restored += marker;
            restored += piece;
            if (end != std::string::npos)
                restored += marker;
        }
        if (end == std::string::npos)
            break;
        start = end + marker.size();
        inSegment = !inSegment;
    }
}

OutputImpl::OutputImpl(std::unique_ptr<OutputWriter> writer, int lineType,
                       const std::shared_ptr<LineCipher>& lineCipher)
    : writer_(std::move(writer)), lineType_(lineType), lineCipher_(lineCipher),
      segmentCipher_(builtInLineKey()) {}

void OutputImpl::layOut(const LogRecord& record, std::string& line) {
    line.clear();
    appendLayout(record, lineType_, line);
    if (line.find(marker) != std::string::npos) {
        restoreEncipheredSegments(line, segmentCipher_, restored_);
        line.swap(restored_);
    }
}

void OutputImpl::encipher(const std::string& line, std::string& text) const {
    if (!lineCipher_->encipher(line, text))
        // A line the cipher refused is not written in clear; the marker shows the loss to the
        // reader (it deciphers as nothing).
        text = "<line not enciphered>";
}

void OutputImpl::write(const LogRecord& record) {
    layOut(record, line_);
    encipher(line_, encoded_);
    writer_->write(encoded_, record.level);
}

} // namespace vx::sys::Logger
