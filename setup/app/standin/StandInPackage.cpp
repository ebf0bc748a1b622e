// A stand-in of the programs Setup runs (the core package executable and DPInst): it appends one
// line to the file that VX_STANDIN_RECORD names, its program path, its current folder and its
// arguments separated by tabs (LF-ended on every system), and exits with the number in
// VX_STANDIN_EXIT (0 without one), so that a scripted run of Setup sees what it started, where, and
// the outcome it asks for.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    std::string line = std::string(argc > 0 ? argv[0] : "") + '\t' +
                       (error ? "(unknown: " + error.message() + ")" : folder.string()) + '\t';
    for (int index = 1; index < argc; ++index) {
        if (index > 1)
            line += ' ';
        line += argv[index];
    }
    if (const char* record = std::getenv("VX_STANDIN_RECORD")) {
        if (std::FILE* file = std::fopen(record, "ab")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        } else {
            std::fprintf(stderr, "stand-in: cannot record to %s\n", record);
        }
    }
    const char* exitCode = std::getenv("VX_STANDIN_EXIT");
    return exitCode == nullptr ? 0 : static_cast<int>(std::strtoul(exitCode, nullptr, 0));
}
