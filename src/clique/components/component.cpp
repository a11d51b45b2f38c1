#include "clique/components/component.hpp"

#include "core/util/console.hpp"

namespace vaxo::clique::components {

void Component::render() { core::util::console::writeOut(get() + "\n"); }

}  // namespace vaxo::clique::components
