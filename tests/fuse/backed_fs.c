// A FUSE file system that shows a backing folder as it is, through libfuse's high-level API with
// its default options (a file still open when its name is taken is kept under a hidden name).
// While the control file holds an error number, every rename fails with it, except those that
// libfuse makes itself to hide an open file: as for a rename that the backing store refuses.
// While it holds the word "hold", every fsync waits (a minute at most), as on a disk that is slow
// to answer.
//
//   backed_fs BACKING CONTROL MOUNTPOINT
#define FUSE_USE_VERSION 35
#define _GNU_SOURCE

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

static int backing = -1;
static const char* control = NULL;

// The backing folder's name for a path of the mount.
static const char* Rel(const char* path) { return path[1] ? path + 1 : "."; }

static int Result(int result) { return result < 0 ? -errno : result; }

static void* Init(struct fuse_conn_info* conn, struct fuse_config* config) {
  (void)conn;
  config->use_ino = 1;
  // No caching, so that every operation reaches the backing folder at once.
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return NULL;
}

static int GetAttr(const char* path, struct stat* info, struct fuse_file_info* fi) {
  if (fi) return Result(fstat((int)fi->fh, info));
  return Result(fstatat(backing, Rel(path), info, AT_SYMLINK_NOFOLLOW));
}

static int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t n = readlinkat(backing, Rel(path), buffer, size - 1);
  if (n < 0) return -errno;
  buffer[n] = '\0';
  return 0;
}

static int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                   struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)offset, (void)fi, (void)flags;
  const int fd = openat(backing, Rel(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    close(fd);
    return -ENOMEM;
  }
  for (struct dirent* entry; (entry = readdir(dir));) {
    struct stat info = {0};
    info.st_ino = entry->d_ino;
    info.st_mode = (mode_t)DTTOIF(entry->d_type);
    if (fill(buffer, entry->d_name, &info, 0, 0)) break;
  }
  closedir(dir);
  return 0;
}

static int MkNod(const char* path, mode_t mode, dev_t device) {
  return Result(mknodat(backing, Rel(path), mode, device));
}
static int MkDir(const char* path, mode_t mode) {
  return Result(mkdirat(backing, Rel(path), mode));
}
static int Unlink(const char* path) { return Result(unlinkat(backing, Rel(path), 0)); }
static int RmDir(const char* path) { return Result(unlinkat(backing, Rel(path), AT_REMOVEDIR)); }
static int SymLink(const char* target, const char* path) {
  return Result(symlinkat(target, backing, Rel(path)));
}
static int Link(const char* from, const char* to) {
  return Result(linkat(backing, Rel(from), backing, Rel(to), 0));
}

static int Rename(const char* from, const char* to, unsigned int flags) {
  if (flags) return -EINVAL;
  const char* name = strrchr(to, '/');
  FILE* file = strncmp(name ? name + 1 : to, ".fuse_hidden", 12) ? fopen(control, "re") : NULL;
  if (file) {
    int error = 0;
    const int read = fscanf(file, "%d", &error);
    fclose(file);
    if (read == 1 && error > 0) return -error;
  }
  return Result(renameat(backing, Rel(from), backing, Rel(to)));
}

static int ChMod(const char* path, mode_t mode, struct fuse_file_info* fi) {
  if (fi) return Result(fchmod((int)fi->fh, mode));
  return Result(fchmodat(backing, Rel(path), mode, 0));
}

static int ChOwn(const char* path, uid_t uid, gid_t gid, struct fuse_file_info* fi) {
  if (fi) return Result(fchown((int)fi->fh, uid, gid));
  return Result(fchownat(backing, Rel(path), uid, gid, AT_SYMLINK_NOFOLLOW));
}

static int Truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  if (fi) return Result(ftruncate((int)fi->fh, size));
  const int fd = openat(backing, Rel(path), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int result = Result(ftruncate(fd, size));
  close(fd);
  return result;
}

static int UTimeNs(const char* path, const struct timespec times[2], struct fuse_file_info* fi) {
  if (fi) return Result(futimens((int)fi->fh, times));
  return Result(utimensat(backing, Rel(path), times, AT_SYMLINK_NOFOLLOW));
}

static int Create(const char* path, mode_t mode, struct fuse_file_info* fi) {
  const int fd = openat(backing, Rel(path), fi->flags | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int Open(const char* path, struct fuse_file_info* fi) {
  const int fd = openat(backing, Rel(path), (fi->flags & ~O_NOFOLLOW) | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int Read(const char* path, char* buffer, size_t size, off_t offset,
                struct fuse_file_info* fi) {
  (void)path;
  const ssize_t n = pread((int)fi->fh, buffer, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int Write(const char* path, const char* buffer, size_t size, off_t offset,
                 struct fuse_file_info* fi) {
  (void)path;
  const ssize_t n = pwrite((int)fi->fh, buffer, size, offset);
  return n < 0 ? -errno : (int)n;
}

static int StatFs(const char* path, struct statvfs* info) {
  (void)path;
  return Result(fstatvfs(backing, info));
}

static int Release(const char* path, struct fuse_file_info* fi) {
  (void)path;
  close((int)fi->fh);
  return 0;
}

// Whether the control file asks for fsync to wait.
static int Holding(void) {
  FILE* file = fopen(control, "re");
  if (!file) return 0;
  char word[8] = "";
  const int read = fscanf(file, "%7s", word);
  fclose(file);
  return read == 1 && strcmp(word, "hold") == 0;
}

static int FSync(const char* path, int dataOnly, struct fuse_file_info* fi) {
  (void)path;
  for (int waited = 0; waited < 1200 && Holding(); ++waited) usleep(50000);
  return Result(dataOnly ? fdatasync((int)fi->fh) : fsync((int)fi->fh));
}

static const struct fuse_operations kOperations = {
    .getattr = GetAttr,
    .readlink = ReadLink,
    .mknod = MkNod,
    .mkdir = MkDir,
    .unlink = Unlink,
    .rmdir = RmDir,
    .symlink = SymLink,
    .rename = Rename,
    .link = Link,
    .chmod = ChMod,
    .chown = ChOwn,
    .truncate = Truncate,
    .open = Open,
    .read = Read,
    .write = Write,
    .statfs = StatFs,
    .release = Release,
    .fsync = FSync,
    .readdir = ReadDir,
    .init = Init,
    .create = Create,
    .utimens = UTimeNs,
};

int main(int argc, char* argv[]) {
  if (argc != 4) {
    fprintf(stderr, "usage: %s BACKING CONTROL MOUNTPOINT\n", argv[0]);
    return 2;
  }
  backing = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (backing < 0) {
    perror(argv[1]);
    return 2;
  }
  control = argv[2];
  // In the foreground, so that whoever started it can stop it with SIGTERM, which unmounts.
  char* fuseArgs[] = {argv[0], "-f", argv[3], NULL};
  return fuse_main(3, fuseArgs, &kOperations, NULL);
}
