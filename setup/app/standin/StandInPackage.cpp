// A stand-in of the packages Setup runs (the core package executable): it appends its arguments
// as one line to the file that VX_STANDIN_RECORD names and exits with the number in
// VX_STANDIN_EXIT (0 without one), so that a scripted run of Setup sees the outcome it asks for.

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    std::string line;
    for (int index = 1; index < argc; ++index) {
        if (index > 1)
            line += ' ';
        line += argv[index];
    }
    if (const char* record = std::getenv("VX_STANDIN_RECORD")) {
        if (std::FILE* file = std::fopen(record, "a")) {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        } else {
            std::fprintf(stderr, "stand-in: cannot record to %s\n", record);
        }
    }
    const char* exitCode = std::getenv("VX_STANDIN_EXIT");
    return exitCode == nullptr ? 0 : static_cast<int>(std::strtoul(exitCode, nullptr, 0));
}
