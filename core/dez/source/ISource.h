#pragma once
// A source (a virtual display) as the framework holds it: a configurable object whose source
// part carries the source's half of a connection.

#include "core/dez/config/IConfigurable.h"

namespace vx::dez {

class SourceConnection;

class ISource {
public:
    virtual ~ISource() = default;
    // Part of the source; lives as long as it.
    virtual SourceConnection* sourceConnection() = 0;
};

class IConfigurableSource : public IConfigurable {
public:
    virtual ISource* asSource() = 0;
};

} // namespace vx::dez
