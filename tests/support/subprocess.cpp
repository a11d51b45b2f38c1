/*
 * Starts children with posix_spawn and gathers what they print. runProcess gets the child and two
 * pipe ends from spawnWithPipes, which first passes the command through underEmulator; it then
 * polls both pipes until each has ended or the time is up, and reaps the child last.
 */
#include "subprocess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace vaxo::testing {
namespace {

#ifdef VAXO_TEST_EMULATOR
// The ELF machine of a program file, 0 when it is not one.
std::uint16_t elfMachine(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  unsigned char header[20] = {};
  // A file that cannot be opened or is shorter than 20 bytes counts as no ELF file.
  if (!file.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
  if (header[0] != 0x7F || header[1] != 'E' || header[2] != 'L' || header[3] != 'F') return 0;
  // Byte 5 gives the byte order of the two machine bytes: B7 00 in a little-endian file and 00 B7
  // in a big-endian one both give 0xB7.
  const bool little = header[5] == 1;
  return static_cast<std::uint16_t>(little ? header[18] | header[19] << 8 : header[19] | header[18] << 8);
}
#endif

}  // namespace

// A cross build's tests run under an emulator (VAXO_TEST_EMULATOR, the
// emulator and its arguments), and so must the programs of the build they
// start: those of the tests' own machine. Programs of the host (python3,
// protoc) start as they are.
std::vector<std::string> underEmulator(const std::vector<std::string>& argv) {
#ifdef VAXO_TEST_EMULATOR
  // argv[0] is opened as a path and not searched for in PATH, so a bare name with no such file in
  // the working directory gives 0 and starts unchanged.
  if (!argv.empty() && elfMachine(argv[0]) == elfMachine("/proc/self/exe")) {
    std::vector<std::string> emulated;
    // The text is split at white space, so an emulator argument cannot contain a space.
    std::istringstream words(VAXO_TEST_EMULATOR);
    for (std::string word; words >> word;) emulated.push_back(word);
    emulated.insert(emulated.end(), argv.begin(), argv.end());
    return emulated;
  }
#endif
  return argv;
}

SpawnedProcess spawnWithPipes(const std::vector<std::string>& program, const std::vector<std::string>& extraEnv) {
  const std::vector<std::string> argv = underEmulator(program);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    // Whole names are compared: an extra PATH=x replaces PATH but leaves PATHEXT alone.
    for (const auto& extra : extraEnv) replaced |= extra.substr(0, extra.find('=')) == name;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args, envp;
  // The pointers lead into the strings of argv and env, so neither vector may change before the
  // spawn.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  // Close-on-exec, so that no other child started meanwhile holds a write
  // end and keeps the reader from seeing the end of this child's output.
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 does not carry the close-on-exec flag over, so 1 and 2 stay open in the program while the
  // original ends close.
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  SpawnedProcess child;
  const int rc = posix_spawn(&child.pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // While this process holds a write end, reading would never come to the end of the output.
  close(out[1]);
  close(err[1]);
  if (rc != 0) {
    close(out[0]);
    close(err[0]);
    throw std::runtime_error(std::string("spawn failed: ") + std::strerror(rc));
  }
  child.out = out[0];
  child.err = err[0];
  return child;
}

ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                         std::chrono::milliseconds timeout) {
  const SpawnedProcess child = spawnWithPipes(argv, extraEnv);
  ProcessResult result;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  pollfd fds[2] = {{child.out, POLLIN, 0}, {child.err, POLLIN, 0}};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Output read so far is kept, and exitCode stays -1 because a killed child has not exited
    // normally.
    if (left.count() <= 0) {
      kill(child.pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, static_cast<int>(left.count())) < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A pipe that is empty and closed at the other end may report POLLHUP alone; the read then
      // returns 0 and ends it.
      if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        // poll passes over negative descriptors, so the other pipe can go on alone.
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  int status = 0;
  waitpid(child.pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

}  // namespace vaxo::testing
