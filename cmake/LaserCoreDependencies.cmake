# The libraries the core links, found the same way when the core is built and when another
# program finds the installed package. Each becomes an imported target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)

pkg_check_modules(LaserCoreDeps REQUIRED IMPORTED_TARGET
    expat
    freetype2
    harfbuzz
    fontconfig
    vips
    qrcodegencpp
    libudev
    icu-uc
    liburiparser
    polyclipping
    uuid)

# Debian's per-module OpenCV packages ship no CMake package; only core and imgproc are used.
if(NOT TARGET LaserCore_OpenCV)
    find_path(LaserCore_OpenCV_INCLUDE opencv2/imgproc.hpp PATH_SUFFIXES opencv4 REQUIRED)
    find_library(LaserCore_OpenCV_CORE opencv_core REQUIRED)
    find_library(LaserCore_OpenCV_IMGPROC opencv_imgproc REQUIRED)
    add_library(LaserCore_OpenCV INTERFACE IMPORTED)
    target_include_directories(LaserCore_OpenCV SYSTEM INTERFACE ${LaserCore_OpenCV_INCLUDE})
    target_link_libraries(LaserCore_OpenCV INTERFACE ${LaserCore_OpenCV_IMGPROC} ${LaserCore_OpenCV_CORE})
endif()
