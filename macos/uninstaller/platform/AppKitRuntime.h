#pragma once
// The application runtime of macOS: AppleScriptKit and AppKit.

#include "macos/uninstaller/ApplicationRuntime.h"

namespace vx::macos {

class AppKitRuntime final : public IApplicationRuntime {
public:
    void initializeScriptRuntime() override;
    int runApplication(int argumentCount, const char** arguments) override;
};

} // namespace vx::macos
