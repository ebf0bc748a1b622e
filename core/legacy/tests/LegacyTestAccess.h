/*
 * Gives tests a read-only view of internal state in the connection, drawing and scrambling
 * classes. Each struct is a set of static functions that take the object and return a field, or a
 * value worked out from one, without changing it. The structs hold no state, so they can be used
 * at any point in an object's life. When a field is renamed or changes its type, its reader here
 * must follow.
 */
#pragma once
// What the first-generation component's tests read of its parts' state, which the product does
// not offer.

#include "core/legacy/device/NazoDrawing.h"
#include "core/legacy/device/NazoImpl.h"
#include "core/legacy/links/FileConn.h"
#include "core/legacy/network/EtherConn.h"
#include "core/legacy/network/IpadConnectionType.h"
#include "core/legacy/network/Obfuscators.h"
#include "core/legacy/network/TcpDeviceConn.h"
#include "core/legacy/network/TcpEventConn.h"
#include "core/legacy/network/TcpRenderConn.h"

#include <array>
#include <cstdint>

namespace vx::nazo {

struct NazoDrawingTestAccess {
    static std::uint32_t renderKind(const NazoDrawing& object) { return object.renderKind_; }
};

struct NazoImplTestAccess {
    static std::uint64_t pixelsDrawn(const NazoImpl& object) { return object.pixelsDrawn_.get(); }
    static std::uint64_t pixelsCopied(const NazoImpl& object) { return object.pixelsCopied_.get(); }
    // The cache counts as present when its storage is not empty.
    static bool hasCache(const NazoImpl& object) { return !object.cache_.empty(); }
};

struct FileConnTestAccess {
    static bool hasFile(const FileConn& object) { return object.file_ != nullptr; }
};

struct EtherConnTestAccess {
    // Hands out the connection's own pointer: it is not the caller's to delete.
    static const ObfuscatorBase* scrambler(const EtherConn& object) { return object.scrambler_; }
};

struct IpadConnectionTypeTestAccess {
    // Counts links that are held, including one whose tablet is not listed because its channel
    // ports have not come.
    static std::size_t linkCount(const IpadConnectionType& object) {
        return object.devices_.size();
    }
};

struct ObfuscatorGeneratedTestAccess {
    static std::size_t streamLength(const ObfuscatorGenerated& object) {
        return object.stream_.size();
    }
};

struct TcpDeviceConnTestAccess {
    // A reference into the connection, not a copy: it shows later changes and must not be used
    // after the connection is gone.
    static const std::array<std::uint16_t, 3>& channelPorts(const TcpDeviceConn& object) {
        return object.ports_;
    }
};

struct TcpEventConnTestAccess {
    // A snapshot: the counter may have moved on by the time the caller looks at the value.
    static std::uint64_t messagesTaken(const TcpEventConn& object) { return object.taken_.load(); }
};

struct TcpRenderConnTestAccess {
    static std::uint8_t nextSequence(const TcpRenderConn& object) { return object.sequence_; }
};

// Templates, so one set of readers serves different mode classes, as long as each has the
// threshold fields under these names.
struct AdaptiveRenderModeTestAccess {
    template <class Mode> static std::int32_t subsampleThreshold(const Mode& object) {
        return object.subsampleThreshold_;
    }
    template <class Mode> static std::int32_t blankThreshold(const Mode& object) {
        return object.blankThreshold_;
    }
    template <class Mode> static std::int32_t copyThreshold(const Mode& object) {
        return object.copyThreshold_;
    }
};

} // namespace vx::nazo
