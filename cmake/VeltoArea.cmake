# The area table (cmake/areas.txt): area -> the areas it may use. CMake and
# scripts/lint.sh both read it, so a dependency exists in one place only.

# The areas in the table's order (the order of building).
function(velto_areas out)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/areas.txt _lines REGEX "^[a-z_]+:")
  set(_names)
  foreach(l ${_lines})
    string(REGEX MATCH "^[a-z_]+" _n "${l}")
    list(APPEND _names ${_n})
  endforeach()
  set(${out} ${_names} PARENT_SCOPE)
endfunction()

function(velto_area_deps name out)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/areas.txt _lines REGEX "^[a-z_]+:")
  foreach(l ${_lines})
    string(REGEX MATCH "^([a-z_]+):(.*)$" _m "${l}")
    if(CMAKE_MATCH_1 STREQUAL name)
      string(STRIP "${CMAKE_MATCH_2}" _d)
      string(REGEX REPLACE "[ \t]+" ";" _d "${_d}")
      set(_t)
      foreach(d ${_d})
        list(APPEND _t velto_${d})
      endforeach()
      set(${out} ${_t} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "area ${name} is not in cmake/areas.txt")
endfunction()

# Unity builds: a target's sources compile in batches, each batch one translation
# unit, so the Qt, QCoro and JSON code they all include is parsed and instantiated
# once per batch instead of once per file (a cold build takes about half the CPU
# time). Files of one target therefore share a scope: helpers in anonymous
# namespaces need names that are unique within their target (every target also
# compiles as a single batch, VELTO_UNITY_BATCH_SIZE=0, which shows any clash at
# once), and helpers that several files need go in a shared header. Batches larger
# than 8 save no more time and rebuild more after an edit.
function(velto_unity target)
  if(VELTO_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VELTO_UNITY_BATCH_SIZE})
    # GCC takes every file of a batch but the first for a header, and then warns
    # about each of its types that use an anonymous namespace (test fixtures,
    # coroutine frames): not a fault in a batch, where each file is its own.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# One precompiled header for every area library: the foundation compiles it and
# the others take its result (compiling the same header once per target cost ten
# seconds a target). The flags that matter to it are the same everywhere; the Qt
# module macros that differ between areas do not appear in it.
function(velto_pch target)
  if(target STREQUAL "velto_foundation")
    target_precompile_headers(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src/foundation/pch.h)
  else()
    target_precompile_headers(${target} REUSE_FROM velto_foundation)
  endif()
endfunction()

# One static library per area of the client. Sources are picked up from the
# area's folder and its subfolders, so adding a file needs no CMake edit. The
# areas it links come from the area table; DEPS names outside libraries only.
function(velto_area name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  velto_area_deps(${name} _areas)
  list(APPEND A_DEPS ${_areas})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.qrc)
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cpp$")
  # A folder named *_module is a library the program opens at run time, built on its own.
  list(FILTER _srcs EXCLUDE REGEX "_module/")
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
  velto_pch(velto_${name})
  velto_unity(velto_${name})
endfunction()

# Test code (the test executables, their support library and the fake service) in
# a build that does not optimise it (VELTO_OPTIMISE_TESTS=OFF, CI's release build):
# what the optimiser may change is the program's code, which keeps the build type's
# flags; the tests themselves compile a third faster at -O0. In a sanitizer build
# with VELTO_SANITIZE_TEST_CODE=OFF (CI's) the test code is not instrumented: the
# runtime is linked in and checks the program's code the tests drive, and the test
# code compiles a third faster.
function(velto_test_code target)
  if(NOT VELTO_OPTIMISE_TESTS)
    target_compile_options(${target} PRIVATE -O0)
  endif()
  if(VELTO_SANITIZE AND NOT VELTO_SANITIZE_TEST_CODE)
    target_compile_options(${target} PRIVATE -fno-sanitize=all)
  endif()
endfunction()

# Whether test code compiles with the flags of the program's code, and so can take
# the areas' precompiled header.
function(velto_test_code_like_program out)
  if(VELTO_OPTIMISE_TESTS AND (NOT VELTO_SANITIZE OR VELTO_SANITIZE_TEST_CODE))
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# One GoogleTest executable per area, run from a live Qt event loop.
function(velto_test_area name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  add_executable(${name}_tests ${_srcs})
  target_link_libraries(${name}_tests PRIVATE velto_test_support ${A_DEPS})
  velto_unity(${name}_tests)
  velto_test_code(${name}_tests)
  # the test support library's precompiled header (the areas' one and GoogleTest)
  target_precompile_headers(${name}_tests REUSE_FROM velto_test_support)
  # Each test case runs in a process of its own: a position-dependent executable
  # starts without the two million relocations a position-independent one makes
  # the loader apply (and write to memory) at every start.
  target_link_options(${name}_tests PRIVATE -no-pie)
  # One CTest entry per test case ("core.WsClientTest.Reconnects"), so that
  # `ctest -R Name` runs one; they are listed when CTest runs, not at build time.
  gtest_discover_tests(${name}_tests TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTO_CRYPTO_LIB_DIR=${CMAKE_BINARY_DIR}/native")
endfunction()
