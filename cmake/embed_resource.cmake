# Turns a text resource into a C++ source holding its bytes.
# -DINPUT=<template> -DOUTPUT=<.cpp> -DSYMBOL=<function name> -DNAMESPACE=<ns>
# Template lines may use @VAXO_VERSION@, filled from -DVAXO_VERSION.
file(READ "${INPUT}" text)
string(CONFIGURE "${text}" text @ONLY)
string(LENGTH "${text}" length)
set(bytes "")
math(EXPR last "${length} - 1")
if(length GREATER 0)
  file(WRITE "${OUTPUT}.txt" "${text}")
  file(READ "${OUTPUT}.txt" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
endif()
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include <string_view>\n\nnamespace ${NAMESPACE} {\n\nstd::string_view ${SYMBOL}() {\n  static constexpr char kBytes[] = {${bytes}'\\0'};\n  return {kBytes, sizeof kBytes - 1};\n}\n\n}  // namespace ${NAMESPACE}\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp" "${OUTPUT}.txt")
