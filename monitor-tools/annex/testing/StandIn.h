#pragma once
// Test support: the stand-in add-on library beside the test program, its scripting entries, a
// trust model and a clock that tests move by hand.

#include "monitor-tools/annex/ApiDllLoader.h"
#include "monitor-tools/annex/standin/StandInScript.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vx::annex::test {

// The absolute path of the stand-in ("AnnexApi.dll" beside the test program).
std::string standInPath();

// Lets in exactly the files it was given.
class TrustedFiles final : public ILibraryTrust {
public:
    explicit TrustedFiles(std::set<std::string> paths) : paths_(std::move(paths)) {}
    std::uint32_t check(const std::string& path) const override;

private:
    std::set<std::string> paths_;
};

class ManualClock {
public:
    std::uint64_t now = 0;
    std::function<std::uint64_t()> function() {
        return [this] { return now; };
    }
};

// The stand-in's scripting entries, from a handle of its own on the library (the same loaded
// image as the loader's). Resets the stand-in when made.
class StandIn {
public:
    StandIn();
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    NazoDisplay addDisplay(std::uint32_t pid, const char* name, const char* serial = "",
                           std::uint32_t width = 1920, std::uint32_t height = 1080);
    void setExecutionState(NazoDisplay display, std::uint32_t state);
    void setAdapter(NazoDisplay display, std::int32_t label, std::uint32_t deviceIndex,
                    std::uint32_t flags);
    void setUIString(NazoDisplay display, std::uint32_t id, const char16_t* text);
    void setPanelValue(NazoDisplay display, std::uint32_t property, std::uint32_t value);
    void postNotification(std::uint32_t kind, NazoDisplay display, std::uint32_t extra = 0);
    void postPanelSettings(NazoDisplay display, std::uint32_t source, std::uint32_t state,
                           const std::vector<PanelSetting>& entries);
    void setResult(const char* entry, std::int32_t result);
    // The logged calls whose line begins with that entry name ("" for all), in order.
    std::vector<std::string> calls(const std::string& entry = "") const;

private:
    void* library_ = nullptr;
    standin::ResetEntry reset_ = nullptr;
    standin::AddDisplayEntry addDisplay_ = nullptr;
    standin::SetExecutionStateEntry setExecutionState_ = nullptr;
    standin::SetAdapterEntry setAdapter_ = nullptr;
    standin::SetUIStringEntry setUIString_ = nullptr;
    standin::SetPanelValueEntry setPanelValue_ = nullptr;
    standin::PostNotificationEntry postNotification_ = nullptr;
    standin::PostPanelSettingsEntry postPanelSettings_ = nullptr;
    standin::SetResultEntry setResult_ = nullptr;
    standin::CallLogEntry callLog_ = nullptr;
};

} // namespace vx::annex::test
