#pragma once
// What the connection manager publishes: the complete list of live pairings after every change,
// or the failure of one connect.

#include "core/sys/errors/Exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::dez {

// One live pairing: the handles its source and viewer are known by, and its name (the viewer's).
class SourceViewerAssociation {
public:
    SourceViewerAssociation(const void* source, const void* viewer, std::string name)
        : source_(source), viewer_(viewer), name_(std::move(name)) {}
    SourceViewerAssociation(const SourceViewerAssociation&) = delete;
    SourceViewerAssociation& operator=(const SourceViewerAssociation&) = delete;

    const void* source() const { return source_; }
    const void* viewer() const { return viewer_; }
    const std::string& name() const { return name_; }

private:
    const void* source_;
    const void* viewer_;
    std::string name_;
};

using SourceViewerAssociations = std::vector<std::shared_ptr<const SourceViewerAssociation>>;

namespace connectionManager {

enum class State : std::int32_t { Starting = 0, Running = 1, Stopping = 2, Stopped = 3 };

const char* stateName(State state);

struct Event {
    static constexpr std::int32_t Associations = 0;
    static constexpr std::int32_t ConnectFailed = 1;

    std::int32_t kind = Associations;
    // Complete for Associations, empty for ConnectFailed.
    SourceViewerAssociations associations;
    // For ConnectFailed: a copy of the failure. Shared, so that the event can be copied into
    // the handlers' queues.
    std::shared_ptr<const sys::Exception> error;
};

} // namespace connectionManager
} // namespace vx::dez
