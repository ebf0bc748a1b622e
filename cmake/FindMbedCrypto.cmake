# mbed TLS's crypto library (AES, base64, hashes, entropy) as the imported target
# MbedTLS::mbedcrypto, the name mbed TLS's own package configuration uses. Debian's
# libmbedtls-dev ships no CMake configuration, so the library is found by name.
find_path(MbedCrypto_INCLUDE_DIR mbedtls/aes.h)
find_library(MbedCrypto_LIBRARY mbedcrypto)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(MbedCrypto REQUIRED_VARS MbedCrypto_LIBRARY MbedCrypto_INCLUDE_DIR)

if(MbedCrypto_FOUND AND NOT TARGET MbedTLS::mbedcrypto)
    add_library(MbedTLS::mbedcrypto UNKNOWN IMPORTED)
    set_target_properties(MbedTLS::mbedcrypto PROPERTIES
        IMPORTED_LOCATION "${MbedCrypto_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${MbedCrypto_INCLUDE_DIR}")
endif()
