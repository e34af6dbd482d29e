# Helpers that keep every folder's CMakeLists to a few lines.

# Warnings for the project's own code; generated code is compiled without them.
function(zav_set_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
    if(ZAV_WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# zav_library(<name> SOURCES ... [DEPS ...])
# One static library per folder; its headers are included as "folder/Header.h"
# relative to the source root.
function(zav_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
    zav_set_warnings(${name})
endfunction()

# zav_test_suite(<label> SOURCES ... [DEPS ...] [GUI])
# One GoogleTest executable per folder, each test registered with CTest under the
# folder's label. Tests never touch the real home folder: the shared test main
# points HOME and the XDG folders at a fresh temporary folder.
function(zav_test_suite label)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;DEPS" ${ARGN})
    set(exe zav_${label}_tests)
    add_executable(${exe} ${ARG_SOURCES})
    if(ARG_GUI)
        target_link_libraries(${exe} PRIVATE zav_test_main_gui)
    else()
        target_link_libraries(${exe} PRIVATE zav_test_main)
    endif()
    target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
    zav_set_warnings(${exe})
    gtest_discover_tests(${exe}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${label}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
