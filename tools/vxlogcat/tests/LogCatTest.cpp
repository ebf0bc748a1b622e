#include "tools/vxlogcat/LogCat.h"

#include "core/sys/logger/FileOutput.h"
#include "core/sys/logger/Levels.h"
#include "core/sys/settings/PersistTree.h"

#include "os/Testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace vx::tools {
namespace {

namespace fs = std::filesystem;
using sys::Logger::builtInLineKey;
using sys::Logger::LineCipher;
using sys::Logger::LineKey;

// The program as the first word of a shell command. The path is made absolute by the platform
// (a build path without a drive letter is none to a Windows shell), and quoted only when it has
// a space: cmd strips the first and the last quote of a command that begins with one.
std::string programWord() {
    const std::string program = fs::absolute(VXLOGCAT_PROGRAM).string();
    return program.find(' ') == std::string::npos ? program : "\"" + program + "\"";
}

// Runs the program with the arguments in the shell, on the test's own registry where the
// platform layer models one.
int runProgram(const std::string& root, const std::string& arguments) {
    std::string command;
    if (!root.empty())
        command = "VX_SYSTEM_ROOT=\"" + root + "\" ";
    command += programWord() + " " + arguments;
    return std::system(command.c_str());
}

std::string quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

class LogCat : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ =
            fs::temp_directory_path() / ("vxlogcat-" + std::to_string(std::random_device()()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Writes lines the way the log system does, through a file output with the key.
    fs::path writeLog(const std::vector<std::string>& texts, const LineKey& key) {
        const fs::path path = folder_ / "app.log";
        sys::Logger::FileOutput output(1, path.string(), sys::Logger::FileMode::Append, 0, 0,
                                       std::make_shared<LineCipher>(key));
        int line = 0;
        for (const std::string& text : texts) {
            sys::Logger::LogRecord record;
            record.elapsed = 1000 * ++line;
            record.level = sys::Logger::Info;
            record.sourceFile = "Main.cpp";
            record.sourceLine = line;
            record.module = "App";
            record.context = "C";
            record.thread = "main";
            record.text = text;
            output.write(record);
        }
        return path;
    }

    fs::path folder_;
    vx::os::testing::ScopedSystemRoot root_;
};

TEST_F(LogCat, PrintsThePlainLinesOfALogFile) {
    const fs::path log = writeLog({"started", "a line with\ttabs and \xC3\xA9"}, builtInLineKey());
    std::ifstream in(log, std::ios::binary);
    std::ostringstream out;
    std::ostringstream errors;
    LineCipher cipher(builtInLineKey());
    const LogCatResult result = catLog(in, out, errors, cipher, log.string());
    EXPECT_EQ(result.lines, 2u);
    EXPECT_EQ(result.undecipherable, 0u);
    EXPECT_EQ(out.str(), "00:00:01.000\tmain\tApp\tC\tINFO\tMain.cpp:1\tstarted\n"
                         "00:00:02.000\tmain\tApp\tC\tINFO\tMain.cpp:2\ta line with\ttabs and "
                         "\xC3\xA9\n");
    EXPECT_EQ(errors.str(), "");
}

TEST_F(LogCat, ReportsLinesThatDoNotDecipherAndGoesOn) {
    LineCipher cipher(builtInLineKey());
    std::string good;
    cipher.encipher("good line", good);
    std::istringstream in("garbage\r\n\n" + good + "\r\n" + good.substr(0, 30) + "\n");
    std::ostringstream out;
    std::ostringstream errors;
    const LogCatResult result = catLog(in, out, errors, cipher, "in");
    EXPECT_EQ(result.lines, 3u);
    EXPECT_EQ(result.undecipherable, 2u);
    EXPECT_EQ(out.str(), "good line\n");
    EXPECT_NE(errors.str().find("in:1:"), std::string::npos) << errors.str();
    EXPECT_NE(errors.str().find("in:4:"), std::string::npos) << errors.str();
}

// A log line holds whatever a device or a peer said: it must not reach a terminal as commands.
TEST_F(LogCat, ControlCharactersAreWrittenEscaped) {
    LineCipher cipher(builtInLineKey());
    std::string line;
    cipher.encipher("red \x1b[31m\r\x07\x7f tab\t C1 \xC2\x9B end \xC3\xA9", line);
    std::istringstream in(line + "\n");
    std::ostringstream out;
    std::ostringstream errors;
    catLog(in, out, errors, cipher, "in");
    EXPECT_EQ(out.str(), "red \\x1b[31m\\x0d\\x07\\x7f tab\t C1 \\u009b end \xC3\xA9\n");
}

TEST_F(LogCat, ALineLongerThanTheLimitIsLeftOutAndReadingGoesOn) {
    LineCipher cipher(builtInLineKey());
    std::string good;
    cipher.encipher("after", good);
    std::istringstream in(std::string(MaxLineBytes + 1, 'A') + "\n" + good + "\n");
    std::ostringstream out;
    std::ostringstream errors;
    const LogCatResult result = catLog(in, out, errors, cipher, "in");
    EXPECT_EQ(result.lines, 2u);
    EXPECT_EQ(result.undecipherable, 1u);
    EXPECT_EQ(out.str(), "after\n");
    EXPECT_NE(errors.str().find("in:1: line longer than"), std::string::npos) << errors.str();
}

TEST_F(LogCat, KeyFileHoldsThirtyTwoHexDigits) {
    struct Case {
        std::string content;
        bool valid;
    };
    const Case cases[] = {
        {"00112233445566778899aabbccddeeff\n", true},
        {"  00112233445566778899AABBCCDDEEFF  ", true},
        {"00112233445566778899aabbccddee", false},
        {"00112233445566778899aabbccddeeff00", false},
        {"", false},
    };
    for (const Case& c : cases) {
        std::ofstream(folder_ / "key") << c.content;
        EXPECT_EQ(readKeyFile((folder_ / "key").string()).has_value(), c.valid) << c.content;
    }
    EXPECT_FALSE(readKeyFile((folder_ / "missing").string()));
}

TEST_F(LogCat, ProgramReadsAFileWithAKeyFileAndStandardInput) {
    const LineKey key = *sys::Logger::parseLineKey("00112233445566778899aabbccddeeff");
    // A line enciphered with another key still ends in valid padding about once in 256, so the
    // log holds enough lines that some line of it is always refused.
    const fs::path log = writeLog(
        {"with another key", "second", "third", "fourth", "fifth", "sixth", "seventh", "eighth"},
        key);
    std::ofstream(folder_ / "key") << sys::Logger::lineKeyText(key) << "\n";
    const fs::path out = folder_ / "out.txt";

    ASSERT_EQ(runProgram(root_.path(), "--key-file " + quoted(folder_ / "key") + " " + quoted(log) +
                                           " > " + quoted(out)),
              0);
    std::ifstream first(out);
    std::string line;
    std::getline(first, line);
    EXPECT_EQ(line.substr(line.find_last_of('\t') + 1), "with another key");

    // Without the key file the machine has only the built-in key, which does not fit: the
    // program says so and fails.
    EXPECT_NE(runProgram(root_.path(), "< " + quoted(log) + " > " + quoted(out) + " 2> " +
                                           quoted(folder_ / "err")),
              0);
    std::ifstream errors(folder_ / "err");
    std::getline(errors, line);
    EXPECT_EQ(line.rfind("vxlogcat: <stdin>:", 0), 0u) << line;
    EXPECT_NE(line.find(": line does not decipher with this key"), std::string::npos) << line;
}

TEST_F(LogCat, ProgramTakesTheMachinesLineKey) {
    if (!vx::os::testing::unsupportedReason().empty())
        GTEST_SKIP() << vx::os::testing::unsupportedReason();
    const std::string keyText = "FFEEDDCCBBAA99887766554433221100";
    sys::PersistValues logger;
    logger.setText("lineKey", keyText);
    sys::PersistTree("Logger").write(logger, sys::PersistMachine);
    const fs::path log = writeLog({"with the machine key"}, *sys::Logger::parseLineKey(keyText));
    const fs::path out = folder_ / "out.txt";
    ASSERT_EQ(runProgram(root_.path(), quoted(log) + " > " + quoted(out)), 0);
    std::string line;
    std::getline(std::ifstream(out), line);
    EXPECT_EQ(line.substr(line.find_last_of('\t') + 1), "with the machine key");
}

TEST_F(LogCat, ProgramMakesSegmentsThatTheLogRestores) {
    const fs::path out = folder_ / "segment.txt";
    ASSERT_EQ(runProgram(root_.path(), "--segment \"kept secret\" > " + quoted(out)), 0);
    std::string segment;
    std::getline(std::ifstream(out), segment);
    const fs::path log = writeLog({"the " + segment + " text"}, builtInLineKey());
    std::ifstream in(log, std::ios::binary);
    std::ostringstream plain;
    std::ostringstream errors;
    LineCipher cipher(builtInLineKey());
    catLog(in, plain, errors, cipher, "log");
    EXPECT_NE(plain.str().find("\tthe kept secret text\n"), std::string::npos) << plain.str();
}

} // namespace
} // namespace vx::tools
