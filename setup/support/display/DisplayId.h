#pragma once
// The identity of a display device as the platform's device enumeration reports it. Windows
// numbers its display devices by enumeration order, which changes as adapters come and go; the
// identity's other fields tell whether a device seen now is one seen before.

#include "core/sys/object/Identity.h"
#include "os/DisplayConfig.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace vx::sys::display {

class DisplayId : public Identity {
public:
    explicit DisplayId(const std::string& name) : Identity(name, std::string(), nullptr) {}
    DisplayId(const DisplayId&) = default;
    DisplayId& operator=(const DisplayId&) = default;
    ~DisplayId() override = default;

    virtual std::int32_t displayNumber() const = 0;
    virtual std::int32_t displayDeviceIndex() const = 0;
    virtual std::int32_t enumerationIndex() const = 0;
    virtual std::string deviceName() const = 0;
    virtual std::string toString() const = 0;
    virtual std::string toShortString() const = 0;
    virtual std::string deviceKey() const = 0;
};

// The long text.
std::ostream& operator<<(std::ostream& stream, const DisplayId& id);

class GdiDisplayId : public DisplayId {
public:
    // Numbers 0, strings empty but the device name.
    explicit GdiDisplayId(const std::string& deviceName = std::string());
    GdiDisplayId(const GdiDisplayId&) = default;
    GdiDisplayId(GdiDisplayId&&) = default;
    GdiDisplayId& operator=(const GdiDisplayId&) = default;
    GdiDisplayId& operator=(GdiDisplayId&&) = default;

    std::int32_t displayNumber() const override { return displayNumber_; }
    std::int32_t displayDeviceIndex() const override { return displayDeviceIndex_; }
    std::int32_t enumerationIndex() const override { return enumerationIndex_; }
    std::string deviceName() const override { return deviceName_; }
    // "Mirror" for a mirroring device, else "DisplayId: " and the number.
    std::string toShortString() const override;
    // The short text, " displayDeviceIndex: " and the index, " Name: " and the device name.
    std::string toString() const override;
    std::string deviceKey() const override { return deviceKey_; }
    virtual std::string deviceString() const { return deviceString_; }
    virtual std::string deviceId() const { return deviceId_; }

    // Number, name, key, description and device id equal; the indexes are not compared.
    bool equals(const GdiDisplayId& other) const;
    // The same key, index and device id: the same device, perhaps renumbered or renamed.
    bool sameDevice(const GdiDisplayId& other) const;
    void assign(const GdiDisplayId& other) { *this = other; }

private:
    friend GdiDisplayId makeGdiDisplayId(const os::display::DisplayDeviceRecord&, std::int32_t,
                                         std::int32_t, std::int32_t);

    // -1 for a mirroring-driver device, else 1, 2, 3, ... in enumeration order.
    std::int32_t displayNumber_ = 0;
    std::int32_t displayDeviceIndex_ = 0;
    std::int32_t enumerationIndex_ = 0;
    std::string deviceKey_;
    std::string deviceString_;
    std::string deviceId_;
    std::string deviceName_;
};

// Every text is taken up to its terminating zero, or to the end of its field when it has none.
GdiDisplayId makeGdiDisplayId(const os::display::DisplayDeviceRecord& record,
                              std::int32_t displayDeviceIndex, std::int32_t displayNumber,
                              std::int32_t enumerationIndex);

// The fallback VGA device: a registry key whose second-to-last part is "VgaSave", and no
// description.
bool isVgaSave(const GdiDisplayId& id);

} // namespace vx::sys::display
