# The Debian package of the programs: `cpack -G DEB` in the build folder makes
# vellumix3d_<version>_<arch>.deb from what `cmake --install` puts in place (the desktop program, the
# packing program vellumix3d-pack, the drawing program both start (libexec/vellumix3d/vellumix3d-draw),
# their files and manual pages, the desktop entry, the icon, the mime
# type, and the copyright and changelog Debian policy asks for), installed below /usr. dpkg-shlibdeps
# (package dpkg-dev) reads the libraries the programs link and declares the Debian packages that hold
# them; the package of the image plug-ins Qt loads at run time is named here. The desktop's mime,
# desktop-entry and icon caches are brought up to date by the triggers of the packages that own them, so
# the package needs no scripts of its own.
# cpack packs what is built already: its install step must not build the ALL target again, which would
# relink executables while ctest runs them (the package's own test calls cpack).
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)
set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "vellumix3d")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "Vellumix3D")
set(CPACK_PACKAGE_CONTACT "Vellumix3D <support@vellumix3d.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Makes the textures of 3D models fewer and smaller")
# One string of lines of at most 80 characters: the control file keeps its line breaks.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
       "Vellumix3D loads FBX models, cuts out the texture areas their UV polygons"
       "cover, packs them onto a few power-of-two atlases and saves copies of the"
       "models that point at the atlases. vellumix3d opens a project window;"
       "vellumix3d-pack runs the same packing from the command line.")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt reads some texture formats through image plug-ins it loads at run time, which dpkg-shlibdeps cannot
# see: TIFF (and TGA or WebP data under another file name) through qt6-image-formats-plugins. The
# plug-ins for SVG (libqt6svg6) and for JPEG, GIF and BMP and the window's X11 platform (libqt6gui6) come
# with libraries the programs link, which dpkg-shlibdeps finds.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-image-formats-plugins")
# The packages whose triggers register the desktop entry and the mime type.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "shared-mime-info, desktop-file-utils")
include(CPack)

# The package's documents: the machine-readable copyright, and the changelog and manual pages
# compressed as Debian wants them. The build tree keeps the installed layout for them as well.
include(GNUInstallDirs)
find_program(VX_GZIP gzip REQUIRED)
set(vx_package_doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})
set(vx_compressed)
foreach(pair IN ITEMS "resources/linux/changelog|${vx_package_doc_dir}/changelog.gz"
                      "resources/man/vellumix3d.1|${CMAKE_INSTALL_MANDIR}/man1/vellumix3d.1.gz"
                      "resources/man/vellumix3d-pack.1|${CMAKE_INSTALL_MANDIR}/man1/vellumix3d-pack.1.gz")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 source)
  list(GET pair 1 target)
  get_filename_component(folder ${target} DIRECTORY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/${target}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/${folder}
                     COMMAND ${CMAKE_COMMAND} -DGZIP=${VX_GZIP} -DINPUT=${CMAKE_SOURCE_DIR}/${source}
                             -DOUTPUT=${CMAKE_BINARY_DIR}/${target} -P ${CMAKE_SOURCE_DIR}/cmake/VxGzip.cmake
                     DEPENDS ${CMAKE_SOURCE_DIR}/${source} ${CMAKE_SOURCE_DIR}/cmake/VxGzip.cmake
                     VERBATIM)
  install(FILES ${CMAKE_BINARY_DIR}/${target} DESTINATION ${folder})
  list(APPEND vx_compressed ${CMAKE_BINARY_DIR}/${target})
endforeach()
# Everything the package holds, for building it without the tests: cpack itself builds nothing, nor does
# `cmake --install` (scripts/install builds this target first).
set(vx_made_programs vellumix3d packing_job vellumix3d_draw)
add_custom_target(vx_package_contents ALL DEPENDS ${vx_compressed})
add_dependencies(vx_package_contents ${vx_made_programs})
# The files it makes, which the first install rule (CMakeLists.txt) finds before anything is copied.
set(vx_made ${vx_compressed})
foreach(program IN LISTS vx_made_programs)
  list(APPEND vx_made "$<TARGET_FILE:${program}>")
endforeach()
set_target_properties(vx_package_contents PROPERTIES VX_MADE_FILES "${vx_made}")
install(FILES ${CMAKE_SOURCE_DIR}/resources/linux/copyright DESTINATION ${vx_package_doc_dir})
