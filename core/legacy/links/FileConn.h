#pragma once
// A link that dumps every byte written to it into a new file in the debug directory, raw or as
// hexadecimal text ("%02X " per byte, a line break at every sync). A name that is not a plain
// file name, a medium that is off or a name that exists already leave the link without a file;
// it then drops what it is given. Its owner's thread only.

#include "core/legacy/links/NazoConn.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace vx::nazo {

class FileConn : public NazoConn {
public:
    FileConn(const std::string& name, bool text, std::uint32_t protocolVersion);
    ~FileConn() override;

    // Channels 0 and 2; answers 0.
    std::int32_t write(std::int32_t channel, const std::uint8_t* data, std::size_t length) override;
    std::int32_t read(std::int32_t, std::uint8_t*, std::size_t) override { return 0; }
    std::size_t query(const std::uint8_t* request, std::size_t requestLength, std::uint8_t* reply,
                      std::size_t replyCapacity) override;
    std::vector<std::uint8_t> readEdid() override { return {}; }
    bool readMonitorByte(std::uint8_t& value) override;
    std::vector<NazoConfiguration> configurations() override;
    void selectConfiguration(std::int32_t) override {}
    void readCapabilities(NazoCapabilities& capabilities) override;
    bool sync(bool endOfBatch) override;

    const std::string& deviceName() const { return name_; }

    // The live file link of that device name, or null.
    static FileConn* find(const std::string& name);

private:
    // The tests' view of its state.
    friend struct FileConnTestAccess;

    std::string name_;
    bool text_;
    std::uint32_t protocolVersion_;
    std::FILE* file_ = nullptr;
};

// The file name a FILE or FILEX device name stands for: its first "%20" read as ":".
std::string fileLinkName(const std::string& deviceName);

} // namespace vx::nazo
