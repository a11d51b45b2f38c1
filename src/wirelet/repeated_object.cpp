/*
 * Compiles the two container instantiations that the header declares extern.
 */
#include "wirelet/repeated_object.hpp"

namespace vaxo::wirelet {

template class RepeatedObject<Utf8String>;
template class RepeatedObject<RepeatedByte>;

}  // namespace vaxo::wirelet
