#pragma once
// The output behind every concrete destination: lays the record out in its line type, restores
// the "@@" segments the build keeps enciphered, enciphers the whole line and hands the base64
// text to its writer.

#include "core/sys/logger/LineCipher.h"
#include "core/sys/logger/Output.h"
#include "core/sys/logger/OutputWriter.h"

#include <memory>
#include <string>

namespace vx::sys::Logger {

class OutputImpl : public Output {
public:
    // Lines are enciphered with `lineCipher`, which other outputs may share (it takes callers
    // at once); "@@" segments are always restored with the built-in key, with which
    // the build stores them.
    OutputImpl(std::unique_ptr<OutputWriter> writer, int lineType,
               const std::shared_ptr<LineCipher>& lineCipher);

    void write(const LogRecord& record) override;

    // The two halves of write for an output that enciphers later. layOut replaces `line` with
    // the record in the line type's layout, segments restored; one caller at a time (under the
    // log lock). encipher is safe from any thread: it gives the text that write hands its writer.
    void layOut(const LogRecord& record, std::string& line);
    void encipher(const std::string& line, std::string& text) const;

private:
    std::unique_ptr<OutputWriter> writer_;
    int lineType_;
    std::shared_ptr<LineCipher> lineCipher_;
    LineCipher segmentCipher_;
    std::string line_;
    std::string restored_;
    std::string encoded_;
};

// Replaces every "@@"-enclosed segment of the text by its deciphered form. A segment that is not
// base64 or does not decipher stays as it came, markers included.
void restoreEncipheredSegments(const std::string& text, LineCipher& cipher, std::string& restored);

} // namespace vx::sys::Logger
