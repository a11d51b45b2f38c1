/* Preloaded into a command to stand for a file system without locks (an
 * NFS mount whose lock service is out of reach): every flock(2) fails with
 * the errno named by NO_FLOCK_ERRNO (ENOLCK, EOPNOTSUPP, ENOSYS or EINVAL;
 * ENOLCK when unset). */
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>

__attribute__((visibility("default"))) int flock(int fd, int operation) {
  (void)fd;
  (void)operation;
  const char* name = getenv("NO_FLOCK_ERRNO");
  int error = ENOLCK;
  if (name != NULL && strcmp(name, "EOPNOTSUPP") == 0) error = EOPNOTSUPP;
  if (name != NULL && strcmp(name, "ENOSYS") == 0) error = ENOSYS;
  if (name != NULL && strcmp(name, "EINVAL") == 0) error = EINVAL;
  errno = error;
  return -1;
}
