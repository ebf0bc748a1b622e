/*
 * Fetches a monitor's EDID and, after a successful device read, refreshes the stored copy and may
 * write a dump. fetchEdid drives the rest: the options decide the source, and the other methods
 * each do one step for it. The copy is stored as hex text under the control's name. The object
 * caches nothing, so what lasts between fetches is in the settings store and on disk.
 */
#include "core/viewer/monitor/MonitorEdidSource.h"

#include "core/monitor/timing/MonitorSpec.h"
#include "core/sys/errors/DebugDirectory.h"
#include "core/sys/option/DataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/viewer/device/NazoControl.h"

#include "os/Error.h"
#include "os/Files.h"
#include "os/Paths.h"

namespace vx::viewer::nazo {

namespace {
bool boolSetting(sys::option::DataStore* store, const char* name, bool machineOnly) {
    if (store == nullptr)
        return false;
    sys::option::Bool option(name, false, "");
    option.setMachineOnly(machineOnly);
    option.load(*store);
    return option.get();
}
} // namespace

MonitorEdidSource::MonitorEdidSource(NazoControl& control, sys::option::DataStore* settings)
    : sys::Logger::Logged("MonitorEdidSource", control.getName()), control_(control),
      settings_(settings) {}

bool MonitorEdidSource::fetchEdid(sys::Edid& edid) {
    const bool forceLast = boolSetting(settings_, "ForceLastEdid", false);
    const bool useLast = boolSetting(settings_, "UseLastEdid", false);
    sys::option::DataStore* saved = settings_ != nullptr ? settings_->child("Edid", true) : nullptr;
    if (saved == nullptr)
        VX_LOG(sys::Logger::Warn) << "No \"Edid\" settings group: no saved EDID";
    // Looked up before the device is read, so it tells of a copy left by an earlier fetch.
    const bool hasSaved = saved != nullptr && hasSavedEdid(*saved);
    // With a copy at hand this returns either way: a text that does not parse fails the fetch
    // without the device being asked.
    if (forceLast && hasSaved)
        return loadSavedEdid(edid, *saved);

    bool read = control_.readEdid(edid);
    if (!read) {
        read = control_.readEdid(edid);
        if (!read)
            VX_LOG(sys::Logger::Debug) << "The device gave no EDID twice";
    }
    if (read) {
        // Dump and copy take the bytes as the device sent them; fixChecksum comes after, so only
        // the caller's record is repaired. Repairing first would hide a bad checksum from the
        // dump.
        dumpEdid(edid);
        if (saved != nullptr)
            saveEdid(edid, *saved);
        edid.fixChecksum();
        return true;
    }
    if ((forceLast || useLast) && hasSaved)
        return loadSavedEdid(edid, *saved);
    return false;
}

std::string MonitorEdidSource::savedText(sys::option::DataStore& saved) const {
    sys::option::String value(control_.getName(), "", "", "");
    value.load(saved);
    return value.get();
}

// Tests only that some text is stored; whether it parses shows first in loadSavedEdid.
bool MonitorEdidSource::hasSavedEdid(sys::option::DataStore& saved) const {
    return !savedText(saved).empty();
}

bool MonitorEdidSource::loadSavedEdid(sys::Edid& edid, sys::option::DataStore& saved) const {
    if (edid.fromHexText(savedText(saved)))
        return true;
    VX_LOG(sys::Logger::Warn) << "The saved EDID of " << control_.getName() << " is no EDID text";
    return false;
}

void MonitorEdidSource::saveEdid(const sys::Edid& edid, sys::option::DataStore& saved) const {
    const std::string text = edid.toHexText();
    if (savedText(saved) == text)
        return;
    sys::option::String value(control_.getName(), "", "", "");
    value.set(text);
    value.save(saved);
}

std::string MonitorEdidSource::dumpFileName(const sys::Edid& edid) const {
    return sys::monitorTextForName(control_.getName()) + "_" + edid.fileName();
}

void MonitorEdidSource::dumpEdid(const sys::Edid& edid) const {
    if (!boolSetting(settings_, "DumpEdid", true))
        return;
    if (edid.length() == 0) {
        VX_LOG(sys::Logger::Debug) << "No EDID bytes to dump";
        return;
    }
    const std::string folder = sys::debugDirectory(false);
    if (folder.empty()) {
        VX_LOG(sys::Logger::Debug) << "No debug directory: EDID not dumped";
        return;
    }
    const std::string path = os::joinPath(folder, dumpFileName(edid));
    std::FILE* file = os::createNewFile(path);
    if (file == nullptr) {
        VX_LOG(sys::Logger::Debug)
            << "EDID not dumped to " << path << " (error " << os::lastError() << ")";
        return;
    }
    // The item size is 1, so fwrite's result counts bytes: for a 256-byte EDID anything below 256
    // marks the dump as incomplete.
    const bool written = std::fwrite(edid.bytes().data(), 1, edid.length(), file) == edid.length();
    // fclose stands first so that the file is closed even when the write fell short. It also
    // flushes buffered bytes, so its failure can mean lost data too.
    if (std::fclose(file) != 0 || !written) {
        // A partial dump would read as a shorter EDID.
        os::deleteFile(path);
        VX_LOG(sys::Logger::Debug)
            << "EDID dump to " << path << " could not be written whole; removed";
        return;
    }
    VX_LOG(sys::Logger::Info) << "EDID dumped to " << path;
}

} // namespace vx::viewer::nazo
