# cmake -DBINARY_DIR=<build> -DCPACK_COMMAND=<cpack> -DWORK_DIR=<scratch> -P CheckDebianPackage.cmake
# Makes the .deb of the build, checks what it installs and what it depends on, unpacks it and runs the
# packaged program's --self-check from there. Exits with 77 (skipped) where dpkg-deb or dpkg-shlibdeps
# is missing.
find_program(DPKG_DEB dpkg-deb)
find_program(DPKG_SHLIBDEPS dpkg-shlibdeps)
if(NOT DPKG_DEB OR NOT DPKG_SHLIBDEPS)
  message("dpkg-deb or dpkg-shlibdeps missing (package dpkg-dev): skipped")
  cmake_language(EXIT 77)
endif()

function(fail)
  string(JOIN "" text ${ARGN})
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
string(REGEX MATCHALL " \\./[^\n]*[^/]\n" entries "${listing}")
foreach(entry IN LISTS entries)
  if(NOT entry MATCHES "^ \\./usr/")
    fail("the package installs outside /usr:${entry}")
  endif()
endforeach()

# The declared dependencies: what dpkg-shlibdeps found for the Qt libraries the program links.
execute_process(COMMAND "${DPKG_DEB}" --field "${package}" Package Version Depends OUTPUT_VARIABLE fields)
foreach(wanted IN ITEMS "Package: vellumix3d" "Version: " "libqt6widgets6" "libqt6gui6" "libqt6svg6" "libc6")
  string(FIND "${fields}" "${wanted}" at)
  if(at EQUAL -1)
    fail("the package's control fields lack \"${wanted}\":\n${fields}")
  endif()
endforeach()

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
execute_process(COMMAND "${WORK_DIR}/root/usr/bin/vellumix3d" --version RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^Vellumix3D [0-9]+\\.[0-9]+\\.[0-9]+\n$")
  fail("the packaged program's --version answered ${status}: ${out}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message("${package}: ok")
