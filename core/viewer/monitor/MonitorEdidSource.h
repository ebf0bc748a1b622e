#pragma once
// Where a viewer's monitor information gets the monitor's EDID: from the device (tried twice),
// else from the copy of the last EDID the output gave, kept per output name in the child "Edid"
// of the viewer settings store ("NazoSettings"). "ForceLastEdid" uses that copy without asking
// the device, "UseLastEdid" when the device gives none; both are read afresh at every fetch.
// With "DumpEdid" set (machine value), every EDID read from the device is also written to the
// debug directory. Used on the viewer-provider thread only.

#include "core/monitor/edid/Edid.h"
#include "core/sys/logger/Logged.h"

#include <string>

namespace vx::sys::option {
class DataStore;
}

namespace vx::viewer::nazo {

class NazoControl;

class MonitorEdidSource : public virtual sys::Logger::Logged {
public:
    // Both outlive the source. Without a settings store no option is set and nothing is saved.
    MonitorEdidSource(NazoControl& control, sys::option::DataStore* settings);

    // The device's EDID (checksum repaired) or the saved copy (as stored); false when neither
    // may be used.
    bool fetchEdid(sys::Edid& edid);

    bool hasSavedEdid(sys::option::DataStore& saved) const;
    // False, with the record's length 0, for a saved text that is no EDID.
    bool loadSavedEdid(sys::Edid& edid, sys::option::DataStore& saved) const;
    // Writes the copy only when it differs from the one saved: the EDID is fetched at every
    // refresh of the monitor information, several times at each arrival, and a store write may
    // cost this thread a file written and renamed.
    void saveEdid(const sys::Edid& edid, sys::option::DataStore& saved) const;
    // Only with "DumpEdid" set. The file is named after the output and the monitor and is
    // created new in the debug directory: an existing file (or link) of that name is never
    // overwritten or followed. A failure is logged and has no other effect.
    void dumpEdid(const sys::Edid& edid) const;

    // The dump's name: the output's name and the EDID's own file name, both made safe.
    std::string dumpFileName(const sys::Edid& edid) const;

private:
    std::string savedText(sys::option::DataStore& saved) const;

    NazoControl& control_;
    sys::option::DataStore* settings_;
};

} // namespace vx::viewer::nazo
