/*
 * Maps each array class to its MATLAB class name through one switch without a default, so a
 * compiler that warns about unhandled enumerators can point out a newly added one.
 */
#include "matlab/mat/types/matlab_type.hpp"

namespace vaxo::matlab::mat::types {

std::string_view toString(MatlabType type) noexcept {
  switch (type) {
    case MatlabType::Cell: return "cell";
    case MatlabType::Structure: return "struct";
    case MatlabType::Object: return "object";
    case MatlabType::Character: return "char";
    case MatlabType::Sparse: return "sparse";
    case MatlabType::Double: return "double";
    case MatlabType::Single: return "single";
    case MatlabType::Int8: return "int8";
    case MatlabType::UInt8: return "uint8";
    case MatlabType::Int16: return "int16";
    case MatlabType::UInt16: return "uint16";
    case MatlabType::Int32: return "int32";
    case MatlabType::UInt32: return "uint32";
    case MatlabType::Int64: return "int64";
    case MatlabType::UInt64: return "uint64";
    case MatlabType::Function: return "function_handle";
    case MatlabType::Opaque: return "opaque";
  }
  // Reached only by a value outside the enumerators, such as one cast from 0.
  return "null";
}

}  // namespace vaxo::matlab::mat::types
