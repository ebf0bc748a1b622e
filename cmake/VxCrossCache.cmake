# The cross cache, where scripts/cross-deps installs the libraries it builds for each target:
# the cross toolchain searches it and the LZMA SDK's module looks there for this machine's build,
# so both take the place from here, the one rule scripts/cross-deps follows too.
if(DEFINED ENV{VX_CROSS_CACHE})
    set(VX_CROSS_CACHE $ENV{VX_CROSS_CACHE})
elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(VX_CROSS_CACHE $ENV{XDG_CACHE_HOME}/vextrel/cross)
else()
    set(VX_CROSS_CACHE $ENV{HOME}/.cache/vextrel/cross)
endif()
