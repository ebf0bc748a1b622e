#pragma once
// Whether a restart is needed at once and whether one is to be suppressed: flags that the core
// product's installer and Setup exchange in the volatile key below this build's core key, gone
// at the next restart. Every call goes to the registry; nothing is thrown.

#include <functional>
#include <string>

namespace vx::tk::installer {

class IRebootProperties {
public:
    virtual ~IRebootProperties() = default;
    // False (suppressed false) when "SuppressReboot" cannot be read; message is for the log.
    virtual bool isRebootSuppressed(bool& suppressed, std::string& message) = 0;
    virtual bool setRebootSuppressed(bool suppress, std::string& message) = 0;
    // Tells the installed core product, through its installer API library.
    virtual bool setSoftwareRequiresReboot(bool required) = 0;
    // True only for the text "1".
    virtual bool isRebootNeededNow() = 0;
    virtual bool setRebootNeededNow(bool needed) = 0;
};

class RebootProperties : public IRebootProperties {
public:
    // Tells the installed core product through the installer API library's binding.
    RebootProperties();
    // Tells it through the given function instead.
    explicit RebootProperties(std::function<bool(bool)> softwareRequiresReboot);

    bool isRebootSuppressed(bool& suppressed, std::string& message) override;
    bool setRebootSuppressed(bool suppress, std::string& message) override;
    bool setSoftwareRequiresReboot(bool required) override;
    bool isRebootNeededNow() override;
    bool setRebootNeededNow(bool needed) override;

private:
    std::function<bool(bool)> softwareRequiresReboot_;
};

} // namespace vx::tk::installer
