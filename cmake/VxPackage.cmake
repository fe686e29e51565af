# The Debian package of the desktop program: `cpack -G DEB` in the build folder makes
# vellumix3d_<version>_<arch>.deb from what `cmake --install` puts in place (the program, its files, the
# desktop entry, the icon and the mime type), installed below /usr. dpkg-shlibdeps (package dpkg-dev)
# reads the libraries the program links and declares the Debian packages that hold them. The desktop's
# mime, desktop-entry and icon caches are brought up to date by the triggers of the packages that own
# them, so the package needs no scripts of its own.
# cpack packs what is built already: its install step must not build the ALL target again, which would
# relink executables while ctest runs them (the package's own test calls cpack).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vellumix3d")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Vellumix3D")
set(CPACK_PACKAGE_CONTACT "Vellumix3D <support@vellumix3d.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Makes the textures of 3D models fewer and smaller")
set(CPACK_PACKAGE_DESCRIPTION
    "Vellumix3D loads FBX models, cuts out the texture areas their UV polygons cover, packs them onto a few\n"
    "power-of-two atlases and saves copies of the models that point at the atlases.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The packages whose triggers register the desktop entry and the mime type.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
include(CPack)
