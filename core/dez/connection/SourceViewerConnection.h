#pragma once
// A live pairing of one source with one viewer: joins their connection halves when it is made,
// separates them when it is destroyed, and saves both configurations on request. Made, saved
// and destroyed on the connection manager's thread.

#include "core/dez/IConfigurableViewer.h"
#include "core/dez/config/Configuration.h"
#include "core/dez/source/ISource.h"
#include "core/sys/logger/Logged.h"

#include <cstdint>
#include <memory>
#include <string>

namespace vx::dez {

class SourceViewerConnection : public virtual sys::Logger::Logged {
public:
    static constexpr std::uint32_t NoSource = 0x40000003;
    static constexpr std::uint32_t NoViewer = 0x40000004;

    // A missing source or viewer (or either's connection part) is reported as an assertion
    // failure and thrown as MessageException NoSource or NoViewer. The viewer's refusal to join
    // (the source has a viewer already) reaches the caller; nothing stays joined then.
    SourceViewerConnection(std::shared_ptr<IConfigurableSource> source,
                           std::shared_ptr<IConfigurableViewer> viewer, const std::string& name);
    // Separates the halves, then releases the viewer before the source.
    ~SourceViewerConnection() override;
    SourceViewerConnection(const SourceViewerConnection&) = delete;
    SourceViewerConnection& operator=(const SourceViewerConnection&) = delete;

    std::string name() const { return name_; }
    std::shared_ptr<IConfigurableSource> source() const { return source_; }
    std::shared_ptr<IConfigurableViewer> viewer() const { return viewer_; }

    // One pair, the source's configuration first.
    void saveTo(IConfigurationStore* store);

private:
    std::shared_ptr<IConfigurableSource> source_;
    std::shared_ptr<IConfigurableViewer> viewer_;
    std::string name_;
};

} // namespace vx::dez
