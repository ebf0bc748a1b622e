#pragma once
// A file under another extension for the length of one step: the core installer may lie under a
// name without ".exe", which Windows needs to start it as a program. The copy lies next to the
// source, is held against change and then compared with it byte for byte before it is used, and
// lives as long as the object.

#include "core/sys/logger/Logged.h"
#include "setup/app/files/HeldFile.h"

#include <string>

namespace vx::tk::installer {

class TemporaryCopy : public virtual sys::Logger::Logged {
public:
    // Copies path to the same name with extension (".exe") unless it has that extension
    // already (compared with letter case). Never throws: a failed copy (an existing file of
    // the new name is not overwritten) is logged and leaves the source as the usable path.
    TemporaryCopy(const std::wstring& path, const std::wstring& extension);
    // Removes the copy, if one was made; a failure is logged.
    ~TemporaryCopy() override;
    TemporaryCopy(const TemporaryCopy&) = delete;
    TemporaryCopy& operator=(const TemporaryCopy&) = delete;

    // The copy when one was made, else the source path.
    const std::wstring& getPath() const { return usablePath_; }

private:
    std::wstring sourcePath_;
    std::wstring usablePath_;
    HeldFile held_;
};

// The part of the path's file name from its last "." on, empty for a name without a dot, "." or
// "..".
std::wstring pathExtension(const std::wstring& path);

} // namespace vx::tk::installer
