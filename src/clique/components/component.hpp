#pragma once
// A console component: something that renders to text and prints itself.
// Tables and the progress bar are components.

#include <string>

namespace vaxo::clique::components {

class Component {
 public:
  virtual ~Component() = default;

  // The rendered text.
  virtual std::string get() = 0;
  // Prints get() and a line break on standard output.
  virtual void render();
};

}  // namespace vaxo::clique::components
