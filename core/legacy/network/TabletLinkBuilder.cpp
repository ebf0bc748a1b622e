#include "core/legacy/network/TabletLinkBuilder.h"

#include "core/sys/errors/Exceptions.h"
#include "core/sys/threads/IWaitable.h"

namespace vx::nazo {

TabletLinkBuilder::TabletLinkBuilder(LinkFactory factory)
    : sys::Logger::Logged("TabletLinkBuilder"), sys::Thread("TabletLinkBuilder"),
      factory_(std::move(factory)) {}

TabletLinkBuilder::~TabletLinkBuilder() {
    abandoned_ = true;
    join(sys::WaitForever);
}

bool TabletLinkBuilder::begin(const std::string& name, const std::string& host,
                              std::uint16_t port) {
    if (busy_)
        return false;
    job_ = Built{name, host, nullptr, {}};
    port_ = port;
    finished_ = false;
    busy_ = true;
    // Not alive after start: either the body has ended already, or no thread ran it.
    if (!start() && !finished_) {
        VX_LOG(sys::Logger::Error) << "no thread builds the link of " << name;
        job_.failure = "the builder's thread did not start";
        finished_ = true;
    }
    return true;
}

std::optional<TabletLinkBuilder::Built> TabletLinkBuilder::take() {
    if (!busy_ || !finished_)
        return std::nullopt;
    // The body has stored its result; the platform thread ends right after it.
    join(sys::WaitForever);
    busy_ = false;
    Built built = std::move(job_);
    job_ = Built{};
    return built;
}

void TabletLinkBuilder::run() {
    try {
        job_.link = factory_(job_.host, port_, abandoned_);
        if (!job_.link)
            job_.failure = "no link was made";
    } catch (...) {
        job_.failure = sys::describeCurrentException();
    }
    finished_ = true;
}

} // namespace vx::nazo
