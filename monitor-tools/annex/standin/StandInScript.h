#pragma once
// The scripting entries of our stand-in for the add-on library, with which tests give it
// displays, panel properties and button events and read back what the programs called. The
// stand-in is a test tool: no deliverable links or ships it.

#include "monitor-tools/annex/AnnexApi.h"

#include <cstdint>

namespace vx::annex::standin {

using ResetEntry = void (*)();
// A display of that product id, name, serial text and mode; its adapter has label 1 at
// enumeration index 0, its state is NDS_RUNNING.
using AddDisplayEntry = NazoDisplay (*)(std::uint32_t pid, const char* name, const char* serial,
                                        std::uint32_t width, std::uint32_t height);
using SetExecutionStateEntry = void (*)(NazoDisplay display, std::uint32_t state);
using SetAdapterEntry = void (*)(NazoDisplay display, std::int32_t label, std::uint32_t deviceIndex,
                                 std::uint32_t flags);
using SetUIStringEntry = void (*)(NazoDisplay display, std::uint32_t id, const char16_t* text);
// The value that vxRequestPanelProperties reports (vxSetPanelProperty sets it too).
using SetPanelValueEntry = void (*)(NazoDisplay display, std::uint32_t property,
                                    std::uint32_t value);
// Queued until the next vxPumpMessages, which delivers it to the registered callbacks.
using PostNotificationEntry = void (*)(std::uint32_t kind, NazoDisplay display,
                                       std::uint32_t extra);
using PostPanelSettingsEntry = void (*)(NazoDisplay display, std::uint32_t source,
                                        std::uint32_t state, const PanelSetting* entries,
                                        std::uint32_t count);
// From now on the entry of that name answers the result without doing anything.
using SetResultEntry = void (*)(const char* entry, std::int32_t result);
// The calls since the last reset, one line each ("vxSetRotation #0 65536 4", displays by their
// number): copies as much as fits (NUL-terminated) and answers the whole text's length.
using CallLogEntry = std::uint32_t (*)(char* buffer, std::uint32_t size);

} // namespace vx::annex::standin
