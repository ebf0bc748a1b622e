/*
 * Reports, as SID strings, the owner of a file or folder and the accounts its access list allows
 * to change or replace it. Both public functions share one walk over the list and differ only in
 * the rights they look for.
 */
#include "os/Error.h"
#include "os/Security.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

namespace vx::os::security {

namespace {
constexpr DWORD fileAccessWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA |
                                        FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE |
                                        WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
// Rights that merely add entries to a folder are left out: an account granted only
// FILE_APPEND_DATA is listed by fileWriterSids but not by folderReplacerSids.
constexpr DWORD folderReplaceRights =
    FILE_DELETE_CHILD | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool fileAccessSidText(PSID sid, std::vector<std::string>& sids) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text))
        return false;
    sids.emplace_back(text);
    LocalFree(text);
    return true;
}

std::uint32_t sidsWithRights(const std::wstring& path, DWORD rights,
                             std::vector<std::string>& sids) {
    sids.clear();
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD error = GetNamedSecurityInfoW(
        path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
        &owner, nullptr, &dacl, nullptr, &descriptor);
    if (error != ERROR_SUCCESS)
        return error;
    std::uint32_t result = ErrorSuccess;
    // The owner is listed whatever the entries say, since ownership normally carries the right to
    // rewrite the access list.
    if (owner && !fileAccessSidText(owner, sids))
        result = GetLastError();
    if (!dacl) {
        // A missing access list grants everyone full access, and this is the SID of Everyone. An
        // empty list is different: it grants nothing and adds no SID.
        sids.emplace_back("S-1-1-0");
    } else {
        for (DWORD i = 0; result == ErrorSuccess && i < dacl->AceCount; ++i) {
            void* ace = nullptr;
            if (!GetAce(dacl, i, &ace)) {
                result = GetLastError();
                break;
            }
            const auto* header = static_cast<const ACE_HEADER*>(ace);
            // Inherit-only entries apply to children, not to this object.
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE))
                continue;
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            // The SID lies inside the entry itself, starting at SidStart. One matching right is
            // enough.
            if ((allowed->Mask & rights) != 0 && !fileAccessSidText(&allowed->SidStart, sids))
                result = GetLastError();
        }
    }
    // The owner and access list point into this block, so it is freed only after their SIDs have
    // been copied as text.
    LocalFree(descriptor);
    return result;
}

} // namespace

std::uint32_t fileWriterSids(const std::wstring& path, std::vector<std::string>& sids) {
    return sidsWithRights(path, fileAccessWriteRights, sids);
}

std::uint32_t folderReplacerSids(const std::wstring& path, std::vector<std::string>& sids) {
    return sidsWithRights(path, folderReplaceRights, sids);
}

} // namespace vx::os::security
