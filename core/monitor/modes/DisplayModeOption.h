#pragma once
// A display-mode option: "WxH[xD[@F]]" or a mode name ("SXGA", "1080p", ...).

#include "core/monitor/modes/DisplayMode.h"
#include "core/sys/option/Map.h"
#include "core/sys/option/Option.h"

namespace vx::sys::option {

class DisplayMode : public SingleOption {
public:
    // Not valid until a mode is set, loaded or parsed.
    DisplayMode(std::string name, const ::vx::sys::DisplayMode& defaultMode, std::string help);

    std::unique_ptr<Option> clone() const override { return std::make_unique<DisplayMode>(*this); }
    // A rejected text consumes nothing (count 0) and changes nothing.
    void parseArgs(std::int32_t& count, const char* const* args) override;
    // The mode's text when valid, else the empty text.
    std::string valueText() const override;
    // A stored text that does not parse makes the option invalid with the store's origin and
    // keeps the mode.
    void loadFrom(DataStore& store, const std::string& name) override;
    void saveTo(DataStore& store, const std::string& name) const override;

    const ::vx::sys::DisplayMode& get() const { return mode_; }
    bool isValid() const { return valid_; }
    void set(const ::vx::sys::DisplayMode& mode);

private:
    bool valid_ = false;
    ::vx::sys::DisplayMode mode_;
};

template <> std::unique_ptr<DisplayMode> makeEmptyEntry<DisplayMode>(const std::string& key);

} // namespace vx::sys::option
