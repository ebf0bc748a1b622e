#pragma once
// The resources of the running executable: custom types by name ("EXE"), standard types by
// number (RT_STRING 6, RT_RCDATA 10), each in one language.
//
// The Linux backend reads them from the files <system root>/resources/<type>/<id>.<language>,
// the type as its name or its number, the language in four lower-case hexadecimal digits, as a
// test or a developer puts them there; it answers 1814 for a missing language too.

#include <cstdint>
#include <string>

namespace vx::os::resources {

constexpr int StringType = 6;
constexpr int RcDataType = 10;

// FindResourceExW, LoadResource, LockResource and SizeofResource in the executable's module:
// the bytes of exactly that language. False (lastError() 1813 no such type, 1814 no such name,
// 1815 no such language, or the load's failure) when there is none.
bool load(const std::wstring& typeName, int id, std::uint16_t language, std::string& bytes);
bool load(int type, int id, std::uint16_t language, std::string& bytes);

} // namespace vx::os::resources
