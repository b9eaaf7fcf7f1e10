# One static library per area of the client. Sources are picked up from the
# area's folder (and its ui/ subfolder), so adding a file needs no CMake edit.
function(velto_area name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.qrc)
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  # Large binary resources (fonts) go through rcc's object pass instead of a
  # generated C++ array, which takes a minute to compile.
  set(_big ${_srcs})
  list(FILTER _big INCLUDE REGEX "\\.big\\.qrc$")
  list(FILTER _srcs EXCLUDE REGEX "\\.big\\.qrc$")
  list(FILTER _srcs INCLUDE REGEX ".")
  set(_cpp ${_srcs})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(NOT _cpp)
    add_library(velto_${name} INTERFACE)
    target_include_directories(velto_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(velto_${name} INTERFACE ${A_DEPS})
    return()
  endif()
  set(_bigobjs)
  foreach(q ${_big})
    set_source_files_properties(${q} PROPERTIES SKIP_AUTORCC ON)
    qt_add_big_resources(_bigobjs ${q})
  endforeach()
  add_library(velto_${name} STATIC ${_srcs} ${_bigobjs})
  target_include_directories(velto_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velto_${name} PUBLIC ${A_DEPS})
  target_precompile_headers(velto_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/core/pch.h)
endfunction()

# One GoogleTest executable per area, run from a live Qt event loop.
function(velto_test_area name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  add_executable(${name}_tests ${_srcs})
  target_link_libraries(${name}_tests PRIVATE velto_test_support ${A_DEPS})
  # the test support library exports its precompiled header
  add_test(NAME ${name} COMMAND ${name}_tests)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTO_CRYPTO_LIB_DIR=${CMAKE_BINARY_DIR}/native")
endfunction()
