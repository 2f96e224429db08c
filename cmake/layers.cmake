# Per-folder include directories from the layer table (cmake/layers.txt): the
# code of a folder finds, in ${CMAKE_BINARY_DIR}/layers/<folder>, links to
# only those folders it may include, so an include going upward or sideways
# does not compile. The layers test checks the finer rules (the units inside
# a folder, #if on the system).

set(TQ_LAYER_TABLE ${CMAKE_CURRENT_LIST_DIR}/layers.txt)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TQ_LAYER_TABLE})

# TQ_LAYER_UNITS, and for each unit TQ_LAYER_LOWER_<unit as a C name>.
file(STRINGS ${TQ_LAYER_TABLE} _tq_layer_lines)
set(_tq_layer_section "")
set(TQ_LAYER_UNITS)
foreach(_tq_line IN LISTS _tq_layer_lines)
  string(STRIP "${_tq_line}" _tq_line)
  if(_tq_line MATCHES "^\\[(.*)\\]$")
    set(_tq_layer_section "${CMAKE_MATCH_1}")
  elseif(_tq_layer_section STREQUAL "includes" AND _tq_line MATCHES "^([^#:][^:]*):(.*)$")
    string(STRIP "${CMAKE_MATCH_1}" _tq_unit)
    separate_arguments(_tq_lower UNIX_COMMAND "${CMAKE_MATCH_2}")
    list(APPEND TQ_LAYER_UNITS "${_tq_unit}")
    string(MAKE_C_IDENTIFIER "${_tq_unit}" _tq_id)
    set(TQ_LAYER_LOWER_${_tq_id} ${_tq_lower})
  endif()
endforeach()

# The top folders that the code built in `folder` may include (its units'
# and those below them); "*" when it may include everything, nothing when the
# table does not know the folder.
function(tq_layer_folders folder out)
  set(todo)
  foreach(unit IN LISTS TQ_LAYER_UNITS)
    if(unit STREQUAL folder OR unit MATCHES "^${folder}/")
      list(APPEND todo "${unit}")
    endif()
  endforeach()
  set(seen)
  set(tops)
  while(todo)
    list(POP_FRONT todo unit)
    if(unit IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${unit}")
    string(REGEX REPLACE "/.*" "" top "${unit}")
    list(APPEND tops ${top})
    string(MAKE_C_IDENTIFIER "${unit}" id)
    foreach(lower IN LISTS TQ_LAYER_LOWER_${id})
      if(lower STREQUAL "*")
        set(${out} "*" PARENT_SCOPE)
        return()
      endif()
      list(APPEND todo "${lower}")
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES tops)
  set(${out} ${tops} PARENT_SCOPE)
endfunction()

# Gives the folder added next (add_subdirectory) the include directory of its
# layer. A folder the table does not name sees the whole tree, and the layers
# test says it is missing.
function(tq_layer_include_directories folder)
  tq_layer_folders(${folder} tops)
  if(NOT tops OR tops STREQUAL "*")
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY INCLUDE_DIRECTORIES ${CMAKE_SOURCE_DIR})
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${folder}" name)
  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${view})
  foreach(top IN LISTS tops)
    file(MAKE_DIRECTORY ${view})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${top} ${view}/${top} SYMBOLIC)
  endforeach()
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY INCLUDE_DIRECTORIES ${view})
endfunction()
