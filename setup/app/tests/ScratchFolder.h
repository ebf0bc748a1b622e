#pragma once
// A fresh folder below the temporary folder of the file-system model (of the machine under
// wine) for each case, with files written and read through the platform layer.

#include "os/Error.h"
#include "os/FileStream.h"
#include "os/FileSystem.h"
#include "os/Testing.h"
#include "setup/support/win32/FileOperations.h"
#include "setup/support/win32/PathText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vx::tk::installer::test {

class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sys::win32::getTempPath(base_));
        base_ = sys::makeUniqueFilePath(base_, L"vx-app-", L"d");
        ASSERT_TRUE(os::files::createFolder(base_));
    }
    void TearDown() override { removeTree(base_); }

    std::wstring at(const std::wstring& name) const { return sys::joinPath(base_, name); }

    static void write(const std::wstring& path, const std::string& bytes) {
        os::files::FileStream file;
        ASSERT_TRUE(file.open(path, os::files::StreamMode::Write)) << os::lastError();
        ASSERT_TRUE(file.write(bytes.data(), bytes.size()));
        ASSERT_TRUE(file.close());
    }
    static std::string read(const std::wstring& path) {
        os::files::FileStream file;
        if (!file.open(path, os::files::StreamMode::Read))
            return "<missing>";
        std::string bytes(1 << 16, '\0');
        std::size_t done = 0;
        EXPECT_TRUE(file.read(bytes.data(), bytes.size(), done));
        bytes.resize(done);
        return bytes;
    }
    // Every file and folder below the folder, as paths relative to it ("a\b"), folders first
    // at each level.
    static std::vector<std::wstring> tree(const std::wstring& folder) {
        std::vector<std::wstring> found;
        for (const os::files::Entry& entry : os::files::findEntries(folder, L"*")) {
            found.push_back(entry.name);
            if (entry.folder)
                for (const std::wstring& below : tree(sys::joinPath(folder, entry.name)))
                    found.push_back(entry.name + L"\\" + below);
        }
        return found;
    }
    static void removeTree(const std::wstring& folder) {
        for (const os::files::Entry& entry : os::files::findEntries(folder, L"*")) {
            const std::wstring path = sys::joinPath(folder, entry.name);
            if (entry.folder)
                removeTree(path);
            else
                os::files::deleteFile(path);
        }
        os::files::removeFolder(folder);
    }

    os::testing::ScopedSystemRoot root_;
    std::wstring base_;
};

} // namespace vx::tk::installer::test
