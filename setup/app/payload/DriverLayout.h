#pragma once
// The payload's layout text: which driver folders the payload holds for which platform and
// system, and where DPInst lies. Lines are words separated by runs of spaces; a word that begins
// with a double quote runs to the next one, quotes kept. "DRIVER description platform system
// folder" and "DPINST platform path" are read, every other line is ignored.

#include <cstddef>
#include <string>
#include <vector>

namespace vx::app::setupInstall {

enum LayoutPlatform : int { PlatformX86 = 0, PlatformX64 = 1, PlatformNone = 2 };

struct DriverEntry {
    bool valid = false;
    std::wstring folder;
    std::wstring description;
    int platform = PlatformNone;
    // A Windows version index, 0 for a name the layout does not know.
    int system = 0;
};

struct DpInstEntry {
    bool valid = false;
    std::wstring path;
    int platform = PlatformNone;
};

// The running system the layout is read for.
struct LayoutSystem {
    int platform = PlatformX86;
    int versionIndex = 0;
};

class DriverLayout {
public:
    DriverLayout() = default;
    DriverLayout(const std::vector<std::wstring>& lines, const LayoutSystem& system);

    const std::vector<DriverEntry>& entries() const { return entries_; }
    std::size_t driverCount() const { return entries_.size(); }
    // std::out_of_range "invalid index to getDriverPath" past the end.
    const std::wstring& getDriverPath(std::size_t index) const;
    bool hasDpInst() const { return hasDpInst_; }
    // Empty when the layout names none for this platform.
    const std::wstring& dpInstPath() const { return dpInstPath_; }
    int dpInstPlatform() const { return dpInstPlatform_; }

private:
    std::vector<DriverEntry> entries_;
    bool hasDpInst_ = false;
    std::wstring dpInstPath_;
    int dpInstPlatform_ = PlatformNone;
};

// The words of one line; an opening quote without a closing one ends the words there.
std::vector<std::wstring> layoutWords(const std::wstring& line);
// "x86" 0, "x64" 1, anything else 2.
int layoutPlatform(const std::wstring& word);
// The Windows version index of a system name ("win7" 7, ...), 0 for an unknown name.
int layoutSystem(const std::wstring& word);
DriverEntry parseDriverLine(const std::vector<std::wstring>& words, int runningVersionIndex);
DpInstEntry parseDpInstLine(const std::vector<std::wstring>& words);

} // namespace vx::app::setupInstall
