# Every header under src/ compiles on its own: one generated source per header that includes just
# that header, built with the project's warnings as part of the default build. A header that leans
# on what its includer happened to include first fails here.
file(GLOB_RECURSE RAGWALK_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/*.h)
if(RAGWALK_EXCLUDE)
  list(FILTER RAGWALK_HEADERS EXCLUDE REGEX "${RAGWALK_EXCLUDE}")
endif()
set(RAGWALK_HEADER_CHECK_SOURCES "")
foreach(header IN LISTS RAGWALK_HEADERS)
  set(source ${CMAKE_BINARY_DIR}/header_check/${header}.cpp)
  # Written only when its text changes, so a reconfigure rebuilds nothing.
  file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n" @ONLY)
  list(APPEND RAGWALK_HEADER_CHECK_SOURCES ${source})
endforeach()
add_library(ragwalk_header_check OBJECT ${RAGWALK_HEADER_CHECK_SOURCES})
target_link_libraries(ragwalk_header_check PRIVATE ragwalk_game)
if(RAGWALK_TESTS)
  # ctest holds the check too, for builds that name only their own targets.
  add_test(NAME HeadersCompileAlone
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ragwalk_header_check --parallel 2)
endif()
