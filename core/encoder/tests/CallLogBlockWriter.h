/*
 * Each override appends its own name to one shared list, so a test can check the order of the
 * calls across methods. Overrides whose arguments matter also copy them into a typed list beside
 * it. The ones that return an integer answer 0. The writer holds the log by reference, so the log
 * must outlive it.
 */
#pragma once
// A block writer that logs the per-frame calls the video stream strategies make, into a log the
// test keeps (the strategy owns the writer).

#include "core/encoder/tests/QuietBlockWriter.h"

#include <string>
#include <vector>

namespace vx::nazo::vx3::encoder::test {

// Both table methods fill this record, and `empty` tells which one ran. The writer initialises it
// by position, so the field order must stay in step with its `push_back` calls.
struct FrameTableCall {
    bool empty = false;
    std::vector<std::uint32_t> addresses;
    std::uint32_t tableAddress = 0;
    std::size_t entries = 0;
    std::uint8_t tag = 0;
};

// The typed lists hold no position in `calls`: the nth entry of `tables` belongs to the nth table
// call named there.
struct BlockWriterLog {
    std::vector<std::string> calls;
    std::vector<FrameTableCall> tables;
    std::vector<std::vector<std::uint8_t>> committedQualities;
    std::vector<FlushToken> tokens;
};

class CallLogBlockWriter : public QuietBlockWriter {
public:
    explicit CallLogBlockWriter(BlockWriterLog& log) : log_(log) {}

    std::int32_t resend() override { return note("resend"); }
    void sendPages() override { note("sendPages"); }
    void resetPages() override { note("resetPages"); }
    void present() override { note("present"); }
    void writeFrameTable(const std::vector<std::uint32_t>& addresses, std::uint32_t address,
                         std::size_t entries, std::uint8_t tag) override {
        note("writeFrameTable");
        log_.tables.push_back({false, addresses, address, entries, tag});
    }
    void writeEmptyFrameTable(const std::vector<std::uint32_t>& addresses, std::uint32_t address,
                              std::size_t entries, std::uint8_t tag) override {
        note("writeEmptyFrameTable");
        log_.tables.push_back({true, addresses, address, entries, tag});
    }
    void commitFrame(const std::vector<std::uint8_t>& qualities) override {
        note("commitFrame");
        log_.committedQualities.push_back(qualities);
    }
    std::int32_t flushAndWait() override { return note("flushAndWait"); }
    std::int32_t flushAsync(FlushToken token) override {
        log_.tokens.push_back(token);
        return note("flushAsync");
    }
    void acceptFrame() override { note("acceptFrame"); }
    void rejectFrame() override { note("rejectFrame"); }
    std::int32_t flush() override { return note("flush"); }

private:
    // Returns 0 so that the integer overrides can log and answer in one expression, while the void
    // ones drop the result.
    std::int32_t note(const char* call) {
        log_.calls.push_back(call);
        return 0;
    }

    BlockWriterLog& log_;
};

} // namespace vx::nazo::vx3::encoder::test
