#pragma once
// The add-on library's values as text, its identity record and its display texts.

#include "monitor-tools/annex/AnnexApi.h"

#include <cstdint>
#include <ostream>
#include <span>
#include <string>

namespace vx::annex {

// The entries of a panel-settings report; none when the record points to none.
std::span<const PanelSetting> panelEntries(const PanelSettings& settings);

// Each writes the value's name, or a value outside its table as a decimal number.
void writeActivityType(std::ostream& stream, std::uint32_t type);
void writeDisplayState(std::ostream& stream, std::uint32_t state);
void writeNotificationKind(std::ostream& stream, std::uint32_t kind);
void writeRotation(std::ostream& stream, std::uint32_t rotation);
// Width "x" height "x" bits per pixel "@" refresh.
void writeMode(std::ostream& stream, const DisplayMode& mode);

// The display's identity record (size set, the rest zeroed before the library fills it); the
// call's result is not looked at, so a failed call leaves the zeroed record.
NazoId getNazoId(NazoDisplay display);

// A text of the display by its id; empty when the library has none or fails.
std::u16string getUIString(NazoDisplay display, std::uint32_t id);
std::u16string getDisplayName(NazoDisplay display);    // string 0x30001
std::u16string getDisplayDetails(NazoDisplay display); // string 0x30003

// "<label number>. <name>" when the display has a label number above 0, else the name.
std::u16string displayLabel(NazoDisplay display);
// Whether the library reports an adapter for the display (and, asked, a label number).
bool hasDisplayAdapter(NazoDisplay display, bool requireNumber);

} // namespace vx::annex
