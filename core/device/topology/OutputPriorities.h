#pragma once
// Ranks of connector kinds for the priority mapping policies (a higher rank is preferred), and
// the factory that picks the table for an adapter model. The misspelled interface names are the
// ones every caller uses.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::nazo::vx3::device {

class IPrioritiesPriovider {
public:
    // A kind above 7 is an assertion failure and ranks 0.
    virtual std::uint32_t priority(std::uint32_t connectorKind) const = 0;
    virtual ~IPrioritiesPriovider() = default;
};

// Panel, DisplayPort, HDMI, DVI, VGA, unknown.
class DpHdmiDviVgaPriorityProvider : public IPrioritiesPriovider {
public:
    std::uint32_t priority(std::uint32_t connectorKind) const override;
};

// Panel, VGA, DVI, HDMI, DisplayPort, unknown.
class VgaDviHdmiDpPriorityProvider : public IPrioritiesPriovider {
public:
    std::uint32_t priority(std::uint32_t connectorKind) const override;
};

class IOutputProrityProviderFactory {
public:
    virtual ~IOutputProrityProviderFactory() = default;
    virtual std::unique_ptr<IPrioritiesPriovider>
    create(const std::string& connectionName) const = 0;
};

class OutputPriorityProviderFactory : public IOutputProrityProviderFactory {
public:
    // The model whose adapters put their VGA connector first.
    OutputPriorityProviderFactory();
    explicit OutputPriorityProviderFactory(std::vector<std::string> vgaFirstModels)
        : vgaFirstModels_(std::move(vgaFirstModels)) {}

    // The model is the four characters after the medium prefix ("USB_"): positions 4 to 7.
    // A name shorter than four characters throws std::out_of_range.
    std::unique_ptr<IPrioritiesPriovider> create(const std::string& connectionName) const override;

private:
    std::vector<std::string> vgaFirstModels_;
};

} // namespace vx::nazo::vx3::device
