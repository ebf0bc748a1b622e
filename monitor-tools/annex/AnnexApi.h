#pragma once
// What the monitor programs pass to and rely on from the maker's add-on library "AnnexApi.dll":
// its records, its vocabulary and the function types of its entries. The library is not ours;
// these declarations are written from what the programs need of it. Every entry uses the
// convention in which the caller removes the arguments and answers a 32-bit result, negative
// meaning failure.

#include <cstddef>
#include <cstdint>

namespace vx::annex {

struct VX_NazoDisplay;
// A display of the library: opaque, null meaning none.
using NazoDisplay = VX_NazoDisplay*;
// A caller pointer that the library hands back to the callbacks registered with it.
using VX_COOKIE = void*;

// The loader's answer for every call while no library is loaded.
constexpr std::int32_t NoApiDll = -8;
// The second argument of the per-display calls (the mode query uses ModeQueryFlag).
constexpr std::uint32_t DisplayCallFlag = 0x10000;
constexpr std::uint32_t ModeQueryFlag = 0x10001;

inline bool VX_FAILED(std::int32_t result) {
    return result < 0;
}

enum VX_PanelProperty : std::uint32_t {
    PP_Brightness = 0,
    PP_BrightnessSteps = 1,
    PP_Contrast = 2,
    PP_ContrastSteps = 3,
    PP_Gamma = 4,
    PP_GammaTables = 5,
    PP_LightSensor = 6,
    PP_AnalogueInput1 = 7,
    PP_AnalogueInput7 = 13,
    PP_AnalogueInputMaxSteps = 14,
    PP_RotationSensor = 15,
};

// Where a panel-settings report comes from, and what happened there.
enum PanelEventSource : std::uint32_t {
    PES_UpdateRequest = 0,
    PES_OsdButton = 1,
    PES_UpButton = 2,
    PES_DownButton = 3,
    PES_SoftOsd = 4,
    PES_RotationSensor = 5,
};
enum PanelEventState : std::uint32_t {
    PEST_Released = 0,
    PEST_Pressed = 1,
    // 2 to 5: the four positions of the orientation sensor.
    PEST_Rotation00 = 2,
    PEST_Rotation11 = 5,
};

enum NotificationKind : std::uint32_t {
    NC_UNDEFINED = 0,
    NC_CONNECTED = 1,
    NC_NAZODISPLAY_ADDED = 2,
    NC_NAZODISPLAY_CHANGED = 3,
    NC_SHUTDOWN = 4,
    NC_UNLOADAPI = 5,
};

enum NazoDisplayState : std::uint32_t {
    NDS_UNDEFINED = 0,
    NDS_NOTCONNECTED = 1,
    NDS_STARTING = 2,
    NDS_RUNNING = 3,
    NDS_FAILED = 4,
    NDS_STOPPING = 5,
    NDS_DISCONNECTED = 6,
};

enum ActivityType : std::uint32_t {
    ACTT_UNDEFINED = 0,
    ACTT_OFF = 1,
    ACTT_MIRROR = 2,
    ACTT_EXTEND = 3,
    ACTT_ON = 4,
    ACTT_DOCKMODE = 5,
    ACTT_PRIMARY = 6,
};

enum Rotation : std::uint32_t {
    ROT_UNDEFINED = 0,
    ROT_VERTICAL_0DEG = 1,
    ROT_RIGHT_90DEG = 2,
    ROT_DOWN_180DEG = 3,
    ROT_LEFT_270DEG = 4,
};

// Out-records begin with their size, set by the caller, the rest zeroed.
struct NazoId {
    std::uint32_t size;
    std::uint32_t pid;
    char name[9];    // NUL-terminated
    char serial[55]; // NUL-terminated
};
static_assert(sizeof(NazoId) == 72 && offsetof(NazoId, name) == 8 &&
              offsetof(NazoId, serial) == 17);

struct DisplayAdapterId {
    std::uint32_t size;
    std::int32_t label;        // the display's number in the shell's display settings
    std::uint32_t deviceIndex; // its position in the platform's display-device enumeration
    std::uint32_t flags;       // non-zero: the display has an adapter
    std::uint8_t reserved[32];
};
static_assert(sizeof(DisplayAdapterId) == 48);

struct DisplayMode {
    std::uint32_t size;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t bitsPerPixel;
    std::uint32_t refresh;
};
static_assert(sizeof(DisplayMode) == 20);

struct MonitorId {
    std::uint32_t size;
    std::uint8_t data[96];
};
static_assert(sizeof(MonitorId) == 100);

struct PanelSetting {
    std::uint32_t property; // a VX_PanelProperty
    std::uint32_t value;
};

// A report of the monitor's panel settings, owned by the library for the length of the callback.
struct PanelSettings {
    std::uint32_t eventSource; // a PanelEventSource
    std::uint32_t eventState;  // a PanelEventState
    const PanelSetting* entries;
    std::uint32_t count;
};

using NazoDisplayNotification = void (*)(VX_COOKIE cookie, std::uint32_t kind, NazoDisplay display,
                                         std::uint32_t extra);
using PanelSettingsHandler = void (*)(VX_COOKIE cookie, NazoDisplay display,
                                      const PanelSettings* settings);

// The entries, in the order in which the loader binds them.
struct AnnexApiTable {
    std::int32_t (*vxSubscribePids)(const std::uint32_t* pids, std::int32_t count,
                                    std::uint32_t flags);
    std::int32_t (*vxUnSubscribePids)(const std::uint32_t* pids, std::int32_t count,
                                      std::uint32_t flags);
    std::int32_t (*vxRegisterNazoDisplayNotification)(NazoDisplayNotification callback,
                                                      VX_COOKIE cookie, std::uint32_t flags);
    std::int32_t (*vxUnRegisterNazoDisplayNotification)(NazoDisplayNotification callback,
                                                        VX_COOKIE cookie, std::uint32_t flags);
    std::int32_t (*vxRegisterPanelSettingsHandler)(PanelSettingsHandler callback, VX_COOKIE cookie);
    std::int32_t (*vxUnRegisterPanelSettingsHandler)(PanelSettingsHandler callback,
                                                     VX_COOKIE cookie);
    std::int32_t (*vxPumpMessages)(std::uint32_t timeoutMs, std::uint32_t flags);
    std::int32_t (*vxGetNazoDisplayCount)();
    NazoDisplay (*vxGetNazoDisplay)(std::int32_t index);
    std::int32_t (*vxRequestPanelProperties)(NazoDisplay display);
    std::int32_t (*vxSetPanelProperty)(NazoDisplay display, std::uint32_t property,
                                       std::uint32_t value);
    std::int32_t (*vxSetRotation)(NazoDisplay display, std::uint32_t flags, std::uint32_t rotation);
    std::int32_t (*vxGetExecutionState)(NazoDisplay display, std::uint32_t flags,
                                        std::uint32_t* state);
    std::int32_t (*vxGetNazoID)(NazoDisplay display, NazoId* id);
    std::int32_t (*vxGetDisplayAdapterID)(NazoDisplay display, DisplayAdapterId* id);
    std::int32_t (*vxGetCurrentMode)(NazoDisplay display, std::uint32_t flags, DisplayMode* mode);
    std::int32_t (*vxEnableVextrelOSD)(NazoDisplay display, std::uint32_t enable);
    std::int32_t (*vxGetUIStringInfo)(NazoDisplay display, std::uint32_t id, std::uint32_t flags);
    std::int32_t (*vxGetUIString)(NazoDisplay display, std::uint32_t id, std::uint32_t length,
                                  char16_t* buffer);
    std::int32_t (*vxGetMonitorID)(NazoDisplay display, MonitorId* id);
    std::int32_t (*vxGetActivityType)(NazoDisplay display, std::uint32_t flags,
                                      std::uint32_t* type);
    std::int32_t (*vxGetRotation)(NazoDisplay display, std::uint32_t flags,
                                  std::uint32_t* rotation);
};

} // namespace vx::annex
