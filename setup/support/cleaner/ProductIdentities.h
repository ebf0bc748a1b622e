#pragma once
// Who the maker's products are, as the installer and its clean-up both know them: one table each
// of the earlier products' upgrade codes, the core product's upgrade code and the USB vendor id.
// The clean-up removes what matches these and nothing else, so it reads them from here and
// nowhere else.

#include <array>
#include <cstdint>

namespace vx::tk::cleaner::config {

// The maker's USB vendor id, the one the core drives its adapters by.
inline constexpr std::uint16_t MakerVendorId = 0x2E7A;

// Earlier products in Windows Installer's packed form (the key names below
// HKLM\SOFTWARE\Classes\Installer\UpgradeCodes); the letter case of each is its own. The table
// ends with an empty entry, the ninth code is the installer's own.
inline constexpr std::array<const wchar_t*, 10> PackedUpgradeCodes = {
    L"BC7B97CA8E07BF34BA8D58E6267D5528", L"233e550dc33b4ba46899ef2857ee82dc",
    L"e41ac05a6abe47c43a787c02e045fedf", L"6d6a8129fe3ac574d9308214f91ff02c",
    L"f9f0f1da79764364794ba1873312bbfe", L"7E41E3AF54D0DEF4B9D517B96E172843",
    L"3d54016702432624da927e0eddf1a85b", L"401f56eba5ee07145b3d3c70c5ef7d3f",
    L"DCA63A875D08f0944B4C387DCF0C3819", L""};

// Earlier products as braced GUID texts, ending with an empty entry.
inline constexpr std::array<const wchar_t*, 36> UpgradeCodes = {
    L"{761045d3-3420-4262-ad29-e7e0dd1f8ab5}", L"{749817fd-1a46-4755-860a-dc6f473d12b5}",
    L"{cf19dd57-1cc0-403a-ae77-c2c9f7729a41}", L"{d44a68e8-6efc-49c4-bfa9-b001307bec9d}",
    L"{eaf94ecd-179a-472d-bcc3-c83634cf2a90}", L"{ad1f0f9f-6797-4634-97b4-1a783321bbef}",
    L"{f1566d02-f00b-46c0-b38e-ef00cc8bc75b}", L"{81a44cba-e674-48d5-ae3a-89ab4ea62acd}",
    L"{78a36acd-80d5-490f-b4c4-83d7fcc08391}", L"{6c37f255-8287-476b-b14b-5cae72b8d1e3}",
    L"{a8fbbc23-ce8b-443c-9bd6-57a13483a460}", L"{a50ca14e-eba6-4c74-a387-c7200e54effd}",
    L"{4979bab8-91b1-4ee0-a38f-1d00e078d710}", L"{95b89c9f-7414-4210-b226-363e6ff7f91e}",
    L"{d055e332-b33c-4ab4-8699-fe8275ee28cd}", L"{9871d511-6c77-4a37-a2ae-73a3d013d5e3}",
    L"{6420b269-245e-472f-808b-487906515b73}", L"{83398749-be36-4bde-9fde-5b408f34bdaf}",
    L"{f41089af-6b20-4b0e-b7b8-b8e11573a179}", L"{592d6657-0a4d-4bce-9c96-89da27c18de1}",
    L"{ac79b7cb-70e8-43fb-abd8-856e62d75582}", L"{322ab5f0-6def-4be7-9183-cb3a8779b85f}",
    L"{be65f104-ee5a-4170-b5d3-c3075cfed7f3}", L"{25769ac4-8022-41d2-aa0d-17c67f144c38}",
    L"{2cdb8cba-4f98-4a58-b596-2e81b0f63b61}", L"{7f5f84c4-386c-4550-b72f-47ba69daa146}",
    L"{2bf52e9e-33f4-4b19-af86-f7d57bd7e417}", L"{aac3ac04-9caf-4bdd-b718-110d819c01ff}",
    L"{4b057610-c8d6-422c-8c4c-fca8dd921175}", L"{6d90a63b-4cac-40d0-8748-9b748c59f454}",
    L"{fa3e14e7-0d45-4fed-9b5d-719be6718234}", L"{95cad9fb-e1fb-4a65-b69d-70c36330f1bd}",
    L"{069ba925-91b7-4e2f-a3d6-06338d3c9c1a}", L"{8431e4ff-92ca-4ba8-b173-cb96e51a93d5}",
    L"{fa03adc8-2b4b-4bdf-839a-6e2ef4283380}", L""};

// The core product's upgrade code, shared by all its versions.
inline constexpr const char* CoreUpgradeCodeText = "{0D0D1230-D5A2-4880-B3AF-023905BD66B9}";

// Windows Installer's packed form of a braced code: the 32 digits without braces and dashes, the
// first group of 8 and the next two of 4 written backwards, the two digits of every later byte
// swapped; upper case.
struct PackedCode {
    wchar_t text[33] = {};
};
constexpr PackedCode packedCode(const char* braced) {
    const auto upper = [](char c) {
        return static_cast<wchar_t>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
    };
    PackedCode packed;
    int out = 0;
    for (const auto& [first, last] : {std::array<int, 2>{1, 8}, {10, 13}, {15, 18}}) {
        for (int at = last; at >= first; --at)
            packed.text[out++] = upper(braced[at]);
    }
    for (const int at : {20, 22, 25, 27, 29, 31, 33, 35}) {
        packed.text[out++] = upper(braced[at + 1]);
        packed.text[out++] = upper(braced[at]);
    }
    return packed;
}

inline constexpr PackedCode CorePackedUpgradeCode = packedCode(CoreUpgradeCodeText);

} // namespace vx::tk::cleaner::config
