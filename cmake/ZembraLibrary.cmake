# zembra_library(NAME): a static library zembra_NAME from every source in
# src/NAME.  A folder without sources yet gives an interface library, so the
# layers can name each other before they have code.
function(zembra_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/src/${name}/*.cpp ${CMAKE_SOURCE_DIR}/src/${name}/*.c)
  if(sources)
    add_library(zembra_${name} STATIC ${sources})
    target_include_directories(zembra_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    set(kind PUBLIC)
  else()
    add_library(zembra_${name} INTERFACE)
    target_include_directories(zembra_${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    set(kind INTERFACE)
  endif()
  set_property(GLOBAL PROPERTY zembra_${name}_kind ${kind})
  set_property(GLOBAL APPEND PROPERTY zembra_libraries ${name})
  # Extra packages a layer needs are listed in src/NAME/packages.cmake.
  if(EXISTS ${CMAKE_SOURCE_DIR}/src/${name}/packages.cmake)
    set(ZEMBRA_TARGET zembra_${name})
    set(ZEMBRA_KIND ${kind})
    include(${CMAKE_SOURCE_DIR}/src/${name}/packages.cmake)
  endif()
endfunction()

# zembra_link(NAME DEP...): NAME uses the libraries of the folders DEP, which
# lie below it (cmake/ZembraLayers.cmake checks that).
function(zembra_link name)
  get_property(kind GLOBAL PROPERTY zembra_${name}_kind)
  foreach(dep ${ARGN})
    target_link_libraries(zembra_${name} ${kind} zembra_${dep})
    set_property(GLOBAL APPEND PROPERTY zembra_${name}_links ${dep})
  endforeach()
endfunction()
