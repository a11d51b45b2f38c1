# Protocol messages from schemas: the protoc plugin (tools/protoc-gen-vaxo)
# is built first and run at build time; the generated code lives in the build
# tree only, under ${PROJECT_BINARY_DIR}/generated.
find_package(Protobuf REQUIRED)
if(NOT TARGET protobuf::libprotoc)
  find_library(VAXO_PROTOC_LIBRARY protoc REQUIRED)
  add_library(protobuf::libprotoc UNKNOWN IMPORTED)
  set_target_properties(protobuf::libprotoc PROPERTIES IMPORTED_LOCATION ${VAXO_PROTOC_LIBRARY})
endif()

set(VAXO_PROTO_ROOT ${PROJECT_SOURCE_DIR}/proto)
set(VAXO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)

# A cross build runs the plugin of a native build: VAXO_HOST_TOOLS names that
# build's folder of host programs (<native build>/host).
set(VAXO_HOST_TOOLS "" CACHE PATH "Folder of a native build's host programs, for a cross build")
if(CMAKE_CROSSCOMPILING)
  if(NOT EXISTS "${VAXO_HOST_TOOLS}/protoc-gen-vaxo")
    message(FATAL_ERROR "A cross build needs VAXO_HOST_TOOLS: the host/ folder of a native build with protoc-gen-vaxo")
  endif()
  add_executable(protoc-gen-vaxo IMPORTED)
  set_target_properties(protoc-gen-vaxo PROPERTIES IMPORTED_LOCATION ${VAXO_HOST_TOOLS}/protoc-gen-vaxo)
else()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/protoc-gen-vaxo ${PROJECT_BINARY_DIR}/tools/protoc-gen-vaxo)
endif()

# vaxo_add_proto_library(<target> PROTOS <paths relative to ROOT> [DEPS <proto targets>]
#                        [ROOT <schema directory>] [OUTPUT <directory>])
# Generates protocol/protos/<group>/<file>.hpp/.cpp for each schema
# vaxo/protocol/protos/<group>/<file>.proto and compiles them into a static
# library with the project's warnings. DEPS are the proto libraries whose
# schemas these import. ROOT (proto/ by default) is the directory the PROTOS
# paths are relative to; its schemas may import those under proto/, such as
# vaxo/options.proto. OUTPUT (${VAXO_GENERATED_DIR} by default) receives the
# generated code at each schema's path without a leading "vaxo/", and is on
# the library's include path: schemas outside proto/ (the tests') keep their
# code out of the tree that the product's code includes from.
function(vaxo_add_proto_library target)
  cmake_parse_arguments(ARG "" "ROOT;OUTPUT" "PROTOS;DEPS" ${ARGN})
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${VAXO_PROTO_ROOT})
  endif()
  if(NOT ARG_OUTPUT)
    set(ARG_OUTPUT ${VAXO_GENERATED_DIR})
  endif()
  set(import_paths -I${ARG_ROOT})
  if(NOT ARG_ROOT STREQUAL VAXO_PROTO_ROOT)
    list(APPEND import_paths -I${VAXO_PROTO_ROOT})
  endif()
  # A schema's generated code also depends on the schemas it imports.
  set(schemas ${VAXO_PROTO_ROOT}/vaxo/options.proto)
  foreach(proto IN LISTS ARG_PROTOS)
    list(APPEND schemas ${ARG_ROOT}/${proto})
  endforeach()
  foreach(dep IN LISTS ARG_DEPS)
    get_target_property(dep_schemas ${dep} VAXO_PROTO_SCHEMAS)
    if(dep_schemas)
      list(APPEND schemas ${dep_schemas})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES schemas)

  set(sources)
  set(headers)
  foreach(proto IN LISTS ARG_PROTOS)
    string(REGEX REPLACE "^vaxo/" "" base ${proto})
    string(REGEX REPLACE "\\.proto$" "" base ${base})
    set(header ${ARG_OUTPUT}/${base}.hpp)
    set(source ${ARG_OUTPUT}/${base}.cpp)
    add_custom_command(
      OUTPUT ${header} ${source}
      COMMAND protobuf::protoc
        --plugin=protoc-gen-vaxo=$<TARGET_FILE:protoc-gen-vaxo>
        --vaxo_out=${ARG_OUTPUT}
        ${import_paths} -I${Protobuf_INCLUDE_DIRS}
        ${proto}
      DEPENDS ${schemas} protoc-gen-vaxo
      WORKING_DIRECTORY ${ARG_ROOT}
      COMMENT "Generating ${base}.hpp/.cpp"
      VERBATIM)
    list(APPEND sources ${source})
    list(APPEND headers ${header})
  endforeach()

  add_library(${target} STATIC ${sources} ${headers})
  target_include_directories(${target} PUBLIC ${VAXO_SOURCE_ROOT} ${ARG_OUTPUT})
  target_link_libraries(${target} PUBLIC vaxo_wirelet ${ARG_DEPS} PRIVATE vaxo_build_options)
  set_target_properties(${target} PROPERTIES VAXO_PROTO_SCHEMAS "${schemas}")
endfunction()

# vaxo_add_peer_proto_library(<target> PACKAGE <replacement for "vaxo.protocol">)
# libprotobuf's own generated C++ for every schema under proto/, as the
# benchmarks' peer: the schemas are copied into the build tree with their
# packages renamed (vaxo.protocol.protos.core -> <package>.protos.core), so
# that the peer's classes live beside ours without a clash, and compiled with
# protoc --cpp_out. Not part of any deliverable; built without our warnings.
function(vaxo_add_peer_proto_library target)
  cmake_parse_arguments(ARG "" "PACKAGE" "" ${ARGN})
  set(root ${CMAKE_CURRENT_BINARY_DIR}/${target}_proto)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_cpp)
  file(GLOB_RECURSE schemas CONFIGURE_DEPENDS RELATIVE ${VAXO_PROTO_ROOT} ${VAXO_PROTO_ROOT}/*.proto)
  file(MAKE_DIRECTORY ${out})
  set(sources)
  set(copies)
  foreach(schema IN LISTS schemas)
    file(READ ${VAXO_PROTO_ROOT}/${schema} text)
    string(REPLACE "vaxo.protocol" "${ARG_PACKAGE}" text "${text}")
    file(CONFIGURE OUTPUT ${root}/${schema} CONTENT "${text}" @ONLY)
    list(APPEND copies ${root}/${schema})
    string(REGEX REPLACE "\\.proto$" "" base ${schema})
    list(APPEND sources ${out}/${base}.pb.cc)
  endforeach()
  add_custom_command(
    OUTPUT ${sources}
    COMMAND protobuf::protoc --cpp_out=${out} -I${root} -I${Protobuf_INCLUDE_DIRS} ${schemas}
    DEPENDS ${copies}
    WORKING_DIRECTORY ${root}
    COMMENT "Generating libprotobuf's C++ for the benchmark peer"
    VERBATIM)
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} SYSTEM PUBLIC ${out})
  target_link_libraries(${target} PUBLIC protobuf::libprotobuf)
endfunction()
