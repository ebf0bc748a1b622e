/*
 * Runs five independent steps, one per persisted setting, and sums up their results in one bool. A
 * step reads its value through PersistentSettingsReader and treats a reader exception as nothing
 * to carry over; a value that is there goes to KmdSettingsWriter, to a registry data store or,
 * through PersistedTextSetting, to a group of the settings tree. Failed writes are logged and make
 * the step's result false instead of ending the run. Power saving differs from the other steps:
 * without a value it calls a reset rather than leaving the live setting alone.
 */
#include "setup/support/win32/settings/PersistentSettingsApplier.h"

#include "core/sys/option/RegistryDataStore.h"
#include "core/sys/option/ValueOptions.h"
#include "core/sys/settings/PersistTree.h"
#include "core/sys/text/StringUtils.h"
#include "setup/support/win32/settings/KmdSettingsWriter.h"
#include "setup/support/win32/settings/PersistentSettingsReader.h"

#include <exception>
#include <string>

namespace vx::sys::win32::settings {

namespace {

// These numbers must match the keys of the table in PersistentSettingsReader.cpp. A number missing
// there raises UnknownFunctionalityException, which the steps catch as a reader exception, so a
// mismatch would look like a setting that is not persisted.
constexpr int VideoSettings = 0;
constexpr int PnpSettings = 3;
constexpr int PersistentDisplaySettings = 4;
constexpr int PowerSettings = 5;

// One text value of a group of the settings tree, read when made and stored by write.
class PersistedTextSetting {
public:
    PersistedTextSetting(std::string group, std::string valueName)
        : group_(std::move(group)), valueName_(std::move(valueName)) {
        PersistValues values;
        PersistTree(group_).read(values, PersistMachine);
        text_ = values.getString(valueName_, "");
    }
    void setText(const std::string& text) { text_ = text; }
    // Reads the group afresh and replaces the one value in it, so that the other values are
    // written back as they stand now, not as they stood at construction.
    void write() const {
        const PersistTree tree(group_);
        PersistValues values;
        tree.read(values, PersistMachine);
        values.setText(valueName_, text_);
        tree.write(values, PersistMachine);
    }

private:
    std::string group_;
    std::string valueName_;
    std::string text_;
};

PersistedTextSetting permanentPidsSetting() {
    return PersistedTextSetting("PnpSettings", "PermanentNazoPids");
}

PersistedTextSetting persistentDisplayPidsSetting() {
    return PersistedTextSetting("PersistentDisplaysSettings", "PIDs");
}

} // namespace

PersistentSettingsApplier::PersistentSettingsApplier() : Logged("PersistentSettingsApplier") {}

bool PersistentSettingsApplier::apply() {
    bool ok = applyBasicModeVideo();
    // The call stands left of &&, so a step runs even when ok is already false; with ok on the
    // left, the first failure would skip the remaining steps. If the first step fails and this one
    // succeeds, true && false keeps ok false.
    ok = applyLayoutsPersistentGlobally() && ok;
    ok = applyPersistentDisplays() && ok;
    ok = applyNeverRemovedDevices() && ok;
    ok = applyPowerSaving() && ok;
    return ok;
}

bool PersistentSettingsApplier::applyBasicModeVideo() {
    try {
        // The text must be exactly Yes, case included; anything else, an empty text too, ends the
        // step as a success without touching the driver key.
        if (PersistentSettingsReader(VideoSettings).read(L"DisableBasicModeVideo") != L"Yes")
            return true;
    } catch (const PersistentSettingsReader::Exception& failure) {
        VX_LOG(Logger::Verbose) << "basic-mode video not persisted: " << failure.what();
        return true;
    }
    // Constructing the writer already throws when the device key is absent. That and a failed
    // write share the base caught below, so either gives a warning and false.
    try {
        KmdSettingsWriter().setForceBasicModeVideo(2);
        VX_LOG(Logger::Info) << "basic-mode video forced off in the driver settings";
        return true;
    } catch (const KmdSettingsWriter::Exception& failure) {
        VX_LOG(Logger::Warn) << "basic-mode video not written: " << failure.what();
        return false;
    }
}

bool PersistentSettingsApplier::applyLayoutsPersistentGlobally() {
    std::wstring text;
    try {
        text = PersistentSettingsReader(VideoSettings).read(L"LayoutsPersistentGlobally");
    } catch (const PersistentSettingsReader::Exception& failure) {
        VX_LOG(Logger::Verbose) << "global layouts not persisted: " << failure.what();
        return true;
    }
    // The text is tested for being empty and nothing else; its wording does not affect the value
    // saved.
    if (text.empty())
        return true;
    try {
        option::RegistryDataStore store("Core", false);
        option::Bool globally("LayoutsPersistentGlobally", true, "");
        globally.set(true);
        globally.save(store);
        return true;
    } catch (const std::exception& failure) {
        VX_LOG(Logger::Info) << "global layouts not saved: " << failure.what();
        return false;
    }
}

bool PersistentSettingsApplier::applyPersistentDisplays() {
    std::wstring pids;
    try {
        pids = PersistentSettingsReader(PersistentDisplaySettings).read(L"PIDs");
        VX_LOG(Logger::Debug) << "persisted display ids: " << toNarrow(pids);
    } catch (const PersistentSettingsReader::Exception& failure) {
        VX_LOG(Logger::Debug) << "display ids not persisted: " << failure.what();
        return true;
    }
    if (pids.empty())
        return true;
    try {
        PersistedTextSetting setting = persistentDisplayPidsSetting();
        setting.setText(toNarrow(pids));
        setting.write();
        return true;
    } catch (const std::exception& failure) {
        VX_LOG(Logger::Info) << "display ids not saved: " << failure.what();
        return false;
    }
}

// Same sequence as applyPersistentDisplays, but the value changes its name on the way:
// NeverRemovePids of the pnp settings becomes PermanentNazoPids in the group PnpSettings.
bool PersistentSettingsApplier::applyNeverRemovedDevices() {
    std::wstring pids;
    try {
        pids = PersistentSettingsReader(PnpSettings).read(L"NeverRemovePids");
    } catch (const PersistentSettingsReader::Exception& failure) {
        VX_LOG(Logger::Verbose) << "permanent device ids not persisted: " << failure.what();
        return true;
    }
    if (pids.empty())
        return true;
    try {
        PersistedTextSetting setting = permanentPidsSetting();
        setting.setText(toNarrow(pids));
        setting.write();
        return true;
    } catch (const std::exception& failure) {
        VX_LOG(Logger::Info) << "permanent device ids not saved: " << failure.what();
        return false;
    }
}

// A reader exception is logged but does not end the step: mode stays empty and leads to the reset,
// just as a stored empty text does.
bool PersistentSettingsApplier::applyPowerSaving() {
    std::wstring mode;
    try {
        mode = PersistentSettingsReader(PowerSettings).read(L"EcoMode");
    } catch (const PersistentSettingsReader::Exception& failure) {
        VX_LOG(Logger::Debug) << "power saving not persisted: " << failure.what();
    }
    try {
        if (mode.empty()) {
            resetPowerSaving();
            return true;
        }
        option::RegistryDataStore store(PersistTree("VextrelManager"), "Power", false, false);
        option::String ecoMode("EcoMode", "", "", "");
        ecoMode.set(toNarrow(mode));
        ecoMode.save(store);
        return true;
    } catch (const std::exception& failure) {
        // The reset's failure too is reported here rather than escaping: the installation that
        // applies these settings must go on.
        VX_LOG(Logger::Error) << "power saving not saved: " << failure.what();
        return false;
    }
}

void PersistentSettingsApplier::resetPowerSaving() {
    option::RegistryDataStore store("VextrelManager", false);
    option::String("Power", "", "", "").remove(store);
}

} // namespace vx::sys::win32::settings
