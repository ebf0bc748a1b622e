#pragma once
// The calling convention of the platform's own functions (WINAPI), for the function types of
// entries that callers bind at run time: on 32-bit Windows the callee removes its arguments.

#if defined(_WIN32) && defined(__i386__)
#define VX_OS_WINAPI __attribute__((stdcall))
#else
#define VX_OS_WINAPI
#endif
