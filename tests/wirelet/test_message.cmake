# wirelet_test_message: the test messages of the message runtime's tests,
# shared by those tests, the source fuzz target and the JSON benchmark (each
# includes this file; the first defines the library). TestMessage, Nested and
# Color are generated from vaxo_test_message.proto by our plugin, into the
# build tree only, so that they follow every change of the generator; Deep
# stays hand-made in test_message.cpp, since the generator refuses a message
# that contains itself.
if(TARGET wirelet_test_message)
  return()
endif()
vaxo_add_proto_library(wirelet_test_message
  ROOT ${CMAKE_CURRENT_LIST_DIR}
  OUTPUT ${PROJECT_BINARY_DIR}/generated_tests/wirelet
  PROTOS vaxo_test_message.proto)
target_sources(wirelet_test_message PRIVATE ${CMAKE_CURRENT_LIST_DIR}/test_message.cpp)
target_include_directories(wirelet_test_message PUBLIC ${CMAKE_CURRENT_LIST_DIR})
