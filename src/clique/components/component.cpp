#include "clique/components/component.hpp"

#include "util/console.hpp"

namespace vaxo::clique::components {

void Component::render() { vaxo::util::console::writeOut(get() + "\n"); }

}  // namespace vaxo::clique::components
