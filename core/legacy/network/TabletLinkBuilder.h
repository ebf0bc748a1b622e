#pragma once
// Builds one tablet link at a time on a thread of its own. A link's construction waits for its
// connect and for the tablet's description, which may take seconds; the thread that polls the
// tablet connection type (the device manager's) only hands a name over and later takes the
// finished link or its failure, and so keeps answering its other callers meanwhile.
//
// Threads: every operation is for the owner's thread; the link is made on the builder's. The
// destructor abandons a build in progress (the link factory is told) and waits for it to end.

#include "core/legacy/network/DeviceConn.h"
#include "core/sys/threads/Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vx::nazo {

class TabletLinkBuilder : public sys::Thread {
public:
    // Makes the link to a tablet; may throw. `abandoned` turns true when the owner goes: the
    // factory should then give up soon.
    using LinkFactory = std::function<std::unique_ptr<DeviceConn>(
        const std::string& host, std::uint16_t port, const std::atomic<bool>& abandoned)>;

    struct Built {
        std::string name;
        std::string host;
        // Empty when the link could not be made; failure then says why.
        std::unique_ptr<DeviceConn> link;
        std::string failure;
    };

    explicit TabletLinkBuilder(LinkFactory factory);
    ~TabletLinkBuilder() override;

    // Starts making the link of a name; false while an earlier build runs or waits to be taken.
    bool begin(const std::string& name, const std::string& host, std::uint16_t port);
    // True from begin until the build has been taken.
    bool busy() const { return busy_; }
    // The name of the build in progress or waiting; empty when there is none.
    const std::string& name() const { return job_.name; }
    // The finished build, once; nothing while none has finished.
    std::optional<Built> take();

protected:
    void run() override;

private:
    LinkFactory factory_;
    // Written by the owner before the thread starts, read by the thread.
    Built job_;
    std::uint16_t port_ = 0;
    bool busy_ = false;
    std::atomic<bool> finished_{false};
    std::atomic<bool> abandoned_{false};
};

} // namespace vx::nazo
