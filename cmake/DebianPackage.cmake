# `cpack` in a build directory makes a .deb of the application: the program, its menu entry, icons
# and project file type, installed under /usr. The core's headers and CMake package stay out.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune-laser)
set(CPACK_PACKAGE_VENDOR "Kestrune Laser")
set(CPACK_PACKAGE_CONTACT "Kestrune Laser")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Studio for hobby diode laser engravers with a GRBL 1.1 controller")
set(CPACK_PACKAGE_DESCRIPTION
    "Compose a project on a virtual bed (SVG, photos, lettering, frames, QR product marks, traced images,\ndepth-map reliefs), preview the toolpaths with a time estimate, write G-code, check the controller,\nthen frame, dry-run or engrave with progress and a safe stop. The user interface is in Russian.")
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Application;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the program links, found by dpkg-shlibdeps; then what it loads at run time: Qt's
# window-system plugins, Qt's own translations and the faces the featured fonts resolve to (the
# look-alike table in LaserCore/Artwork/FontCascade.cpp).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, qt6-wayland, fonts-dejavu-core, fonts-urw-base35, \
fonts-liberation2, fonts-paratype, fonts-oldstandard, fonts-linuxlibertine, fonts-sil-charis")
include(CPack)
