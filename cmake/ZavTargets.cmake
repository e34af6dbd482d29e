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
    zav_precompile_headers(${name})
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
    zav_precompile_headers(${exe} TESTS)
    gtest_discover_tests(${exe}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES LABELS ${label}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# zav_program_module(<name> USER <library> PATH_MACRO <prefix> SOURCES ... [DEPS ...])
# A module that <library> loads at run time on first use, so that the program does not link
# (nor start up with) what the module links. It is installed in <libdir>/murvale; <library>
# gets <prefix>_INSTALLED (that path from the program's folder) and <prefix>_BUILD_TREE (the
# module in the build tree) to find it, and building <library> builds the module.
function(zav_program_module name)
    cmake_parse_arguments(ARG "" "USER;PATH_MACRO" "SOURCES;DEPS" ${ARGN})
    include(GNUInstallDirs)
    add_library(${name} MODULE ${ARG_SOURCES})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    zav_set_warnings(${name})
    file(RELATIVE_PATH from_program ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}
         ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/murvale)
    target_compile_definitions(${ARG_USER} PRIVATE
        ${ARG_PATH_MACRO}_INSTALLED="${from_program}/$<TARGET_FILE_NAME:${name}>"
        ${ARG_PATH_MACRO}_BUILD_TREE="$<TARGET_FILE:${name}>")
    add_dependencies(${ARG_USER} ${name})
    install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/murvale)
endfunction()
