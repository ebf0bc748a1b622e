#pragma once
// The two-letter aliases of well-known identifiers that the security-descriptor text form uses,
// both when reading identifiers and when writing access lists.

namespace vx::os::linux_backend {

struct SidAlias {
    const char* alias;
    const char* sid;
};

inline constexpr SidAlias sidAliases[] = {
    {"WD", "S-1-1-0"},      {"CO", "S-1-3-0"},      {"IU", "S-1-5-4"},  {"AU", "S-1-5-11"},
    {"SY", "S-1-5-18"},     {"LS", "S-1-5-19"},     {"NS", "S-1-5-20"}, {"BA", "S-1-5-32-544"},
    {"BU", "S-1-5-32-545"}, {"BG", "S-1-5-32-546"},
};

} // namespace vx::os::linux_backend
