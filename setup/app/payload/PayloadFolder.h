#pragma once
// The folder Setup unpacks its payload into: new, private to the administrators and the system,
// below the system's temporary folder under a name no one can foresee (createPrivateFolder),
// scheduled for deletion at the next restart in case Setup cannot remove it, and removed with
// everything in it when the holder goes.

#include "core/sys/logger/Logged.h"

#include <string>

namespace vx::app::setupInstall {

class PayloadFolder : public sys::Logger::Logged {
public:
    PayloadFolder();
    ~PayloadFolder() override;
    PayloadFolder(const PayloadFolder&) = delete;
    PayloadFolder& operator=(const PayloadFolder&) = delete;

    // False when a folder is held already or none can be made (the path stays empty).
    bool create();
    // Ends with a backslash; empty until create succeeded.
    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
};

} // namespace vx::app::setupInstall
