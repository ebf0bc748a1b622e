#pragma once
// The world of the archive fuzz targets: a private file-system model in which each input is
// written as an archive and extracted into one folder, after which nothing may have appeared
// anywhere but in that folder. The folder holds a planted junction ("A", the first folder name
// of the seed archives) and a planted file link ("top.txt"), whose targets nothing may reach.

#include "os/FileStream.h"
#include "os/FileSystem.h"
#include "os/Testing.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace vx::tk::installer::fuzz {

inline constexpr const wchar_t* FuzzFolder = L"C:\\Windows\\Temp\\fuzz";
inline constexpr const wchar_t* FuzzOutput = L"C:\\Windows\\Temp\\fuzz\\out";
inline constexpr const wchar_t* FuzzLinkedFolder = L"C:\\Windows\\Temp\\fuzz\\linked";
inline constexpr const wchar_t* FuzzLinkedFile = L"C:\\Windows\\Temp\\fuzz\\linked.txt";

class ArchiveFuzzWorld {
public:
    ArchiveFuzzWorld() {
        os::files::createFolder(FuzzFolder);
        os::files::createFolder(FuzzLinkedFolder);
        os::files::FileStream file;
        if (!file.open(FuzzLinkedFile, os::files::StreamMode::Write) || !file.close())
            __builtin_trap();
        drives_ = std::filesystem::path(os::testing::modelFilePath(L"C:\\")).parent_path();
    }

    // The input as the archive file, and an empty output folder; false when the machine cannot
    // store it (a full disk says nothing about the code under test).
    bool prepare(const std::wstring& archive, const std::uint8_t* data, std::size_t size) {
        os::files::FileStream file;
        if (!file.open(archive, os::files::StreamMode::Write) || !file.write(data, size) ||
            !file.close())
            return false;
        os::files::createFolder(FuzzOutput);
        if (!os::testing::plantFileLink(std::wstring(FuzzOutput) + L"\\A", FuzzLinkedFolder) ||
            !os::testing::plantFileLink(std::wstring(FuzzOutput) + L"\\top.txt", FuzzLinkedFile))
            __builtin_trap();
        return true;
    }

    // Traps when anything but the archive and the output folder was written, then clears the
    // output.
    void check(const std::wstring& archiveName) {
        for (const auto& drive : std::filesystem::directory_iterator(drives_))
            if (drive.path().filename() != "c")
                __builtin_trap();
        const std::set<std::wstring> allowed{archiveName, L"out", L"linked", L"linked.txt"};
        for (const os::files::Entry& entry : os::files::findEntries(FuzzFolder, L"*"))
            if (allowed.count(entry.name) == 0)
                __builtin_trap();
        // Nothing went through the planted links.
        std::uint32_t attributes = 0;
        if (!os::files::findEntries(FuzzLinkedFolder, L"*").empty() ||
            !os::files::attributes(FuzzLinkedFile, attributes) ||
            os::files::findEntries(FuzzFolder, L"linked.txt").at(0).size != 0)
            __builtin_trap();
        const std::set<std::wstring> temporary{L"fuzz"};
        for (const os::files::Entry& entry : os::files::findEntries(L"C:\\Windows\\Temp", L"*"))
            if (temporary.count(entry.name) == 0)
                __builtin_trap();
        const std::set<std::wstring> top{L"Windows", L"Program Files", L"Program Files (x86)"};
        for (const os::files::Entry& entry : os::files::findEntries(L"C:\\", L"*"))
            if (top.count(entry.name) == 0)
                __builtin_trap();
        std::error_code ignored;
        std::filesystem::remove_all(os::testing::modelFilePath(FuzzOutput), ignored);
    }

private:
    os::testing::ScopedSystemRoot root_;
    std::filesystem::path drives_;
};

} // namespace vx::tk::installer::fuzz
