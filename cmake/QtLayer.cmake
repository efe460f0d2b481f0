# A Qt layer: every .cpp and .ui of its folder in one static library, linking the model and
# the layers below it. Files are globbed so a new form needs no edit here. EXCLUDE takes
# regular expressions of files that belong to another target.
function(kestrova_qt_layer name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.ui)
  # A program entry stays out of the library, so tests can link it.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.cpp$")
  if(NOT compiled)
    # A layer whose first form has not come yet.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE kestrova_model Qt6::Widgets Qt6::PrintSupport ${ARG_DEPENDS})
    target_compile_definitions(${name} INTERFACE QT_NO_CAST_FROM_ASCII)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC kestrova_model Qt6::Widgets Qt6::PrintSupport ${ARG_DEPENDS})
  # Bytes and text meet only in the encoding module.
  target_compile_definitions(${name} PUBLIC QT_NO_CAST_FROM_ASCII)
  kestrova_warnings(${name})
endfunction()
