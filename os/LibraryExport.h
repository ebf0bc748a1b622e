#pragma once
// Marks a function as an entry of the shared library it is built into: the one way a symbol
// leaves a library whose other symbols are all hidden. In a program or a static library it has
// no effect on what callers see.

#if defined(_WIN32)
#define VX_LIBRARY_EXPORT __declspec(dllexport)
#else
#define VX_LIBRARY_EXPORT __attribute__((visibility("default")))
#endif
