#include "core/device/stack/ModelTable.h"

#include <cstdio>

namespace vx::nazo::vx3::device {

const std::vector<AdapterModel>& adapterModels() {
    // The codes come in blocks of 4096 per product line: 0x1000 the Pexa line, 0x2000 the Tindle
    // line, 0x3000 the Korren line. The last two Tindle and the last two Korren models are the
    // halves of the paired (left and right) docks.
    static const std::vector<AdapterModel> models = {
        {0x1000, "Pexa", {}},        {0x1001, "Pexa", {}},        {0x1002, "Pexa", {}},
        {0x1003, "Pexa", {}},        {0x1004, "Pexa", {}},        {0x2000, "Tindle", {}},
        {0x2001, "Tindle", {}},      {0x2002, "Tindle", {}},      {0x2003, "Tindle", {}},
        {0x2004, "Tindle", 0x2005u}, {0x2005, "Tindle", 0x2004u}, {0x3000, "Korren", {}},
        {0x3001, "Korren", {}},      {0x3002, "Korren", {}},      {0x3003, "Korren", {}},
        {0x3004, "Korren", 0x3005u}, {0x3005, "Korren", 0x3004u},
    };
    return models;
}

bool isNo4kHdmiProduct(std::uint32_t productCode) {
    return productCode >= No4kHdmiFirstCode && productCode - No4kHdmiFirstCode < No4kHdmiCodeCount;
}

std::string productCodeText(std::uint32_t productCode) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(productCode));
    return text;
}

} // namespace vx::nazo::vx3::device
