// The files a test writes and reads at Windows paths, on both backends.

#include "os/Testing.h"

#include <fstream>
#include <iterator>

namespace vx::os::testing {

std::filesystem::path testFileLocation(const std::wstring& path) {
    const std::string native = modelFilePath(path);
    return native.empty() ? std::filesystem::path(path) : std::filesystem::path(native);
}

std::string readTestFile(const std::wstring& path) {
    std::ifstream input(testFileLocation(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>()};
}

void writeTestFile(const std::wstring& path, const std::string& text) {
    std::ofstream(testFileLocation(path), std::ios::binary) << text;
}

} // namespace vx::os::testing
