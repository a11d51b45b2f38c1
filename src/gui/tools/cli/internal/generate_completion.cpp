#include "gui/tools/cli/internal/generate_completion.hpp"

#include <string_view>
#include <vector>

#include "gui/tools/cli/parser/options.hpp"
#include "util/console.hpp"

namespace vaxo::gui::tools::cli::internal {
namespace {

using parser::CommandNode;

constexpr std::string_view kFunction = "_vaxo_completion";

std::vector<std::string> versionLines() { return {"generate-completion 4.7.0"}; }

// A word as one single-quoted shell word: the only character that needs
// care inside single quotes is the quote itself.
std::string shellWord(std::string_view word) {
  std::string out = "'";
  for (const char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// "'a'|'b'" for a case pattern.
std::string alternatives(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += '|';
    out += shellWord(word);
  }
  return out;
}

std::vector<const CommandNode*> nodes(const CommandNode& root) {
  std::vector<const CommandNode*> all{&root};
  for (std::size_t i = 0; i < all.size(); ++i) {
    for (const auto& sub : all[i]->subcommands()) all.push_back(sub.get());
  }
  return all;
}

std::vector<std::string> optionNames(const CommandNode& node, bool valuesOnly) {
  std::vector<std::string> names;
  for (const auto& option : node.options().options()) {
    if (valuesOnly && !option->takesValue()) continue;
    for (const std::string& name : option->names()) names.push_back(name);
  }
  if (!valuesOnly) {
    for (const std::string_view name : parser::kHelpNames) names.emplace_back(name);
    for (const std::string_view name : parser::kVersionNames) names.emplace_back(name);
  }
  return names;
}

// Appends to COMPREPLY each listed word that begins with the current word.
void offer(std::string& out, const std::vector<std::string>& words, std::string_view indent) {
  if (words.empty()) return;
  out.append(indent).append("for w in");
  for (const std::string& word : words) out.append(" ").append(shellWord(word));
  out.append("; do\n");
  out.append(indent).append("  case \"$w\" in \"$cur\"*) COMPREPLY+=(\"$w\") ;; esac\n");
  out.append(indent).append("done\n");
}

}  // namespace

std::string completionScript(const CommandNode& root) {
  const std::string function(kFunction);
  const std::vector<const CommandNode*> all = nodes(root);
  std::string out;
  out += "# Command-line completion for " + root.name() + " in bash and zsh, made from its command tree:\n";
  out += "#   source <(" + root.name() + " internal generate-completion)\n";
  out += "if [ -n \"${ZSH_VERSION:-}\" ]; then\n";
  out += "  if ! whence compdef >/dev/null 2>&1; then autoload -U +X compinit && compinit; fi\n";
  out += "fi\n\n";
  // zsh's own _files completes the file names there: a folder with its
  // "/", a name with blanks quoted, "~" expanded, as bash's filenames
  // option does.
  out += "_vaxo_completion_files() {\n";
  out += "  if [ -n \"${ZSH_VERSION:-}\" ]; then _vaxo_completion_wants_files=1; return 0; fi\n";
  out += "  if type compopt >/dev/null 2>&1; then compopt -o filenames 2>/dev/null; fi\n";
  out += "  local f\n";
  out += "  while IFS= read -r f; do COMPREPLY+=(\"$f\"); done < <(compgen -f -- \"$cur\")\n";
  out += "}\n\n";
  out += function + "() {\n";
  out += "  local cur node word i skip w\n";
  out += "  cur=\"${COMP_WORDS[COMP_CWORD]}\"\n";
  out += "  node=" + shellWord(root.fullName()) + "\n";
  out += "  skip=0\n";
  out += "  i=1\n";
  out += "  COMPREPLY=()\n";
  // The walk over the words before the current one: into subcommands, over
  // option values.
  out += "  while [ \"$i\" -lt \"$COMP_CWORD\" ]; do\n";
  out += "    word=\"${COMP_WORDS[i]}\"\n";
  out += "    i=$((i + 1))\n";
  out += "    if [ \"$skip\" = 1 ]; then skip=0; continue; fi\n";
  out += "    case \"$node\" in\n";
  for (const CommandNode* node : all) {
    const std::vector<std::string> valued = optionNames(*node, true);
    if (node->subcommands().empty() && valued.empty()) continue;
    out += "      " + shellWord(node->fullName()) + ")\n";
    out += "        case \"$word\" in\n";
    for (const auto& sub : node->subcommands()) {
      out += "          " + shellWord(sub->name()) + ") node=" + shellWord(sub->fullName()) + " ;;\n";
    }
    if (!valued.empty()) out += "          " + alternatives(valued) + ") skip=1 ;;\n";
    out += "        esac ;;\n";
  }
  out += "    esac\n";
  out += "  done\n";
  out += "  if [ \"$skip\" = 1 ]; then _vaxo_completion_files; return 0; fi\n";
  out += "  case \"$node\" in\n";
  for (const CommandNode* node : all) {
    out += "    " + shellWord(node->fullName()) + ")\n";
    std::vector<std::string> words;
    for (const auto& sub : node->subcommands()) {
      if (!sub->hidden()) words.push_back(sub->name());
    }
    const std::vector<std::string> options = optionNames(*node, false);
    if (node->isGroup()) {
      words.insert(words.end(), options.begin(), options.end());
      offer(out, words, "      ");
    } else {
      out += "      case \"$cur\" in\n";
      out += "        -*)\n";
      offer(out, options, "          ");
      out += "          ;;\n";
      if (!node->options().positionals().empty()) out += "        *) _vaxo_completion_files ;;\n";
      out += "      esac\n";
    }
    out += "      ;;\n";
  }
  out += "  esac\n";
  out += "  return 0\n";
  out += "}\n\n";
  // In zsh the function above runs as bash would run it: words counted
  // from 0, then its choices go to compadd, or the file names to _files.
  out += "if [ -n \"${ZSH_VERSION:-}\" ]; then\n";
  out += "  " + function + "_zsh_words() {\n";
  out += "    emulate -L sh\n";
  out += "    setopt kshglob noshglob braceexpand\n";
  out += "    local -a COMP_WORDS COMPREPLY\n";
  out += "    local COMP_CWORD=$((CURRENT - 1))\n";
  out += "    COMP_WORDS=(\"${words[@]}\")\n";
  out += "    " + function + "\n";
  out += "    _vaxo_completion_choices=(\"${COMPREPLY[@]}\")\n";
  out += "  }\n";
  out += "  " + function + "_zsh() {\n";
  out += "    local _vaxo_completion_wants_files=0\n";
  out += "    local -a _vaxo_completion_choices\n";
  out += "    " + function + "_zsh_words\n";
  out += "    if [ \"$_vaxo_completion_wants_files\" = 1 ]; then _files; return; fi\n";
  out += "    compadd -a _vaxo_completion_choices\n";
  out += "  }\n";
  out += "  compdef " + function + "_zsh " + shellWord(root.name()) + "\n";
  out += "else\n";
  out += "  complete -F " + function + " " + shellWord(root.name()) + "\n";
  out += "fi";
  return out;
}

void GenerateCompletion::addTo(parser::CommandNode& parent, const parser::CommandNode& root) {
  // The parser keeps its own copy of the description, so the resolved text
  // may be built here.
  const std::string description = "Generate bash/zsh completion script for " + root.name() +
                                  ".\nRun the following command to give `" + root.name() +
                                  "` TAB completion in the current shell:\n\n  source <(" + parent.fullName() +
                                  " " + std::string(kName) + ")\n";
  const parser::CommandInfo info{kName, description, false, &versionLines};
  parent.add(info, std::make_unique<GenerateCompletion>(root));
}

int GenerateCompletion::call() {
  vaxo::util::console::writeOut(completionScript(root_) + "\n");
  return 0;
}

}  // namespace vaxo::gui::tools::cli::internal
