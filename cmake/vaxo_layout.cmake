# The component graph: every folder under src/ with a CMakeLists.txt is one
# component, declaring exactly one library named after its path
# (src/core/ipc/events/ -> vaxo_core_ipc_events); its subfolders without a
# CMakeLists.txt belong to it. The two deliverables' folders, src/launcher/
# and src/lumetra/, declare the executable vaxo and the library lumetra.
#
# vaxo_write_component_graph() checks that rule once every folder is read and
# writes the graph to ${PROJECT_BINARY_DIR}/component_graph.tsv, one line per
# component: folder, target, then the targets it links (public and private).
# tools/check_layout.py reads it to check the includes and doc/layout.md.

# vaxo_component_target(<out> <folder relative to src>)
function(vaxo_component_target out folder)
  if(folder STREQUAL "launcher")
    set(${out} vaxo PARENT_SCOPE)
  elseif(folder STREQUAL "lumetra")
    set(${out} lumetra PARENT_SCOPE)
  else()
    string(REPLACE "/" "_" name "vaxo_${folder}")
    set(${out} ${name} PARENT_SCOPE)
  endif()
endfunction()

# vaxo_check_component_name(<target>): a library is declared by the folder it
# is named after.
function(vaxo_check_component_name target)
  file(RELATIVE_PATH folder ${VAXO_SOURCE_ROOT} ${CMAKE_CURRENT_SOURCE_DIR})
  vaxo_component_target(expected "${folder}")
  if(NOT target STREQUAL expected)
    message(FATAL_ERROR "src/${folder}/ declares ${target}; its library is named after its path: ${expected}")
  endif()
endfunction()

function(vaxo_write_component_graph)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${VAXO_SOURCE_ROOT} ${VAXO_SOURCE_ROOT}/*/CMakeLists.txt)
  list(SORT lists)
  set(lines "")
  foreach(list IN LISTS lists)
    get_filename_component(folder ${list} DIRECTORY)
    vaxo_component_target(target "${folder}")
    get_directory_property(declared DIRECTORY ${VAXO_SOURCE_ROOT}/${folder} BUILDSYSTEM_TARGETS)
    set(libraries "")
    foreach(t IN LISTS declared)
      get_target_property(type ${t} TYPE)
      if(type MATCHES "LIBRARY$" OR t STREQUAL target)
        list(APPEND libraries ${t})
      endif()
    endforeach()
    if(NOT libraries STREQUAL target)
      message(FATAL_ERROR "src/${folder}/ must declare exactly one library, ${target}; it declares: ${libraries}")
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(deps ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(deps ${target} LINK_LIBRARIES)
    endif()
    if(NOT deps)
      set(deps "")
    endif()
    list(JOIN deps " " deps)
    string(APPEND lines "${folder}\t${target}\t${deps}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/component_graph.tsv "${lines}")
endfunction()
