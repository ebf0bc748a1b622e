// The log reader's line decipher: a log file of any bytes, read line by line with the log key,
// and the cipher's own round trip.

#include "core/sys/fuzz/FuzzSupport.h"
#include "core/sys/logger/LineCipher.h"
#include "tools/vxlogcat/LogCat.h"

#include <cstdlib>
#include <sstream>

using namespace vx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sys::fuzz::prepareInput();
    const std::string_view text = sys::fuzz::textOf(data, size);
    static sys::Logger::LineCipher cipher(sys::Logger::builtInLineKey());

    std::istringstream in{std::string(text)};
    std::ostringstream out;
    std::ostringstream errors;
    const tools::LogCatResult result = tools::catLog(in, out, errors, cipher, "fuzz");
    if (result.undecipherable > result.lines)
        std::abort();

    std::string plain;
    cipher.decipher(text, plain);
    sys::Logger::parseLineKey(text);

    // Whatever a line holds, its enciphered text deciphers back to it.
    std::string base64;
    if (!cipher.encipher(text, base64) || !cipher.decipher(base64, plain) || plain != text)
        std::abort();
    return 0;
}
