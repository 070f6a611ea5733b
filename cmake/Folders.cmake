# velmora_library(<target> <folder> <deps...>): one static library from every .cpp of a folder;
# a folder of headers only (Observe) is an interface library.
function(velmora_library target folder)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
  if(_srcs)
    add_library(${target} STATIC ${_srcs})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARGN})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARGN})
  endif()
endfunction()

# velmora_tests(<folder> <deps...>): one GoogleTest program per test folder, tests/<folder>/*.cpp.
# Its tests carry the folder as their label (ctest -L), so a run can pick whole folders. Every
# program is a dependency of all_tests. The tests of a folder matching VELMORA_TESTS_SERIAL run
# alone, with no other test beside them. A folder matching VELMORA_TESTS_SKIP (a regular
# expression over folder names) keeps its target, out of `all` and all_tests, with no tests.
set(VELMORA_TESTS_SKIP "" CACHE STRING "Test folders (regular expression) neither built by default nor run")
if(NOT TARGET all_tests)
  add_custom_target(all_tests)
endif()
function(velmora_tests folder)
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  string(REPLACE "/" "_" _name "${folder}")
  set(_exe tests_${_name})
  add_executable(${_exe} ${_srcs})
  target_link_libraries(${_exe} PRIVATE ${ARGN} testsupport GTest::gtest GTest::gmock)
  target_compile_definitions(${_exe} PRIVATE VELMORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             VELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(VELMORA_TESTS_SKIP AND folder MATCHES "${VELMORA_TESTS_SKIP}")
    set_target_properties(${_exe} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  add_dependencies(all_tests ${_exe})
  set(_serial FALSE)
  if(VELMORA_TESTS_SERIAL AND folder MATCHES "${VELMORA_TESTS_SERIAL}")
    set(_serial TRUE)
  endif()
  gtest_discover_tests(${_exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VELMORA_FIXTURES=${CMAKE_BINARY_DIR}/fixtures"
                                  LABELS "${folder}" RUN_SERIAL ${_serial})
endfunction()

# velmora_link_registrations(<target> <libs...>): links libraries whole, so that objects which
# only register themselves at static initialisation (previews, script modules, view managers)
# are kept although nothing references them. A library the target already links plainly (as
# velmora_tests does) is taken out first: the linker may not see one library both ways.
function(velmora_link_registrations target)
  get_target_property(_linked ${target} LINK_LIBRARIES)
  if(_linked)
    list(REMOVE_ITEM _linked ${ARGN})
    set_property(TARGET ${target} PROPERTY LINK_LIBRARIES ${_linked})
  endif()
  foreach(_lib ${ARGN})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_lib}>")
  endforeach()
endfunction()

# all_tests also makes the fixtures that the programs read at run time (the targets of
# tests/fixtures), once every folder has been read.
function(_velmora_all_tests_fixtures)
  get_property(_fixtures DIRECTORY ${CMAKE_SOURCE_DIR}/tests/fixtures PROPERTY BUILDSYSTEM_TARGETS)
  if(_fixtures)
    add_dependencies(all_tests ${_fixtures})
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _velmora_all_tests_fixtures)
