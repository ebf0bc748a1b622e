#pragma once
// One display of an add-on client, created by the client for each display that the library
// reports for one of its product ids.

#include "monitor-tools/annex/AnnexApi.h"

#include <cstdint>
#include <string>

namespace vx::annex {

class Nazo {
public:
    // Reads the display's identity record.
    explicit Nazo(NazoDisplay display);
    virtual ~Nazo() = default;
    Nazo(const Nazo&) = delete;
    Nazo& operator=(const Nazo&) = delete;

    // Once per pump pass while the library is loaded.
    virtual void tick() = 0;
    virtual void onPanelSettings(const PanelSettings& settings) = 0;
    virtual void onDisplayChanged(std::uint32_t kind, std::uint32_t extra) = 0;

    NazoDisplay display() const { return display_; }
    const NazoId& nazoId() const { return nazoId_; }
    // The identity record's name, used in log lines.
    std::string name() const;

private:
    NazoDisplay display_;
    NazoId nazoId_;
};

} // namespace vx::annex
