# ZAV_SANITIZE builds everything, generated code included, with AddressSanitizer and
# UndefinedBehaviorSanitizer. Any finding ends the process with an error, so a test
# that trips one fails.
option(ZAV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(ZAV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # A finding's report needs functions, files and lines, which line tables give; full
    # debug information would make this build a tenth slower for no better report.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        add_compile_options(-gline-tables-only)
    else()
        add_compile_options(-g1)
    endif()
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        # Clang 14 cannot lower coroutines instrumented for indirect-call type checks
        # ("Cannot represent a difference across sections").
        add_compile_options(-fno-sanitize=function)
    endif()
endif()
