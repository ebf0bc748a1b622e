// vxlogcat: prints the plain lines of enciphered log files.
//
//     vxlogcat [--key-file FILE] [LOG...]      reads the logs (standard input without any)
//     vxlogcat --segment TEXT                  prints TEXT as an "@@" segment of the build
//
// The key is the machine's "Logger" setting, else the built-in key; a key file overrides both.
#include "tools/vxlogcat/LogCat.h"

#include "core/sys/logger/LoggerSettings.h"
#include "core/sys/settings/PersistExceptions.h"
#include "core/sys/settings/PersistTree.h"

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

// The key the log system of this machine writes with.
vx::sys::Logger::LineKey machineLineKey() {
    vx::sys::PersistValues logger;
    try {
        vx::sys::PersistTree("Logger").read(logger, vx::sys::PersistMachine);
    } catch (const vx::sys::PersistException& failure) {
        std::cerr << "vxlogcat: the \"Logger\" settings cannot be read (" << failure.what()
                  << "); using the built-in key\n";
    }
    return vx::sys::Logger::lineKeyOf(logger);
}

int usage() {
    std::cerr << "usage: vxlogcat [--key-file FILE] [LOG...]\n"
                 "       vxlogcat --segment TEXT\n";
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vx;
    std::optional<sys::Logger::LineKey> key;
    std::vector<std::string> logs;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--segment" && i + 1 < argc && argc == 3) {
            sys::Logger::LineCipher cipher(sys::Logger::builtInLineKey());
            std::string segment;
            if (!cipher.encipher(argv[++i], segment)) {
                std::cerr << "vxlogcat: the segment cannot be enciphered\n";
                return 1;
            }
            std::cout << "@@" << segment << "@@\n";
            return 0;
        }
        if (argument == "--key-file" && i + 1 < argc) {
            key = tools::readKeyFile(argv[++i]);
            if (!key) {
                std::cerr << "vxlogcat: " << argv[i] << ": no key of 32 hexadecimal digits\n";
                return 2;
            }
        } else if (argument == "--help" || argument == "-h" ||
                   (argument.size() > 1 && argument[0] == '-')) {
            return usage();
        } else {
            logs.push_back(argument);
        }
    }
    if (!key)
        key = machineLineKey();

    sys::Logger::LineCipher cipher(*key);
    tools::LogCatResult total;
    const auto add = [&total](const tools::LogCatResult& result) {
        total.lines += result.lines;
        total.undecipherable += result.undecipherable;
    };
    if (logs.empty())
        add(tools::catLog(std::cin, std::cout, std::cerr, cipher, "<stdin>"));
    bool missing = false;
    for (const std::string& log : logs) {
        std::ifstream file(log, std::ios::binary);
        if (!file) {
            std::cerr << "vxlogcat: " << log << ": cannot be opened\n";
            missing = true;
            continue;
        }
        add(tools::catLog(file, std::cout, std::cerr, cipher, log));
    }
    std::cout.flush();
    return missing || total.undecipherable != 0 ? 1 : 0;
}
