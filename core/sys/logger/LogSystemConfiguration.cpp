// The log system's configuration from the "Logger" settings: the main log file when the log
// system is made, a module's verbosity and outputs when its first object is made, and a named
// output's definition when a module first names it. Nothing is read again later.
//
// The log directory, the line key and the file names of named outputs come from the machine's
// values only, so that a user cannot make the core write files elsewhere. Every other entry
// comes from the user's snapshot of its key when that has entries, else from the machine's.
#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/logger/LogLock.h"
#include "core/sys/logger/LogSystem.h"

#include "os/Files.h"
#include "os/Paths.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace vx::sys::Logger {

namespace {
constexpr std::uint64_t smallestMainFile = 1048576;
constexpr std::uint64_t largestMainFile = 104857600;

const std::string* leafText(const PersistValues& snapshot, const std::string& name) {
    const auto found = snapshot.entries().find(name);
    return found != snapshot.entries().end() && found->second.isLeaf ? &found->second.text
                                                                     : nullptr;
}

bool hasBranch(const PersistValues& snapshot, const std::string& name) {
    return snapshot.hasBranch(name);
}

// The decimal text-to-integer conversion: leading blanks and a sign, digits up to the first
// other character, 0 without digits. Values beyond 32 bits are held at its limits.
std::int32_t numberOf(const std::string& text) {
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::int32_t numberOf(const PersistValues& snapshot, const std::string& name,
                      std::int32_t fallback) {
    const std::string* text = leafText(snapshot, name);
    return text != nullptr ? numberOf(*text) : fallback;
}

bool isTrueText(const std::string& text) {
    return !text.empty() && (text[0] == 'y' || text[0] == 'Y' || text[0] == 't' || text[0] == 'T');
}

int verbosityOf(const PersistValues& snapshot, int start) {
    if (const std::string* text = leafText(snapshot, "verbosity"))
        return parseLevelName(*text, start);
    if (const std::string* text = leafText(snapshot, "verbosity threshold"))
        return parseLevelName(*text, start);
    return start;
}

std::string withFinalSeparator(std::string folder) {
    if (!folder.empty() && folder.back() != os::pathSeparator())
        folder += os::pathSeparator();
    return folder;
}
} // namespace

std::optional<PersistValues> LogSystem::snapshotOf(const std::string& path) {
    if (!settings_)
        return PersistValues{};
    std::optional<PersistValues> user = settings_->read(path, true);
    if (!user || !user->empty())
        return user;
    return settings_->read(path, false);
}

std::optional<PersistValues> LogSystem::machineSnapshotOf(const std::string& path) {
    if (!settings_)
        return PersistValues{};
    return settings_->read(path, false);
}

std::string LogSystem::applicationKey(const std::string& below) const {
    return applicationName_ + "\\Logger" + (below.empty() ? std::string() : "\\" + below);
}

void LogSystem::readSettings() {
    const PersistValues logger = snapshotOf("Logger").value_or(PersistValues{});
    const PersistValues machine = machineSnapshotOf("Logger").value_or(PersistValues{});

    mainFileVerbosity_ = verbosityOf(logger, defaultVerbosity_);
    mainFileMaximumSize_ = smallestMainFile;
    if (leafText(logger, "filesize") != nullptr) {
        const std::int64_t size = numberOf(logger, "filesize", 0);
        mainFileMaximumSize_ = static_cast<std::uint64_t>(std::clamp<std::int64_t>(
            size, std::int64_t{smallestMainFile}, std::int64_t{largestMainFile}));
    }

    std::string directory;
    if (const std::string* text = leafText(machine, "directory"))
        directory = withFinalSeparator(*text);
    if (directory.empty() && (flags_ & UseDebugDirectory) != 0)
        // A given directory that takes no files means no log file, never one in the debug
        // directory, which the program's user may reach.
        directory = preferredDirectory_.empty()              ? debugDirectory(false)
                    : os::canAddFilesTo(preferredDirectory_) ? preferredDirectory_
                                                             : std::string();
    logDirectory_ = withFinalSeparator(directory);
    mainLogPath_ =
        logDirectory_.empty() ? std::string() : logDirectory_ + applicationName_ + ".log";

    lineCipher_ = std::make_shared<LineCipher>(lineKeyOf(machine));
}

void LogSystem::configureModule(const std::string& name, int& verbosity,
                                std::vector<ModuleOutput>& outputs) {
    // A key that cannot be read ends the reading; what was found so far is kept.
    readModuleSettings(name, verbosity, outputs);

    if ((flags_ & AlsoStandardError) != 0)
        outputs.push_back({&standardOutputs_.standardError(lineCipher_), verbosity});
    if ((flags_ & AlsoPlatformLog) != 0)
        outputs.push_back(
            {&standardOutputs_.platformLog(applicationName_, lineCipher_), verbosity});
    if (!mainLogPath_.empty()) {
        verbosity = std::max(verbosity, mainFileVerbosity_);
        outputs.push_back({&mainFileOutput(), mainFileVerbosity_});
    }
    if (sink_)
        outputs.push_back({&standardOutputs_.sink(*sink_, lineCipher_), verbosity});
}

bool LogSystem::readModuleSettings(const std::string& name, int& verbosity,
                                   std::vector<ModuleOutput>& outputs) {
    const std::string modulesKey = applicationKey("Modules");
    const std::optional<PersistValues> modules = snapshotOf(modulesKey);
    if (!modules)
        return false;
    verbosity = verbosityOf(*modules, verbosity);

    // The module's own subkey, else the one of every module without its own.
    std::optional<std::string> subkeyName;
    if (hasBranch(*modules, name))
        subkeyName = name;
    else if (hasBranch(*modules, "default"))
        subkeyName = "default";
    PersistValues outputList;
    if (subkeyName) {
        const std::string moduleKey = modulesKey + "\\" + *subkeyName;
        const std::optional<PersistValues> module = snapshotOf(moduleKey);
        if (!module)
            return false;
        verbosity = verbosityOf(*module, verbosity);
        if (hasBranch(*module, "Outputs")) {
            const std::optional<PersistValues> listed = snapshotOf(moduleKey + "\\Outputs");
            if (!listed)
                return false;
            outputList = *listed;
        } else {
            outputList = *module;
            outputList.erase("verbosity");
            outputList.erase("verbosity threshold");
            outputList.erase("default");
        }
    }

    if (const std::string* text = leafText(*modules, name))
        verbosity = parseLevelName(*text, verbosity);

    if (!outputList.empty()) {
        int largest = verbosity;
        for (const auto& [outputName, entry] : outputList.entries()) {
            const int own = entry.isLeaf ? parseLevelName(entry.text, verbosity) : verbosity;
            largest = std::max(largest, own);
            if (Output* output = getOutput(outputName))
                outputs.push_back({output, own});
        }
        verbosity = largest;
        return true;
    }

    const std::optional<PersistValues> defined = snapshotOf(applicationKey("Outputs"));
    if (!defined)
        return false;
    for (const auto& entry : defined->entries()) {
        if (Output* output = getOutput(entry.first))
            outputs.push_back({output, verbosity});
    }
    return true;
}

Output* LogSystem::getOutput(const std::string& name) {
    ScopedLock lock(logLock());
    if (const auto known = namedOutputs_.find(name); known != namedOutputs_.end())
        return known->second;
    // A definition that cannot be read counts as none, for the rest of the process.
    Output* output = readOutputDefinition(name).value_or(nullptr);
    namedOutputs_[name] = output;
    return output;
}

std::optional<Output*> LogSystem::readOutputDefinition(const std::string& name) {
    const std::string key = applicationKey("Outputs\\" + name);
    const std::optional<PersistValues> definition = snapshotOf(key);
    const std::optional<PersistValues> machine = machineSnapshotOf(key);
    if (!definition || !machine)
        return std::nullopt;
    const std::string* fileName = leafText(*machine, "filename");
    if (fileName == nullptr)
        return nullptr;

    int mode = FileMode::New;
    const std::string* modeText = leafText(*definition, "Mode");
    if (modeText == nullptr || !parseFileMode(*modeText, mode)) {
        const std::string* decorated = leafText(*definition, "decorated filename");
        mode = decorated != nullptr && isTrueText(*decorated) ? FileMode::Decorate : FileMode::New;
    }
    const int lineType = numberOf(*definition, "line type", 0);

    if (name == "stderr" || *fileName == "stderr")
        return &standardOutputs_.standardError(lineCipher_);
    if (name == "stdout" || *fileName == "stdout")
        return &standardOutputs_.standardOutput(lineCipher_);
    if (name == "debug" || *fileName == "debug")
        return &standardOutputs_.debugger(lineType, lineCipher_);

    // "max size" is a signed 32-bit value taken as unsigned 64 bits: 0 means no limit, and so
    // in effect does a negative one.
    const std::int32_t maximumSize = numberOf(*definition, "max size", 65536);
    const auto maximumFileCount =
        static_cast<std::uint8_t>(numberOf(*definition, "maxFileCount", 0) & 0xFF);
    if (mode != FileMode::Decorate && *fileName == mainLogPath_)
        // This output writes the main file from now on, in its own mode.
        mainLogPath_.clear();
    return &addFileOutput(lineType, *fileName, mode,
                          static_cast<std::uint64_t>(static_cast<std::int64_t>(maximumSize)),
                          maximumFileCount);
}

} // namespace vx::sys::Logger
