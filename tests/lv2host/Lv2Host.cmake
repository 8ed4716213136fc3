# The plain LV2 host that the hosting tests and the benchmarks share (qs_lv2_host); either may be
# configured without the other, so whichever comes first defines it.
if(NOT TARGET qs_lv2_host)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(QS_LV2_HOST_LILV REQUIRED IMPORTED_TARGET GLOBAL lilv-0)
    add_library(qs_lv2_host STATIC
        "${CMAKE_CURRENT_LIST_DIR}/Lv2Host.cpp"
        "${CMAKE_CURRENT_LIST_DIR}/Lv2Host.h")
    target_include_directories(qs_lv2_host PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
    target_compile_features(qs_lv2_host PUBLIC cxx_std_17)
    target_link_libraries(qs_lv2_host PUBLIC PkgConfig::QS_LV2_HOST_LILV)
    target_compile_options(qs_lv2_host PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wsign-conversion)
endif()
