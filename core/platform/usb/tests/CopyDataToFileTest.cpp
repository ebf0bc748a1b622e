/*
 * Checks the handle that passes USB calls on to a wrapped handle and records successful
 * synchronous writes in capture files. The tests write through it to a scripted device, then
 * compare the files byte by byte or by size. They share the same ten file names in one debug
 * directory, so each test deletes the files before it creates a capturing handle.
 */
#include "core/platform/usb/handles/CopyDataToFileUsbHandleImpl.h"
#include "core/platform/usb/tests/ScriptedAdapter.h"
#include "core/sys/tests/engines/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vx::sys::usb {
namespace {

namespace fs = std::filesystem;

std::string debugFolder() {
    return (fs::path(test::systemRootFolder()) / "debug").string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Covers the ten names in use, numbers 0 to 9. Files left by an earlier test could otherwise
// satisfy the existence check or distort the sizes.
void removeCaptureFiles() {
    for (int i = 0; i < 10; ++i)
        fs::remove(fs::path(debugFolder()) / ("Vx3UsbData_" + std::to_string(i) + ".log"));
}

TEST(CopyDataToFile, SynchronousWritesAreRecordedInTheDebugDirectory) {
    removeCaptureFiles();
    ScriptedAdapter adapter;
    const auto capture = makeCopyDataToFileHandle(adapter.handle);
    const std::string file = (fs::path(debugFolder()) / "Vx3UsbData_0.log").string();
    ASSERT_TRUE(fs::exists(file)) << "capture files go to the debug directory";

    std::vector<char> small(1000, 'a');
    std::vector<char> large(65536, 'b');
    EXPECT_EQ(capture->writeSync(0x01, small.data(), 1000, 1000), 1000);
    EXPECT_EQ(capture->writeSync(0x01, large.data(), 65536, 1000), 65536);

    char data[64] = {};
    adapter.device->pushIn(0x81, {1, 2, 3});
    EXPECT_EQ(capture->readSync(0x81, data, 64, 1000), 3) << "reads pass, unrecorded";
    const auto context = capture->createAsyncContext(0, 0x01);
    EXPECT_GT(context->submit(data, 64), 0);
    EXPECT_EQ(context->wait(1000), 64) << "asynchronous writes pass, unrecorded";
    // The wrapped handle's refusal must come back unchanged.
    EXPECT_EQ(capture->setConfiguration(2), -22);

    // Each record starts with the length as four hex digits in brackets. 1000 is 0x3E8 and gives
    // [03E8]; 65536 is 0x10000, of which the low 16 bits remain, hence [0000].
    const std::string expected =
        "[03E8]" + std::string(1000, 'a') + "[0000]" + std::string(65536, 'b');
    EXPECT_EQ(readFile(file), expected);
    // The 64 asynchronous bytes reached the device although the file has no record of them.
    EXPECT_EQ(adapter.device->outBytes(0x01), 1000u + 65536u + 64u);
}

TEST(CopyDataToFile, FilesRollOverAfterTheRecordThatReachesFiveMebibytes) {
    removeCaptureFiles();
    host::DeviceScript script = host::adapterScript(0x1234, 0x01AB, u"A1");
    script.captureOut = false;
    ScriptedAdapter adapter(script);
    // Created directly, not through makeCopyDataToFileHandle, because captureFilePath is needed
    // below.
    CopyDataToFileUsbHandleImpl capture(adapter.handle, debugFolder());
    // One record of 5 MiB - 1 keeps file 0 open; the next record crosses the mark and still goes
    // into it; the one after opens file 1.
    std::vector<char> bytes(CopyDataToFileUsbHandleImpl::RolloverBytes, 'x');
    const auto write = [&](std::int32_t length) {
        EXPECT_EQ(capture.writeSync(0x01, bytes.data(), length, 5000), length);
    };
    // The mark counts data without the 6-byte prefix: after this write the count is 5242879, one
    // short of 5242880, although the file is already 5242885 bytes long.
    write(static_cast<std::int32_t>(CopyDataToFileUsbHandleImpl::RolloverBytes - 1));
    write(2);
    write(3);
    EXPECT_EQ(fs::file_size(capture.captureFilePath(0)), (5242879u + 6) + (2 + 6));
    EXPECT_EQ(fs::file_size(capture.captureFilePath(1)), 3u + 6);

    // Files 1 to 9 are reused in turn after file 0.
    for (int file = 2; file <= 10; ++file) {
        // The full-size write fills the current file up to the mark, so the short one opens the
        // next. With file = 2 they go into files 1 and 2; with file = 10 they go into file 9 and,
        // after the wrap, file 1.
        write(static_cast<std::int32_t>(CopyDataToFileUsbHandleImpl::RolloverBytes));
        write(file);
    }
    // File 1 holds just the last record, so reopening a file discards its old content.
    EXPECT_EQ(readFile(capture.captureFilePath(1)), "[000A]" + std::string(10, 'x'));
    // Its first record has 9 bytes, written when file was 9; the full-size one followed in the
    // next round.
    EXPECT_EQ(fs::file_size(capture.captureFilePath(9)), (9u + 6) + (5242880u + 6));
}

TEST(CopyDataToFile, FailedWritesLeaveNoRecord) {
    removeCaptureFiles();
    host::DeviceScript script = host::adapterScript(0x1234, 0x01AB, u"A1");
    ScriptedAdapter adapter(script);
    // Submission 0, the first one, ends with -32.
    adapter.device->failSubmission(0, -32);
    CopyDataToFileUsbHandleImpl capture(adapter.handle, debugFolder());
    char data[16] = {};
    EXPECT_EQ(capture.writeSync(0x01, data, 16, 1000), -32);
    // A write of no bytes succeeds but must not leave a bare prefix in the file.
    EXPECT_EQ(capture.writeSync(0x01, data, 0, 1000), 0);
    // The file exists from construction on, so its size can be read although nothing was recorded.
    EXPECT_EQ(fs::file_size(capture.captureFilePath(0)), 0u);
}

} // namespace
} // namespace vx::sys::usb
