/*
 * Declares doubles that let viewer code run without a device. Tests fill in public fields, hand
 * the fake control to the code under test and afterwards read its counters and recorded lists. The
 * store works the same way, with seed() preparing values and writes() showing whether the code
 * under test stored anything. The canvas window accepts what it is given and keeps none of it.
 */
#pragma once
// Test support for the viewer tests: an option store in memory and a device control that
// answers from its fields and records what it was told. Never part of a deliverable.

#include "core/dez/update/ICanvasViewer.h"
#include "core/sys/option/DataStore.h"
#include "core/viewer/device/NazoControl.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vx::viewer::nazo::test {

// Keeps every value with the origin it was written with; seed() stores machine values.
class MemoryStore : public sys::option::DataStore {
public:
    DataStore* child(const std::string& name, bool create) override;
    // Memory is the only copy, so there is nothing to read again.
    void reload() override {}
    void valueNames(std::vector<std::string>& names) override;
    void childNames(std::vector<std::string>& names) override;
    Value get(const std::string& name, sys::option::Scope scope) override;
    void set(const std::string& name, const std::string& text, sys::option::Origin origin,
             sys::option::Scope scope) override;
    void remove(const std::string& name) override;

    // Bypasses the write counter, so a test can prepare values and still expect writes() to be 0
    // if the code stores nothing.
    void seed(const std::string& name, const std::string& text,
              sys::option::Origin origin = sys::option::MachineStore);
    // Looks at values only; a child store of that name does not count.
    bool has(const std::string& name) const { return values_.count(name) != 0; }
    std::string text(const std::string& name) const;
    // How many values were set, seeds not counted.
    std::size_t writes() const { return writes_; }

private:
    std::map<std::string, Value> values_;
    std::size_t writes_ = 0;
    // Owns the children, so pointers from child() last until remove() or the end of this store.
    std::map<std::string, std::unique_ptr<MemoryStore>> children_;
};

// A device window that only counts what reaches it.
class RecordingCanvasViewer : public dez::update::ICanvasViewer {
public:
    // Placement, surfaces and frames are discarded and success is reported, so callers go down
    // their normal path.
    bool setPlacement(const dez::update::CanvasPlacement&) override { return true; }
    bool addSurface(std::uint8_t, const sys::Surface*) override { return true; }
    bool removeSurface(std::uint8_t) override { return true; }
    bool setCanvasState(const sys::CompositionMap&) override { return true; }
    bool render(std::uint32_t, const sys::DamageMap&, const dez::update::FrameInfo&) override {
        return true;
    }
    bool signalIdle() override { return true; }
    bool deliverMessage(const dez::update::CanvasMessage&) override { return true; }
};

// Plays both the device control and its DDC/CI side, so a single object serves both interfaces.
// The state field acts as the cable: any value other than NazoConnectedWithMonitorConnected makes
// EDID reads fail, leaves timing lists unfilled and makes isModeSupported() false.
class FakeNazoControl : public NazoControl, public IDdcCiDisplayDevice {
public:
    std::string getName() const override { return name; }
    std::uint32_t getProductId() const override { return productId; }
    std::int32_t getState() const override { return state; }
    bool readEdid(sys::Edid& out) override;
    void getTimingLists(TimingLists& lists) override;
    ConnectorInfo getConnectorInfo() const override { return connector; }
    sys::VideoMode getCurrentMode() const override { return currentMode; }
    bool isModeSupported(const sys::VideoMode& mode) const override;
    bool isModeAllowed(const sys::VideoMode&) const override { return modeAllowed; }
    // Modes are appended, so a test can check the order of blanking changes as well as the last
    // one.
    void setBlankingMode(nazotypes::BlankingMode::Enum mode) override {
        blankingModes.push_back(mode);
    }
    void setMode(const sys::VideoMode& mode, bool reportRestriction) override;
    // Hands out a reference to a member, valid only while this object lives.
    dez::update::ICanvasViewer& getDeviceWindow() override { return window; }
    IDdcCiDisplayDevice& getDdcCiDisplayDevice() override { return *this; }
    void setDrawFlag(bool text) override { drawFlags.push_back(text); }
    void setRenderFlag(bool video) override { renderFlags.push_back(video); }
    bool supportsFeature() const override { return true; }
    std::int32_t getFeatureLevel() const override { return 0; }
    sys::VersionTriple getFirmwareVersion() const override { return {}; }
    sys::WeakIdentity getArrival() const override { return arrival; }
    std::uint32_t getValue() const override { return value; }
    void setValue(std::uint32_t v) override { value = v; }
    // DDC/CI transfers fail in both directions and leave the buffer untouched.
    bool ddcCiWrite(std::uint8_t*, std::uint8_t) override { return false; }
    bool ddcCiRead(std::uint8_t*, std::uint8_t) override { return false; }

    std::string name = "USB_1a2b-0001";
    std::uint32_t productId = 0x1a2b;
    // Connected from the start, yet readEdid() still fails until edidAnswers is filled.
    std::int32_t state = nazoState::NazoConnectedWithMonitorConnected;
    // Answers of readEdid in turn; when they run out, the last answer repeats.
    std::vector<sys::Edid> edidAnswers;
    // Counts failed attempts too. A read made while the monitor is absent therefore also uses up a
    // turn in edidAnswers.
    std::size_t edidReads = 0;
    TimingLists timings;
    std::size_t timingListCalls = 0;
    ConnectorInfo connector;
    sys::VideoMode currentMode;
    // Depths at which every timing is supported.
    std::vector<std::int32_t> supportedDepths = {16, 24};
    // Independent of supportedDepths: a mode can be supported and still not allowed, which is the
    // default at 16 and 24 bits.
    bool modeAllowed = false;
    std::uint32_t value = 0;
    sys::WeakIdentity arrival;
    RecordingCanvasViewer window;

    std::vector<nazotypes::BlankingMode::Enum> blankingModes;
    std::vector<bool> drawFlags;
    std::vector<bool> renderFlags;
    // Each mode with its reportRestriction argument, in call order; the latest mode is also in
    // currentMode.
    std::vector<std::pair<sys::VideoMode, bool>> modesSet;
};

} // namespace vx::viewer::nazo::test
