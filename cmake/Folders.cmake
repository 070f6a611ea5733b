# velmora_library(<target> <folder> <deps...>): one static library from every .cpp of a folder.
# A folder without sources yet becomes an interface library so dependants still configure.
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
  gtest_discover_tests(${_exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "VELMORA_FIXTURES=${CMAKE_BINARY_DIR}/fixtures")
endfunction()

# velmora_link_registrations(<target> <libs...>): links libraries whole, so that objects which
# only register themselves at static initialisation (previews, script modules, view managers)
# are kept although nothing references them.
function(velmora_link_registrations target)
  foreach(_lib ${ARGN})
    target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${_lib}>")
  endforeach()
endfunction()
