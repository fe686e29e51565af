# cmake -DBINARY_DIR=<build> -DCPACK_COMMAND=<cpack> -DWORK_DIR=<scratch> -DQT_PLUGINS_DIR=<Qt's plug-ins>
#       -P CheckDebianPackage.cmake
# Makes the .deb of the build, checks what it installs and what it depends on (the libraries it links and
# the packages of the Qt plug-ins it loads at run time), unpacks it and runs the
# packaged programs from there (the desktop program's --self-check, both programs' --version). lintian
# (installed by scripts/setup) then checks it against Debian policy: any error fails. Prints "package
# test skipped: ..." (the test's skip expression) where dpkg-deb or dpkg-shlibdeps is missing, and after
# the other checks where lintian is.

# Ends the script; CMake before 3.29 has no exit status of a script's own choosing.
macro(skip text)
  message("package test skipped: ${text}")
  return()
endmacro()

find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(LINTIAN lintian)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  skip("dpkg-deb or dpkg-shlibdeps missing (package dpkg-dev)")
endif()

# The text whole: control fields may hold the list separator.
function(fail text)
  message(FATAL_ERROR "${text}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/out")
execute_process(COMMAND "${CPACK_COMMAND}" -G DEB --config "${BINARY_DIR}/CPackConfig.cmake" -B "${WORK_DIR}/out"
                WORKING_DIRECTORY "${BINARY_DIR}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("cpack failed (${status}):\n${out}${err}")
endif()
file(GLOB packages "${WORK_DIR}/out/vellumix3d_*.deb")
list(LENGTH packages count)
if(NOT count EQUAL 1)
  fail("expected one vellumix3d_*.deb, found: ${packages}\n${out}")
endif()
list(GET packages 0 package)

# The file list: every file the program needs, below /usr.
execute_process(COMMAND "${DPKG_DEB}" --contents "${package}" RESULT_VARIABLE status OUTPUT_VARIABLE listing)
if(NOT status EQUAL 0)
  fail("dpkg-deb --contents failed on ${package}")
endif()
foreach(file IN ITEMS ./usr/bin/vellumix3d
                      ./usr/bin/vellumix3d-pack
                      ./usr/libexec/vellumix3d/vellumix3d-draw
                      ./usr/share/doc/vellumix3d/copyright
                      ./usr/share/doc/vellumix3d/changelog.gz
                      ./usr/share/man/man1/vellumix3d.1.gz
                      ./usr/share/man/man1/vellumix3d-pack.1.gz
                      ./usr/share/vellumix3d/documents/LicenseAgreement.html
                      ./usr/share/vellumix3d/documents/Acknowledgements.html
                      ./usr/share/applications/vellumix3d.desktop
                      ./usr/share/mime/packages/vellumix3d.xml
                      ./usr/share/icons/hicolor/scalable/apps/vellumix3d.svg)
  string(FIND "${listing}" " ${file}\n" at)
  if(at EQUAL -1)
    fail("the package lacks ${file}; it holds:\n${listing}")
  endif()
endforeach()
# The programs the tests build beside the installed ones (the packing program with its write seam) are
# never installed.
if(listing MATCHES "with-write-seam")
  fail("the package holds a program of the tests; it holds:\n${listing}")
endif()
string(REGEX MATCHALL " \\./[^\n]*[^/]\n" entries "${listing}")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^ \\./usr/")
    fail("the package installs outside /usr:${entry}")
  endif()
endforeach()

# The declared dependencies: what dpkg-shlibdeps found for the Qt libraries the program links, and the
# package of the image plug-ins Qt loads at run time to read TIFF textures.
execute_process(COMMAND "${DPKG_DEB}" --field "${package}" Package Version Depends Description OUTPUT_VARIABLE fields)
foreach(wanted IN ITEMS "Package: vellumix3d" "Version: " "libqt6widgets6" "libqt6gui6" "libqt6svg6" "libc6"
                        "qt6-image-formats-plugins")
  string(FIND "${fields}" "${wanted}" at)
  if(at EQUAL -1)
    fail("the package's control fields lack \"${wanted}\":\n${fields}")
  endif()
endforeach()
# Every Qt plug-in the programs load to read a texture format or to open the window is in a package the
# package depends on, whichever package of this system holds it.
execute_process(COMMAND "${DPKG_DEB}" --field "${package}" Depends OUTPUT_VARIABLE depends)
string(REGEX REPLACE " *\\([^)]*\\)" "" depends "${depends}")
string(REGEX REPLACE "[ \n]" "" depends "${depends}")
string(REPLACE "," ";" depends "${depends}")
foreach(plugin IN ITEMS "imageformats/libqtiff.so|TIFF textures" "imageformats/libqsvg.so|SVG textures"
                        "imageformats/libqjpeg.so|JPEG textures" "imageformats/libqgif.so|GIF textures"
                        "platforms/libqxcb.so|the window on X11")
  string(REPLACE "|" ";" plugin "${plugin}")
  list(GET plugin 0 file)
  list(GET plugin 1 use)
  execute_process(COMMAND dpkg-query --search "${QT_PLUGINS_DIR}/${file}" RESULT_VARIABLE status OUTPUT_VARIABLE owner
                  ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:,]+)")
    fail("no Debian package of this system holds Qt's plug-in for ${use} (${QT_PLUGINS_DIR}/${file})")
  endif()
  set(holder "${CMAKE_MATCH_1}")
  list(FIND depends "${holder}" at)
  if(at EQUAL -1)
    fail("the package does not depend on ${holder}, which holds Qt's plug-in for ${use} (${file}): "
         "Depends: ${depends}")
  endif()
endforeach()
if(NOT fields MATCHES "\nVersion: ([^\n]+)\n")
  fail("the package's control fields hold no version:\n${fields}")
endif()
set(version "${CMAKE_MATCH_1}")
# A CMake list in the long description shows as a line that starts with its separator.
if(fields MATCHES "\n ;")
  fail("the package's description holds a list separator:\n${fields}")
endif()

# The packaged program finds its files in the unpacked tree.
execute_process(COMMAND "${DPKG_DEB}" -x "${package}" "${WORK_DIR}/root" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  fail("dpkg-deb -x failed on ${package}")
endif()
file(MAKE_DIRECTORY "${WORK_DIR}/home")
execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=VELLUMIX3D_RESOURCES QT_QPA_PLATFORM=offscreen
                        "HOME=${WORK_DIR}/home" "XDG_CONFIG_HOME=${WORK_DIR}/home/.config"
                        "${WORK_DIR}/root/usr/bin/vellumix3d" --self-check
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "Resources: ${WORK_DIR}/root/usr/share/vellumix3d\n")
  fail("the packaged program's self-check answered ${status}:\n${out}${err}")
endif()
# Both programs answer --version with their name and the package's version, without a display.
foreach(program IN ITEMS vellumix3d vellumix3d-pack)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=QT_QPA_PLATFORM
                          "${WORK_DIR}/root/usr/bin/${program}" --version
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(program STREQUAL "vellumix3d")
    set(name "Vellumix3D")
  else()
    set(name "${program}")
  endif()
  if(NOT status EQUAL 0 OR NOT out STREQUAL "${name} ${version}\n")
    fail("the packaged ${program} --version answered ${status}, not \"${name} ${version}\": ${out}${err}")
  endif()
endforeach()
# The README, the man page and --help call the packing program by its installed name.
execute_process(COMMAND "${WORK_DIR}/root/usr/bin/vellumix3d-pack" --help RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "^Usage: vellumix3d-pack -o OUTPUT_DIR")
  fail("the packaged vellumix3d-pack --help answered ${status}:\n${out}${err}")
endif()
# The changelog's latest entry is the packaged version.
execute_process(COMMAND gzip -dc "${WORK_DIR}/root/usr/share/doc/vellumix3d/changelog.gz" RESULT_VARIABLE status
                OUTPUT_VARIABLE changelog)
if(NOT status EQUAL 0 OR NOT changelog MATCHES "^vellumix3d \\(([^)]+)\\) " OR NOT CMAKE_MATCH_1 STREQUAL version)
  fail("the changelog's latest entry is not version ${version}:\n${changelog}")
endif()

# Debian policy, as lintian checks it: any error fails; the warnings are printed. Without lintian the
# checks above still hold, and the test reports itself skipped.
if(NOT LINTIAN)
  file(REMOVE_RECURSE "${WORK_DIR}")
  skip("lintian missing (scripts/setup installs it): no check against Debian policy")
endif()
execute_process(COMMAND "${LINTIAN}" "${package}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCHALL "(^|\n)E: [^\n]*" errors "${out}")
if(errors OR NOT status EQUAL 0)
  fail("lintian reports errors on ${package} (${status}):\n${out}${err}")
endif()
if(out)
  message("lintian:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message("${package}: ok")
