/*
 * Adds the mesh compile command and then the URDF one to the group node the caller passes in.
 */
#include "gui/tools/cli/kinml/kinml_commands.hpp"

#include "gui/tools/cli/kinml/kinml_compile_mesh_cli.hpp"
#include "gui/tools/cli/kinml/kinml_from_urdf_cli.hpp"

namespace vaxo::gui::tools::cli::kinml {

void declareKinmlCommands(parser::CommandNode& kinml) {
  kinml.add<KinmlCompileMeshCli>();
  kinml.add<KinmlFromUrdfCli>();
}

}  // namespace vaxo::gui::tools::cli::kinml
