# The companion-library host: plain C++ without Qt, in its own library so the model's tests
# and the run window both link it. Included from the top-level CMakeLists.txt until the
# timing layer's own CMakeLists.txt includes it; the Qt layer leaves these files out.
include_guard(GLOBAL)

set(KESTROVA_TIMING_HOST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ControllerInterface.h
  ${CMAKE_CURRENT_LIST_DIR}/TControllerHost.h
  ${CMAKE_CURRENT_LIST_DIR}/TControllerHost.cpp)
add_library(timing_host STATIC ${KESTROVA_TIMING_HOST_SOURCES})
target_include_directories(timing_host PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(timing_host PUBLIC kestrova_model)
kestrova_warnings(timing_host)
