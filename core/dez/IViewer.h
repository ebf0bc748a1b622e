#pragma once
// The drawing end of a source/viewer pairing, as the connection manager sees it.

#include "core/sys/object/Identity.h"

#include <memory>

namespace vx::dez {

class SourceConnection;

class IViewer : public virtual sys::Identity {
public:
    ~IViewer() override = default;
    // Joins the source's connection (null separates).
    virtual void connect(const std::shared_ptr<SourceConnection>& connection) = 0;
    virtual void disconnect() = 0;
};

} // namespace vx::dez
