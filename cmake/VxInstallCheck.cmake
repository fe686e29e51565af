# The first step of `cmake --install`: every file the build makes for the installation (vx_made, the
# outputs of the target vx_package_contents) is there, or the installation stops before it copies
# anything and names what is missing. A build of one program alone (scripts/run builds the packing
# program where there is no display) would otherwise leave half an installation.
set(vx_missing)
foreach(vx_file IN LISTS vx_made)
  if(NOT EXISTS "${vx_file}")
    list(APPEND vx_missing "${vx_file}")
  endif()
endforeach()
if(vx_missing)
  list(JOIN vx_missing "\n  " vx_missing)
  message(FATAL_ERROR "Not built yet, so nothing was installed:\n  ${vx_missing}\n"
                      "scripts/install builds what it installs, then installs it (or build the target "
                      "vx_package_contents before cmake --install).")
endif()
