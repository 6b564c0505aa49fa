// The host's drive C: (drive.h): the PcDrive callbacks over a directory
// descriptor, the listing a sorted snapshot of the directory.
#include "drive.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <new>
#include <stdio.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include <textscreen/services.h>

namespace textscreen::host {

namespace {

constexpr int most_open = 32;              // the PC's table has 20
constexpr size_t most_listed = 16384;      // a directory's entries shown at most
constexpr size_t longest_directory = 4096; // TEXTSCREEN_DRIVE's

constexpr int32_t write_protected = pc_drive_critical | critical_write_protected;
constexpr int32_t not_ready = pc_drive_critical | critical_drive_not_ready;

// The drive's state; drive_reset sets it afresh.
struct Drive {
    Drive() { std::fill(std::begin(files), std::end(files), -1); }
    int root = -1; // O_PATH descriptor of the drive's directory; -1: not ready
    bool read_only = false;
    bool walk_names = false; // openat2 missing
    bool force_walk = false; // for tests
    int files[most_open];    // by the drive's handle; -1: free
    // The last listing taken: of `listed`, sorted by name.
    bool has_listing = false;
    std::string listed;
    std::vector<PcDriveEntry> listing;
};
Drive drive;

std::string_view view(const uint8_t* bytes, uint16_t length) {
    return std::string_view(reinterpret_cast<const char*>(bytes), length);
}

// A path as the core hands it over: names between '/', none empty, "." or
// "..", no NUL. Anything else is refused, whoever sent it.
bool well_formed(std::string_view path) {
    if (path.empty()) return true;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view name = path.substr(start, end - start);
        if (name.empty() || name == "." || name == ".." || name.find('\0') != name.npos)
            return false;
        if (end == path.size()) return true;
        start = end + 1;
    }
}

int32_t dos_error(int error, bool writing) {
    switch (error) {
    case ENOENT: return dos_error_file_not_found;
    case ENOTDIR:
    case ENAMETOOLONG: return dos_error_path_not_found;
    case EMFILE:
    case ENFILE: return dos_error_too_many_open_files;
    case EROFS: return write_protected;
    case EIO: return pc_drive_critical | (writing ? critical_write_fault : critical_read_fault);
    default: return dos_error_access_denied; // EACCES, EEXIST, ENOTEMPTY, ELOOP, EXDEV...
    }
}

// Opens `path` beneath the drive's directory: through openat2, which
// refuses a path that would leave it (a link leading out, ".."), or one
// name at a time with O_NOFOLLOW, which follows no link at all. -errno on
// failure.
int open_beneath(std::string_view path, int flags, mode_t mode = 0) {
    if (!well_formed(path)) return -EACCES;
    const std::string text = path.empty() ? std::string(".") : std::string(path);
    if (!drive.walk_names) {
        open_how how{};
        how.flags = static_cast<uint64_t>(flags | O_CLOEXEC);
        how.mode = (flags & O_CREAT) != 0 ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
        const long fd = syscall(SYS_openat2, drive.root, text.c_str(), &how, sizeof how);
        return fd >= 0 ? static_cast<int>(fd) : -errno;
    }
    if (path.empty()) {
        const int fd = openat(drive.root, ".", flags | O_CLOEXEC, mode);
        return fd >= 0 ? fd : -errno;
    }
    int directory = drive.root;
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string name(path.substr(start, end - start));
        const bool last = end == path.size();
        const int fd =
            last ? openat(directory, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                 : openat(directory, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int error = errno;
        if (directory != drive.root) close(directory);
        if (fd < 0) return -error;
        if (last) return fd;
        directory = fd;
        start = end + 1;
    }
}

// The directory of a path's last name, and that name.
struct Parent {
    int fd;
    std::string name;
};
Parent parent_of(std::string_view path) {
    const size_t slash = path.rfind('/');
    const std::string_view directory =
        slash == path.npos ? std::string_view() : path.substr(0, slash);
    const std::string_view name = slash == path.npos ? path : path.substr(slash + 1);
    if (name.empty() || !well_formed(path)) return {-EACCES, ""};
    return {open_beneath(directory, O_PATH | O_DIRECTORY), std::string(name)};
}

void forget_listing() {
    drive.has_listing = false;
    drive.listing.clear();
}

void dos_time_of(time_t when, uint16_t* time, uint16_t* date) {
    tm local{};
    localtime_r(&when, &local);
    const int year = local.tm_year + 1900;
    if (year < 1980) {
        *time = 0;
        *date = dos_date(1980, 1, 1);
    } else if (year > 2107) {
        *time = dos_time(23, 59, 58);
        *date = dos_date(2107, 12, 31);
    } else {
        *time = dos_time(static_cast<uint8_t>(local.tm_hour), static_cast<uint8_t>(local.tm_min),
                         static_cast<uint8_t>(local.tm_sec));
        *date = dos_date(static_cast<uint16_t>(year), static_cast<uint8_t>(local.tm_mon + 1),
                         static_cast<uint8_t>(local.tm_mday));
    }
}

// An entry from what stat says of it; false for what is neither a file
// nor a directory.
bool entry_of(const struct stat& status, std::string_view name, PcDriveEntry* entry) {
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return false;
    if (name.size() > pc_drive_name_bytes) return false;
    *entry = PcDriveEntry{};
    std::copy(name.begin(), name.end(), entry->name);
    entry->name_length = static_cast<uint8_t>(name.size());
    entry->directory = S_ISDIR(status.st_mode);
    entry->read_only = (status.st_mode & S_IWUSR) == 0;
    if (!entry->directory)
        entry->size = static_cast<uint32_t>(std::min<off_t>(status.st_size, 0xFFFFFFFF));
    dos_time_of(status.st_mtime, &entry->time, &entry->date);
    return true;
}

// Reads directory `path` whole: its files and directories, a link by what
// it leads to when that lies beneath the drive's directory.
int32_t take_listing(std::string_view path) {
    forget_listing();
    const int fd = open_beneath(path, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return dos_error(-fd, false) == dos_error_file_not_found ? dos_error_path_not_found
                                                                 : dos_error(-fd, false);
    DIR* const directory = fdopendir(fd);
    if (directory == nullptr) {
        close(fd);
        return dos_error(errno, false);
    }
    while (drive.listing.size() < most_listed) {
        errno = 0;
        const dirent* const found = readdir(directory);
        if (found == nullptr) break;
        const std::string_view name = found->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        if (fstatat(fd, found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(status.st_mode)) {
            std::string linked(path);
            if (!linked.empty()) linked += '/';
            linked += name;
            const int target = open_beneath(linked, O_PATH);
            if (target < 0) continue; // leads out, or nowhere
            const bool stat_ok = fstat(target, &status) == 0;
            close(target);
            if (!stat_ok) continue;
        }
        PcDriveEntry entry;
        if (entry_of(status, name, &entry)) drive.listing.push_back(entry);
    }
    closedir(directory);
    std::sort(drive.listing.begin(), drive.listing.end(),
              [](const PcDriveEntry& a, const PcDriveEntry& b) {
                  return view(a.name, a.name_length) < view(b.name, b.name_length);
              });
    drive.listed = std::string(path);
    drive.has_listing = true;
    return pc_drive_ok;
}

int32_t list(const uint8_t* directory, uint16_t length, uint32_t index, PcDriveEntry* entry) {
    if (drive.root < 0) return not_ready;
    const std::string_view path = view(directory, length);
    if (index == 0 || !drive.has_listing || drive.listed != path) {
        const int32_t taken = take_listing(path);
        if (taken != pc_drive_ok) return taken;
    }
    if (index >= drive.listing.size()) return dos_error_no_more_files;
    *entry = drive.listing[index];
    return pc_drive_ok;
}

int file_of(int32_t handle) {
    return handle >= 0 && handle < most_open ? drive.files[handle] : -1;
}

int32_t open(const uint8_t* bytes, uint16_t length, uint8_t how, int32_t* handle) {
    if (drive.root < 0) return not_ready;
    const bool changes = (how & (pc_drive_create | pc_drive_truncate)) != 0;
    if (drive.read_only && changes) return write_protected;
    int slot = 0;
    while (slot < most_open && drive.files[slot] >= 0) ++slot;
    if (slot == most_open) return dos_error_too_many_open_files;
    const uint8_t access = how & 0x07;
    int flags = drive.read_only || access == open_read ? O_RDONLY
                : access == open_write                 ? O_WRONLY
                                                       : O_RDWR;
    if ((how & pc_drive_create) != 0) flags |= O_CREAT | O_EXCL; // never through a link
    if ((how & pc_drive_truncate) != 0) flags |= O_TRUNC;
    // Not blocking: should a FIFO have come in since the listing, it is
    // refused below rather than waited on.
    const int fd = open_beneath(view(bytes, length), flags | O_NONBLOCK, 0666);
    if (fd < 0) return dos_error(-fd, changes);
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return dos_error_access_denied;
    }
    if (changes) forget_listing();
    drive.files[slot] = fd;
    *handle = slot;
    return pc_drive_ok;
}

int32_t read(int32_t handle, uint32_t offset, uint8_t* bytes, uint32_t count, uint32_t* done) {
    const int fd = file_of(handle);
    if (fd < 0) return dos_error_invalid_handle;
    *done = 0;
    while (*done < count) {
        const ssize_t got = pread(fd, bytes + *done, count - *done, off_t(offset) + *done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return *done > 0 ? pc_drive_ok : dos_error(errno, false);
        if (got == 0) break;
        *done += static_cast<uint32_t>(got);
    }
    return pc_drive_ok;
}

int32_t write(int32_t handle, uint32_t offset, const uint8_t* bytes, uint32_t count,
              uint32_t* done) {
    const int fd = file_of(handle);
    if (fd < 0) return dos_error_invalid_handle;
    if (drive.read_only) return write_protected;
    forget_listing();
    *done = 0;
    while (*done < count) {
        const ssize_t put = pwrite(fd, bytes + *done, count - *done, off_t(offset) + *done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break; // full
        if (put < 0) return *done > 0 ? pc_drive_ok : dos_error(errno, true);
        if (put == 0) break;
        *done += static_cast<uint32_t>(put);
    }
    return pc_drive_ok;
}

int32_t file_information(int32_t handle, uint32_t* size, uint16_t* time, uint16_t* date) {
    const int fd = file_of(handle);
    if (fd < 0) return dos_error_invalid_handle;
    struct stat status {};
    if (fstat(fd, &status) != 0) return dos_error(errno, false);
    *size = static_cast<uint32_t>(std::min<off_t>(status.st_size, 0xFFFFFFFF));
    dos_time_of(status.st_mtime, time, date);
    return pc_drive_ok;
}

int32_t set_size(int32_t handle, uint32_t size) {
    const int fd = file_of(handle);
    if (fd < 0) return dos_error_invalid_handle;
    if (drive.read_only) return write_protected;
    forget_listing();
    return ftruncate(fd, off_t(size)) == 0 ? pc_drive_ok : dos_error(errno, true);
}

int32_t set_time(int32_t handle, uint16_t time, uint16_t date) {
    const int fd = file_of(handle);
    if (fd < 0) return dos_error_invalid_handle;
    if (drive.read_only) return write_protected;
    tm local{};
    local.tm_year = (date >> 9) + 80;
    local.tm_mon = ((date >> 5) & 0x0F) - 1;
    local.tm_mday = date & 0x1F;
    local.tm_hour = time >> 11;
    local.tm_min = (time >> 5) & 0x3F;
    local.tm_sec = (time & 0x1F) * 2;
    local.tm_isdst = -1;
    const timespec times[2] = {{0, UTIME_OMIT}, {mktime(&local), 0}};
    forget_listing();
    return futimens(fd, times) == 0 ? pc_drive_ok : dos_error(errno, true);
}

int32_t close_file(int32_t handle) {
    const int fd = file_of(handle);
    if (fd < 0) return dos_error_invalid_handle;
    drive.files[handle] = -1;
    return ::close(fd) == 0 ? pc_drive_ok : dos_error(errno, true);
}

// A change of the entry at a path's last name, in its directory's descriptor.
template <class Change> int32_t change(std::string_view path, Change change) {
    if (drive.root < 0) return not_ready;
    if (drive.read_only) return write_protected;
    const Parent parent = parent_of(path);
    if (parent.fd < 0) return dos_error(-parent.fd, true);
    forget_listing();
    const int result = change(parent.fd, parent.name.c_str());
    const int error = errno;
    close(parent.fd);
    return result == 0 ? pc_drive_ok : dos_error(error, true);
}

int32_t remove_file(const uint8_t* path, uint16_t length) {
    return change(view(path, length),
                  [](int at, const char* name) { return unlinkat(at, name, 0); });
}

int32_t make_directory(const uint8_t* path, uint16_t length) {
    return change(view(path, length),
                  [](int at, const char* name) { return mkdirat(at, name, 0777); });
}

int32_t remove_directory(const uint8_t* path, uint16_t length) {
    return change(view(path, length),
                  [](int at, const char* name) { return unlinkat(at, name, AT_REMOVEDIR); });
}

int32_t rename(const uint8_t* from, uint16_t from_length, const uint8_t* to, uint16_t to_length) {
    const Parent target = parent_of(view(to, to_length));
    if (target.fd < 0 && drive.root >= 0 && !drive.read_only) return dos_error(-target.fd, true);
    const int32_t answer = change(view(from, from_length), [&](int at, const char* name) {
        return renameat2(at, name, target.fd, target.name.c_str(), RENAME_NOREPLACE);
    });
    if (target.fd >= 0) close(target.fd);
    return answer;
}

int32_t set_read_only(const uint8_t* path, uint16_t length, bool read_only) {
    if (drive.root < 0) return not_ready;
    if (drive.read_only) return write_protected;
    const int fd = open_beneath(view(path, length), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return dos_error(-fd, true);
    struct stat status {};
    int result = fstat(fd, &status);
    if (result == 0)
        result = fchmod(fd, read_only ? status.st_mode & ~mode_t{0222} : status.st_mode | S_IWUSR);
    const int error = errno;
    close(fd);
    forget_listing();
    return result == 0 ? pc_drive_ok : dos_error(error, true);
}

int32_t free_space(uint32_t* free_kib, uint32_t* total_kib) {
    if (drive.root < 0) return not_ready;
    struct statvfs status {};
    if (fstatvfs(drive.root, &status) != 0) return dos_error(errno, false);
    const auto kib = [&](uint64_t blocks) {
        return static_cast<uint32_t>(
            std::min<uint64_t>(blocks * status.f_frsize / 1024, 0xFFFFFFFF));
    };
    *free_kib = kib(status.f_bavail);
    *total_kib = kib(status.f_blocks);
    return pc_drive_ok;
}

} // namespace

const PcDrive host_drive = {
    .list = list,
    .open = open,
    .read = read,
    .write = write,
    .file_information = file_information,
    .set_size = set_size,
    .set_time = set_time,
    .close = close_file,
    .remove_file = remove_file,
    .rename = rename,
    .make_directory = make_directory,
    .remove_directory = remove_directory,
    .set_read_only = set_read_only,
    .free_space = free_space,
};

DriveSetup drive_from_environment() {
    DriveSetup setup;
    const char* const directory = std::getenv("TEXTSCREEN_DRIVE");
    setup.directory = directory != nullptr && *directory != 0 ? directory : ".";
    const char* const read_only = std::getenv("TEXTSCREEN_DRIVE_READONLY");
    setup.read_only = read_only != nullptr && std::strcmp(read_only, "1") == 0;
    return setup;
}

void drive_reset(const DriveSetup& setup) {
    for (const int fd : drive.files)
        if (fd >= 0) ::close(fd);
    if (drive.root >= 0) ::close(drive.root);
    const bool force_walk = drive.force_walk;
    drive.~Drive();
    new (&drive) Drive;
    drive.force_walk = force_walk;
    drive.read_only = setup.read_only;
    if (setup.directory.empty() || setup.directory.size() > longest_directory ||
        setup.directory.find('\0') != std::string::npos)
        return;
    drive.root = ::open(setup.directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (drive.root < 0) return;
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    how.resolve = RESOLVE_BENEATH;
    const long probe = syscall(SYS_openat2, drive.root, ".", &how, sizeof how);
    drive.walk_names = force_walk || (probe < 0 && errno == ENOSYS);
    if (probe >= 0) ::close(static_cast<int>(probe));
}

void drive_walk_names(bool walk) {
    drive.force_walk = walk;
}

} // namespace textscreen::host
