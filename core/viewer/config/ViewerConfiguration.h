#pragma once
// The configuration record of one display viewer: which viewer it belongs to (its identity, the
// viewer's description) and how that viewer is set up: rotation, overscan compensation and
// content hint. Only those three are loaded and saved; identity, monitor and nazo texts live in
// memory only. One thread at a time; no lock.

#include "core/dez/update/UpdateEngineTypes.h"
#include "core/entry/director/DisplayViewerProvider.h"
#include "core/pixel/geometry/GeometryTexts.h"
#include "core/pixel/geometry/Rotation.h"
#include "core/sys/logger/Logged.h"
#include "core/sys/option/Enum.h"
#include "core/sys/option/ValueOptions.h"
#include "core/viewer/config/ContentHint.h"
#include "core/viewer/overscan/OverscanCompensation.h"
#include "core/viewer/overscan/OverscanOptions.h"

#include <memory>
#include <string>

namespace vx::viewer::nazo {

class ViewerConfigurationBase : public tk::posixvxm::ViewerConfiguration {
public:
    using tk::posixvxm::ViewerConfiguration::ViewerConfiguration;

    virtual std::string getMonitor() const = 0;
    virtual std::string getIdentity() const = 0;
    virtual std::string getNazo() const = 0;
    virtual void setRotation(sys::geometry::Rotation rotation) = 0;
    virtual sys::geometry::Rotation getRotation() const = 0;
    virtual std::unique_ptr<ViewerConfigurationBase> clone() const = 0;
    virtual void setOverscanCompensation(const OverscanCompensation& compensation) = 0;
    virtual OverscanCompensation getOverscanCompensation() const = 0;
    virtual ContentHint::Enum getContentHint() const = 0;

    std::string identity() const override { return getIdentity(); }
    ContentHint::Enum contentHint() const override { return getContentHint(); }
};

class ViewerConfiguration : public ViewerConfigurationBase, public virtual sys::Logger::Logged {
public:
    static constexpr const char* TypeName = "NazoViewer";

    explicit ViewerConfiguration(const std::string& identity);
    ViewerConfiguration(const std::string& identity, sys::geometry::Rotation rotation,
                        const std::string& monitor, const std::string& nazo,
                        const OverscanCompensation& compensation, ContentHint::Enum hint);
    // Takes the source's canvas message too, so that a copy's compensation equals the source's.
    ViewerConfiguration(const ViewerConfiguration& other);
    ViewerConfiguration& operator=(const ViewerConfiguration&) = delete;

    // "Type", "Rotation", the overscan maps, "ContentHint".
    void save(sys::option::DataStore& store) const override;
    // A stored "Type" other than "NazoViewer" raises ConfigurationLoadError and reads nothing
    // else. The canvas message is rebuilt from the stored maps: the outline comes back zero.
    void load(sys::option::DataStore& store) override;

    std::string getMonitor() const override { return monitor_.get(); }
    std::string getIdentity() const override { return identity_.get(); }
    std::string getNazo() const override { return nazo_.get(); }
    void setRotation(sys::geometry::Rotation rotation) override { rotation_.set(rotation); }
    sys::geometry::Rotation getRotation() const override { return rotation_.get(); }
    std::unique_ptr<ViewerConfigurationBase> clone() const override;
    void setOverscanCompensation(const OverscanCompensation& compensation) override;
    OverscanCompensation getOverscanCompensation() const override;
    void setContentHint(ContentHint::Enum hint) override { contentHint_.set(hint); }
    ContentHint::Enum getContentHint() const override { return contentHint_.get(); }

private:
    // The tests' view of where the content hint came from.
    friend struct ViewerConfigurationTestAccess;

    sys::option::String identity_;
    sys::option::Enum<sys::geometry::Rotation> rotation_;
    sys::option::String monitor_;
    sys::option::String nazo_;
    OverscanOptions overscan_;
    dez::update::CanvasMessage canvasMessage_;
    sys::option::Enum<ContentHint::Enum> contentHint_;
};

} // namespace vx::viewer::nazo
