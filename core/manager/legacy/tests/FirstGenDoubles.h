/*
 * Stands in for device hardware with scripted answers. A test fills the manager's map of devices
 * and adjusts one log; each successful open makes a new facade on that same log. Mode, page count,
 * probe result and EDID are read from the log at the time of the call, so a test can change them
 * while a facade is open, and many of the calls made come back in it as short strings. Shared
 * ownership keeps the log readable after the facade is destroyed.
 */
#pragma once
// A facade that records what it is asked, and a Nazo manager that opens such facades for the
// devices the test declares present. Used on one thread at a time (the device lock orders them).

#include "core/legacy/device/Nazo.h"
#include "core/manager/nazomanager/NazoManager.h"
#include "core/sys/errors/Exceptions.h"
#include "core/sys/properties/PropertiesRegistrar.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vx::nazo::test {

// A registrar that takes no property sources and delivers nothing.
struct NoRegistrar : sys::properties::PropertiesRegistrar {
    bool deliversRequests() const override { return false; }
    void addSource(Source*) override {}
    void removeSource(Source*) override {}
    void addHandler(Handler*) override {}
    void removeHandler(Handler*) override {}
    // The function passed in is dropped without being called, so work that a caller wraps in a
    // delivery does not happen here.
    void deliver(sys::properties::PropertiesEvents*, const std::function<void()>&) override {}
};

// Starts as a two-page device in 640 × 480 at 60 Hz with 16 bits, a depth that isModeSupported
// accepts.
struct FacadeLog {
    std::vector<std::string> calls;
    std::vector<std::uint16_t> i2cAddresses;
    std::int32_t pages = 2;
    sys::VideoMode mode{sys::VideoTiming(640, 480, 60), 16};
    MonitorProbe probe{1, 1, 7};
    // What the monitor answers; empty: no EDID.
    std::vector<std::uint8_t> edid;
    bool failDrawing = false;
    // Answers whether a call starts with the prefix, not how many do. Choose the prefix long
    // enough: "draw" also matches "drawPage 0", while "draw q" finds surface draws alone.
    bool count(const std::string& prefix) const {
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0)
                return true;
        return false;
    }
};

class RecordingFacade : public Nazo {
public:
    explicit RecordingFacade(std::shared_ptr<FacadeLog> log) : log_(std::move(log)) {}
    bool readI2c(std::uint16_t address, std::vector<std::uint8_t>& buffer) override {
        log_->i2cAddresses.push_back(address);
        // Fills the buffer at the size the caller gave it, so a read succeeds for every address
        // and length, even an empty one.
        std::fill(buffer.begin(), buffer.end(), std::uint8_t{0x5A});
        return true;
    }
    bool writeI2c(std::uint16_t address, std::vector<std::uint8_t>&) override {
        log_->i2cAddresses.push_back(address);
        return true;
    }
    sys::VideoMode getMode() const override { return log_->mode; }
    void setMode(const sys::VideoMode& mode) override {
        // The mode lives in the log and not in the facade, so a facade opened later still reports
        // the mode set through an earlier one.
        log_->mode = mode;
        log_->calls.push_back("setMode");
    }
    bool isModeSupported(const sys::VideoMode& mode) override {
        return mode.bitsPerPixel == 16 || mode.bitsPerPixel == 24;
    }
    MonitorProbe probeMonitor() override { return log_->probe; }
    bool readEdid(EdidBuffer& out) override {
        // An EDID larger than the caller's buffer counts as no answer, which keeps the copy below
        // within bounds. On false, the output is left untouched.
        if (log_->edid.empty() || log_->edid.size() > sizeof out.bytes)
            return false;
        std::copy(log_->edid.begin(), log_->edid.end(), out.bytes);
        out.length = static_cast<std::int32_t>(log_->edid.size());
        return true;
    }
    void setBlankingMode(BlankingMode mode) override {
        log_->calls.push_back("blank " + std::to_string(mode));
    }
    void setLineCopy(std::uint8_t on) override {
        log_->calls.push_back("render " + std::to_string(on));
    }
    void enableCache() override { log_->calls.push_back("cache on"); }
    void disableCache() override { log_->calls.push_back("cache off"); }
    void setRenderMode(std::uint32_t, std::int32_t) override {}
    void drawSurface(const NazoRect&, const sys::Surface&, std::uint8_t quality) override {
        // Thrown before the call is recorded, so a failed draw leaves no "draw q" entry. The flag
        // stays set until the test clears it.
        if (log_->failDrawing)
            throw sys::ErrorCodeException(5);
        log_->calls.push_back("draw q" + std::to_string(quality));
    }
    // Leaves no entry, unlike fillRectRgb, so a test cannot tell from the log that this fill took
    // place.
    void fillRect565(const NazoRect&, std::uint16_t) override {}
    void copyRect(const NazoRect&, NazoPoint, std::int32_t page) override {
        log_->calls.push_back("copy " + std::to_string(page));
    }
    void fillRectRgb(const NazoRect&, std::uint32_t) override { log_->calls.push_back("fill"); }
    bool flush(bool, bool) override {
        log_->calls.push_back("flush");
        return true;
    }
    bool isIdle() override { return true; }
    std::int32_t pageCount() const override { return log_->pages; }
    void setDrawPage(std::int32_t page) override {
        drawPage_ = page;
        log_->calls.push_back("drawPage " + std::to_string(page));
    }
    std::int32_t drawPage() const override { return drawPage_; }
    void setDisplayPage(std::int32_t page, std::uint32_t) override {
        shownPage_ = page;
        log_->calls.push_back("showPage " + std::to_string(page));
    }
    std::int32_t displayPage() const override { return shownPage_; }
    std::uint32_t readDeviceChecksum() override { return 0; }
    // Reports a match without writing either output value; they keep what the caller put there.
    bool verifyDisplayedFrame(std::uint32_t&, std::uint32_t&) override { return true; }
    std::uint32_t deviceKind() const override { return 0x01000120; }

private:
    std::shared_ptr<FacadeLog> log_;
    // The pages belong to the facade, not to the log: each newly opened one begins with drawing
    // and display both on page 0.
    std::int32_t drawPage_ = 0;
    std::int32_t shownPage_ = 0;
};

class FacadeNazoManager : public NazoManager {
public:
    struct Known {
        bool present = true;
        std::string client;
        bool opens = true;
    };
    void start() override {}
    std::vector<AdapterInfo> listDevices(std::uint32_t) override { return {}; }
    AdapterInfo describeDevice(const std::string& name) override {
        AdapterInfo info;
        info.name = name;
        // Throws std::out_of_range for a name the test has not declared, where isPresent just
        // answers false.
        info.address = devices.at(name).client;
        return info;
    }
    bool isPresent(const std::string& name) override {
        const auto found = devices.find(name);
        return found != devices.end() && found->second.present;
    }
    std::unique_ptr<Nazo> openDevice(const std::string& name, bool,
                                     FacadeRemovalCallback callback) override {
        // The count and the callback are taken before the checks, so an attempt that throws is
        // counted too and replaces the callback of an earlier open.
        ++opens;
        releaseAsked = std::move(callback);
        // The lookup with [] cannot add an entry, because isPresent has already found the name by
        // then.
        if (!isPresent(name) || !devices[name].opens)
            throw sys::ErrorCodeException(5);
        return std::make_unique<RecordingFacade>(log);
    }
    void closeDevice(const std::string& name) override {
        // Records the request alone: the device stays in the map and can be opened again. Each
        // entry has its calling thread at the same index in closingThreads.
        closed.push_back(name);
        closingThreads.push_back(std::this_thread::get_id());
    }

    std::map<std::string, Known> devices;
    std::shared_ptr<FacadeLog> log = std::make_shared<FacadeLog>();
    int opens = 0;
    FacadeRemovalCallback releaseAsked;
    std::vector<std::string> closed;
    std::vector<std::thread::id> closingThreads;
};

} // namespace vx::nazo::test
