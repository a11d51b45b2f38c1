/* Preloaded into a command to stand for a file system that gives a deleted
 * file's inode number to the next file made: every regular file that has a
 * name containing SAME_INODE_MARK in the folder SAME_INODE_FOLDER reports
 * one and the same inode number (kSameInode) to stat, lstat, fstat, fstatat
 * and statx (and their older entry points), whichever name or descriptor it
 * is examined by, so those files look like one file that changed, as a file
 * made in a deleted one's place does. Every other file reports its own.
 * Without both variables nothing changes. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

static const uint64_t kSameInode = 0x5A5A5A5A01ull;

static int examine(int dir, const char* path, struct stat* status, int flags) {
  return (int)syscall(SYS_newfstatat, dir, path, status, flags);
}

/* Whether the file of that device and inode has a marked name. */
static int marked(uint64_t device, uint64_t inode) {
  const char* folder = getenv("SAME_INODE_FOLDER");
  const char* mark = getenv("SAME_INODE_MARK");
  if (folder == NULL || mark == NULL || *mark == '\0') return 0;
  DIR* listing = opendir(folder);
  if (listing == NULL) return 0;
  int found = 0;
  const struct dirent* entry;
  while (!found && (entry = readdir(listing)) != NULL) {
    if (strstr(entry->d_name, mark) == NULL) continue;
    struct stat status;
    found = examine(dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            (uint64_t)status.st_dev == device && (uint64_t)status.st_ino == inode;
  }
  closedir(listing);
  return found;
}

static int reported(int result, struct stat* status) {
  if (result == 0 && S_ISREG(status->st_mode) && marked((uint64_t)status->st_dev, (uint64_t)status->st_ino)) {
    status->st_ino = (ino_t)kSameInode;
  }
  return result;
}

#define VISIBLE __attribute__((visibility("default")))

VISIBLE int stat(const char* path, struct stat* status) { return reported(examine(AT_FDCWD, path, status, 0), status); }
VISIBLE int lstat(const char* path, struct stat* status) {
  return reported(examine(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW), status);
}
VISIBLE int fstat(int fd, struct stat* status) { return reported(examine(fd, "", status, AT_EMPTY_PATH), status); }
VISIBLE int fstatat(int dir, const char* path, struct stat* status, int flags) {
  return reported(examine(dir, path, status, flags), status);
}
VISIBLE int stat64(const char* path, struct stat64* status) { return stat(path, (struct stat*)status); }
VISIBLE int lstat64(const char* path, struct stat64* status) { return lstat(path, (struct stat*)status); }
VISIBLE int fstat64(int fd, struct stat64* status) { return fstat(fd, (struct stat*)status); }
VISIBLE int fstatat64(int dir, const char* path, struct stat64* status, int flags) {
  return fstatat(dir, path, (struct stat*)status, flags);
}

/* The older entry points, which a sanitizer's own stat functions call. */
VISIBLE int __xstat(int version, const char* path, struct stat* status) {
  (void)version;
  return stat(path, status);
}
VISIBLE int __lxstat(int version, const char* path, struct stat* status) {
  (void)version;
  return lstat(path, status);
}
VISIBLE int __fxstat(int version, int fd, struct stat* status) {
  (void)version;
  return fstat(fd, status);
}
VISIBLE int __fxstatat(int version, int dir, const char* path, struct stat* status, int flags) {
  (void)version;
  return fstatat(dir, path, status, flags);
}
VISIBLE int __xstat64(int version, const char* path, struct stat* status) { return __xstat(version, path, status); }
VISIBLE int __lxstat64(int version, const char* path, struct stat* status) { return __lxstat(version, path, status); }
VISIBLE int __fxstat64(int version, int fd, struct stat* status) { return __fxstat(version, fd, status); }
VISIBLE int __fxstatat64(int version, int dir, const char* path, struct stat* status, int flags) {
  return __fxstatat(version, dir, path, status, flags);
}

VISIBLE int statx(int dir, const char* path, int flags, unsigned int mask, struct statx* status) {
  const int result = (int)syscall(SYS_statx, dir, path, flags, mask, status);
  if (result == 0 && S_ISREG(status->stx_mode) &&
      marked((uint64_t)makedev(status->stx_dev_major, status->stx_dev_minor), status->stx_ino)) {
    status->stx_ino = kSameInode;
  }
  return result;
}
