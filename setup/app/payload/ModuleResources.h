#pragma once
// Setup's resources as its own executable carries them.

#include "setup/app/payload/SetupResources.h"

namespace vx::app::setupInstall {

class ModuleResources final : public SetupResources {
public:
    bool executable(int id, std::string& bytes) const override;
    bool extendedProperties(std::string& bytes) const override;
    bool string(int id, std::uint16_t language, std::wstring& text) const override;
};

// Entry index of a string-table block: sixteen entries, each a 16-bit length and that many
// UTF-16 units. False when the block ends before the entry does.
bool stringBlockEntry(const std::string& block, int index, std::wstring& text);

} // namespace vx::app::setupInstall
