# ZAV_USE_MOLD links with mold, which links the large test programs several times faster
# than the default linker; both g++ and clang take it with -fuse-ld=mold. Without mold the
# default linker is used.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=mold ZAV_MOLD_WORKS)
option(ZAV_USE_MOLD "Link with mold" ${ZAV_MOLD_WORKS})
if(ZAV_USE_MOLD)
    add_link_options(-fuse-ld=mold)
endif()
