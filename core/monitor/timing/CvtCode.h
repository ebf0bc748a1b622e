#pragma once
// CVT 3-byte timing codes as EDID 1.4 and the VideoTimingBlock extension carry them.

#include "core/monitor/timing/CvtRequest.h"

#include <cstdint>
#include <vector>

namespace vx::sys {

// Byte 0 and the top half of byte 1: lines / 2 - 1; byte 1 bits 3-2: aspect (4:3, 16:9, 16:10,
// other); byte 2 bits 6-5: preferred rate (50, 60, 75, 85); bits 4-0: supported rates 50, 60,
// 75, 85 and 60 with reduced blanking.
struct CvtCode {
    std::uint8_t bytes[3] = {0, 0, 0};

    // One request per supported-rate bit, in bit order from 50 Hz to 60 Hz reduced blanking;
    // none for the "other" aspect.
    std::vector<CvtRequest> requests() const;
    std::int32_t preferredRate() const;
    // Marks 50, 60, 75 or 85 Hz supported, and preferred when above the current preferred rate.
    void addRate(std::int32_t rate);
};

// Heights 2 to 8192 with width : height exactly 4:3, 16:9 or 16:10.
bool isCvtCodable(const CvtRequest& request);

// Writes the codes of the requests sorted by size, one code per size for its rates of 50, 60, 75
// and 85 Hz, as 3-byte groups from out on; returns their number. Callers pass codable requests
// and bound their number to what out holds.
std::uint8_t encodeCvtCodes(const std::vector<CvtRequest>& requests, std::uint8_t* out);

} // namespace vx::sys
