#pragma once
// Each clique test binary fixes the process's colour switch before any test
// styles text: clique_test with colour output forced on, clique_plain_test
// with it forced off. Expectations that depend on it ask colorOn().

#include <string>
#include <string_view>

namespace vaxo::clique::testing {

// The mode this binary forces.
bool colorOn();

// The sequence when colour output is on, else nothing.
inline std::string ifColor(std::string_view sequence) { return colorOn() ? std::string(sequence) : std::string(); }

}  // namespace vaxo::clique::testing
