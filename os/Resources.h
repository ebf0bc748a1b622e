#pragma once
// The resources of the running executable, and of another program file read as data: custom
// types by name ("EXE"), standard types by number (RT_STRING 6, RT_RCDATA 10), each in one
// language.
//
// The Linux backend reads a program's resources from the compiled resource file that the build
// writes beside it ("<program>.res", the same resource script that a Windows build links in).
// An executable without one has its resources in the files
// <system root>/resources/<type>/<id>.<language>, the type as its name or its number, the
// language in four lower-case hexadecimal digits, as a test or a developer puts them there; that
// model answers 1814 for a missing language too.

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

// LoadStringW of the executable's string, in the language the platform picks (the neutral one
// where it has no other), cut to at most `maxLength` characters. False (lastError() 1814) when
// the string is missing or empty.
bool loadString(int id, std::size_t maxLength, std::u16string& text);

// The resource of another program file (a native path), loaded as data and never run: false
// with lastError() as above, 2 for a missing file, 193 for a file that is not a program.
bool loadFromProgram(const std::string& program, int type, int id, std::uint16_t language,
                     std::string& bytes);

} // namespace vx::os::resources
