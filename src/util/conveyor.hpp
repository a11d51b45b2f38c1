#pragma once
// Where the running installation lies and which version it is.
//
// Before its first answer, once per process, it settles app.binDir and
// app.dir and copies the installation's app.properties (P/lib/app/ for an
// executable P/bin/N on Linux) into the process properties. The version
// operations then read app.version and app.revision on every call.
// A properties file that cannot be read or parsed is reported as numbered
// message lines on standard error; the version still answers.

#include <string>

namespace vaxo::util {

class Conveyor {
 public:
  // app.version + the revision suffix; "SNAPSHOT" when app.version is unset.
  static std::string getVersionWithRevision();
  // "-SNAPSHOT" when app.revision is unset, "" when it is "0", else "-" + it.
  static std::string getRevisionSuffix();

  // The loading itself, without the once-only guard (tests call it).
  static void loadProperties();
};

}  // namespace vaxo::util
