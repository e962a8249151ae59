# The layers point one way: a library links only to libraries below it, and
# a source in src/NAME includes headers only of NAME and of the folders
# zembra_NAME reaches through its links. zembra_check_layers() fails the
# configuration when the library graph has a circle or a source includes a
# header of a folder its library does not reach.

# The libraries `name` reaches through its links, nearest first.
function(zembra_reachable name out)
  get_property(todo GLOBAL PROPERTY zembra_${name}_links)
  set(seen)
  while(todo)
    list(POP_FRONT todo dep)
    if(NOT dep IN_LIST seen)
      list(APPEND seen ${dep})
      get_property(more GLOBAL PROPERTY zembra_${dep}_links)
      list(APPEND todo ${more})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(zembra_check_layers)
  get_property(libraries GLOBAL PROPERTY zembra_libraries)
  set(errors)
  foreach(lib ${libraries})
    zembra_reachable(${lib} below)
    if(lib IN_LIST below)
      list(JOIN below " " reached)
      list(APPEND errors "zembra_${lib} reaches itself through its links (${reached}): the library graph has a circle")
    endif()
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/src/${lib}/*.cpp ${CMAKE_SOURCE_DIR}/src/${lib}/*.c ${CMAKE_SOURCE_DIR}/src/${lib}/*.h)
    foreach(file ${files})
      file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
      foreach(line ${includes})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/.*" "\\1" folder "${line}")
        if(folder IN_LIST libraries AND NOT folder STREQUAL lib AND NOT folder IN_LIST below)
          file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
          list(APPEND errors "${shown} includes a header of src/${folder}, which zembra_${lib} does not link to")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(errors)
    list(JOIN errors "\n  " text)
    message(FATAL_ERROR "The layers do not point one way:\n  ${text}")
  endif()
endfunction()
