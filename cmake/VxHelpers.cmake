# Shared build functions of the project.

# Adds every immediate sub-folder of DIR that has a CMakeLists.txt, in name order.
function(vx_add_area_dirs dir)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    set(path ${CMAKE_SOURCE_DIR}/${dir}/${child})
    if(IS_DIRECTORY ${path} AND EXISTS ${path}/CMakeLists.txt AND NOT child STREQUAL "common")
      add_subdirectory(${path})
    endif()
  endforeach()
endfunction()

# Warnings and defines for every target of our own code.
# With VX_WERROR they are errors; Qt's and other packages' headers come in as system headers, whose
# warnings the compilers do not report, so only our own code can fail the build.
function(vx_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VX_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_URL_CAST_FROM_STRING QT_NO_FOREACH)
  # The clazy build (VX_CLAZY, the compiler is clazy): clazy's checks of levels 0 and 1. Global objects
  # with constructors cost every program that loads a library; programs, tests, benchmarks and fuzzers may
  # keep them (GoogleTest registers its tests through them). scripts/check-style chooses the same way.
  if(VX_CLAZY)
    get_target_property(type ${target} TYPE)
    set(checks level0,level1)
    if(type STREQUAL "EXECUTABLE" OR NOT CMAKE_CURRENT_SOURCE_DIR MATCHES "^${CMAKE_SOURCE_DIR}/source/")
      string(APPEND checks ",no-non-pod-global-static")
    endif()
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -plugin-arg-clazy -Xclang ${checks}")
  endif()
endfunction()

# vx_add_library(name [FOLDERS dir...]) builds one static library from the *.cpp/*.h files of the
# current folder, or of the given folders (and their sub-folders); link its dependencies with
# target_link_libraries afterwards.
# Consumers include headers by their path below source/, e.g. #include "qel_tools/core/Error.h".
function(vx_add_library name)
  cmake_parse_arguments(L "" "" "FOLDERS" ${ARGN})
  if(NOT L_FOLDERS)
    set(L_FOLDERS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  set(sources)
  foreach(folder IN LISTS L_FOLDERS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${folder}/*.cpp ${folder}/*.h ${folder}/*.c ${folder}/*.ui)
    list(APPEND sources ${found})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/source)
  # Forms (*.ui) become ui_<name>.h through AUTOUIC; the tests that look into a form include it too.
  list(FILTER sources INCLUDE REGEX "\\.ui$")
  if(sources)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/include)
  endif()
  vx_target_defaults(${name})
endfunction()

# vx_add_test(name [CORE|GUI|WIDGETS] SOURCES ... LIBS ...)
# One test executable per library; the shared main makes the Qt application object of the given kind
# (offscreen for GUI and WIDGETS) and isolates the tests from the user's home and settings.
# Without SOURCES it takes the *.cpp/*.h files of the current folder and its sub-folders, except those
# of a sub-folder with a CMakeLists.txt of its own: that is another test program of the same library.
function(vx_add_test name)
  cmake_parse_arguments(T "CORE;GUI;WIDGETS" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB_RECURSE T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(GLOB_RECURSE programs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(program IN LISTS programs)
      cmake_path(GET program PARENT_PATH folder)
      foreach(source IN LISTS T_SOURCES)
        cmake_path(IS_PREFIX folder "${source}" inside)
        if(inside)
          list(REMOVE_ITEM T_SOURCES "${source}")
        endif()
      endforeach()
    endforeach()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Tests have no forms of their own: a ui_<name>.h they include is the tested library's.
  set_target_properties(${name} PROPERTIES AUTOUIC OFF)
  if(T_WIDGETS)
    target_link_libraries(${name} PRIVATE vx_test_main_widgets)
  elseif(T_GUI)
    target_link_libraries(${name} PRIVATE vx_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE vx_test_main_core)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Qt6::Test)
  # The shared data folder comes from vxtest::dataPath (TestSupport.h), not from a define.
  target_compile_definitions(${name} PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  vx_target_defaults(${name})
  # Any test may read a drawing, which the drawing program draws (the test main names it).
  add_dependencies(${name} vellumix3d_draw)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# vx_add_fuzzer(name SOURCES ... LIBS ... CORPUS dir)
# With VX_FUZZ the target is a libFuzzer binary; otherwise the same entry point is linked to a small
# driver that feeds it every file of the corpus folder, and that run is a test.
function(vx_add_fuzzer name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(VX_FUZZ)
    add_executable(${name} ${F_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${name} ${F_SOURCES} ${CMAKE_SOURCE_DIR}/fuzz/common/CorpusDriver.cpp)
    add_test(NAME corpus_${name} COMMAND ${name} ${F_CORPUS})
  endif()
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  vx_target_defaults(${name})
endfunction()
