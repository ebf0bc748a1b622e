#pragma once
// The installers that Setup's installation step runs one after another: each checks its payload
// before anything runs, carries its installation out, and can undo it.

namespace vx::app::setupInstall {

enum InstallerResult : int {
    Success = 0,
    RestartRequired = 1,
    Failure = 2,
    NothingToDo = 3,
};

class Installer {
public:
    virtual ~Installer() = default;
    virtual InstallerResult run() = 0;
    virtual InstallerResult uninstall() = 0;
    virtual InstallerResult isValid() = 0;
};

// Fills an installer slot that has nothing to install.
class NullInstaller final : public Installer {
public:
    InstallerResult run() override { return NothingToDo; }
    InstallerResult uninstall() override { return NothingToDo; }
    InstallerResult isValid() override { return NothingToDo; }
};

} // namespace vx::app::setupInstall
