# ZAV_PRECOMPILE_HEADERS parses the common standard, Qt, QCoro and GoogleTest headers
# (cmake/pch/) once per target rather than once per file. With clang that halves the time
# of a typical file compiled on its own; GCC's precompiled headers are images of hundreds of
# megabytes that take longer to load than the headers take to parse. A target compiled
# whole (ZAV_UNITY_BUILD) parses its headers once anyway, and there the precompiling only
# adds its own time, so it is on by default only for clang building file by file.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT ZAV_UNITY_BUILD)
    set(zav_precompile_default ON)
else()
    set(zav_precompile_default OFF)
endif()
option(ZAV_PRECOMPILE_HEADERS "Precompile the common standard, Qt and GoogleTest headers" ${zav_precompile_default})

# Precompiles the common headers for `target`; TESTS adds GoogleTest's.
function(zav_precompile_headers target)
    cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
    if(NOT ZAV_PRECOMPILE_HEADERS)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch/ExternalHeaders.h)
    if(ARG_TESTS)
        target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
    endif()
endfunction()
