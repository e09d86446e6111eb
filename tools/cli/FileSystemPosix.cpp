#include "tools/cli/FileSystem.h"

#include "tools/cli/Failure.h"
#include "tools/cli/InterruptCleanup.h"
#include "tools/cli/PosixFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/mman.h>
#include <unistd.h>

namespace cli::sys {

namespace {

[[noreturn]] void Raise(int error) {
    throw SystemError{SystemReason(error)};
}

Kind KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return Kind::Regular;
    if (S_ISLNK(mode)) return Kind::SymbolicLink;
    if (S_ISDIR(mode)) return Kind::Directory;
    if (S_ISCHR(mode)) return Kind::CharacterDevice;
    if (S_ISBLK(mode)) return Kind::BlockDevice;
    if (S_ISFIFO(mode)) return Kind::Fifo;
    if (S_ISSOCK(mode)) return Kind::Socket;
    return Kind::Other;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Makes a rename or a link durable; the data already is. A directory that
// cannot be opened or synced leaves that to the system, so this is not an
// error.
void SyncDirectory(const std::string& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Hidden, and short enough for the longest leaf a directory allows.
std::string HiddenPrefix(const std::string& target) {
    return DirectoryOf(target) + "/." + LeafOf(target).substr(0, 200) + "." + ProgramName + "-";
}

std::string RandomSuffix() {
    static std::mt19937_64 state{std::random_device{}()};
    constexpr char Digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix += Digits[state() % (sizeof Digits - 1)];
    return suffix;
}

// The name through which an unnamed file can be linked: the descriptor's
// entry in /proc (linkat's AT_EMPTY_PATH would need a privilege).
std::string ProcName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// Whether the file without a name open as `fd` can be linked through /proc.
bool Linkable(int fd) {
    return ::access(ProcName(fd).c_str(), F_OK) == 0;
}

Placing PlaceUnnamed(Temporary& temp, const std::string& target, bool replace) {
    const std::string from = ProcName(temp.File.Get());
    if (!replace) {
        // A link never replaces: a name that appeared meanwhile is kept.
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Placing::Placed;
        if (errno == EEXIST) return Placing::NameTaken;
        Raise(errno);
    }
    // No link replaces a name, and a rename needs one: a hidden name first,
    // for as long as the rename takes.
    const std::string prefix = HiddenPrefix(target);
    for (int attempt = 0;; ++attempt) {
        const std::string hidden = prefix + RandomSuffix();
        if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST && attempt < 100) continue;
            Raise(errno);
        }
        const int slot = RegisterForRemoval(hidden);
        const int renamed = ::rename(hidden.c_str(), target.c_str());
        const int error = errno;
        if (renamed != 0) ::unlink(hidden.c_str());
        Unregister(slot);
        if (renamed != 0) Raise(error);
        return Placing::Placed;
    }
}

Placing PlaceNamed(Temporary& temp, const std::string& target, bool replace) {
    if (replace) {
        if (::rename(temp.Path.c_str(), target.c_str()) != 0) Raise(errno);
        return Placing::Placed;
    }
    if (::link(temp.Path.c_str(), target.c_str()) == 0) {
        // A new name for the finished file; one that appeared meanwhile is
        // kept. The temporary's own name goes.
        ::unlink(temp.Path.c_str());
        return Placing::Placed;
    }
    if (errno == EEXIST) return Placing::NameTaken;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) Raise(errno);
    // A file system without hard links: check, then rename; the window
    // between the two is as narrow as it gets there.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return Placing::NameTaken;
    if (::rename(temp.Path.c_str(), target.c_str()) != 0) Raise(errno);
    return Placing::Placed;
}

} // namespace

const char Separator = '/';

OwnedFile::OwnedFile() : File_(-1) {}

OwnedFile::operator bool() const {
    return File_ >= 0;
}

void OwnedFile::CloseChecked() {
    if (File_ < 0) return;
    const int closed = ::close(Release());
    if (closed != 0 && errno != EINTR) Raise(errno);
}

void OwnedFile::Close() noexcept {
    if (File_ >= 0) ::close(Release());
}

Native OwnedFile::Release() {
    const Native file = File_;
    File_ = -1;
    return file;
}

Kind KindOfName(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) return KindOfMode(st.st_mode);
    if (errno == ENOENT) return Kind::Missing;
    Raise(errno);
}

Examined ExamineOpen(Native file) {
    struct stat st {};
    if (::fstat(file, &st) != 0) Raise(errno);
    Examined examined{KindOfMode(st.st_mode), std::nullopt, 0};
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) examined.Id = IdOf(st);
    if (S_ISREG(st.st_mode)) examined.Size = static_cast<uint64_t>(st.st_size);
    return examined;
}

Native StandardInput() {
    return STDIN_FILENO;
}

Native StandardOutput() {
    return STDOUT_FILENO;
}

bool IsTerminal(Native file) {
    return ::isatty(file) == 1;
}

OwnedFile OpenToRead(const std::string& path) {
    // Non-blocking, so that naming a FIFO is refused rather than waiting for
    // a writer; reads of a regular file do not block anyway.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) Raise(errno);
    return OwnedFile(fd);
}

size_t ReadSome(Native file, uint8_t* buffer, size_t count) {
    for (;;) {
        const ssize_t got = ::read(file, buffer, count);
        if (got >= 0) return static_cast<size_t>(got);
        if (errno != EINTR) Raise(errno);
    }
}

void WriteAll(Native file, const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count;) {
        const ssize_t put = ::write(file, bytes + at, count - at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) Raise(put == 0 ? EIO : errno);
        at += static_cast<size_t>(put);
    }
}

void Truncate(Native file, int64_t size) {
    if (::ftruncate(file, static_cast<off_t>(size)) != 0) Raise(errno);
    Seek(file, size, 0);
}

int64_t Seek(Native file, int64_t offset, int whence) {
    const off_t at = ::lseek(file, static_cast<off_t>(offset),
                             whence == 0   ? SEEK_SET
                             : whence == 1 ? SEEK_CUR
                                           : SEEK_END);
    if (at < 0) Raise(errno);
    return static_cast<int64_t>(at);
}

void Sync(Native file) {
    if (::fsync(file) != 0) Raise(errno);
}

Mapping MapToRead(Native file, uint64_t size) {
    void* view = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_PRIVATE, file, 0);
    if (view == MAP_FAILED) Raise(errno);
    // Read once, front to back: the pages behind can go early.
    ::madvise(view, static_cast<size_t>(size), MADV_SEQUENTIAL);
    return {static_cast<const uint8_t*>(view), size};
}

void Unmap(const Mapping& mapping) noexcept {
    if (mapping.Data) ::munmap(const_cast<uint8_t*>(mapping.Data), mapping.Size);
}

void ReleaseFront(const Mapping& mapping, uint64_t count) noexcept {
    const auto page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
    const uint64_t whole = std::min(count, mapping.Size) / page * page;
    if (whole > 0) ::madvise(const_cast<uint8_t*>(mapping.Data), whole, MADV_DONTNEED);
}

Temporary CreateTemporary(const std::string& target) {
    Temporary temp;
    // Without a name, so that nothing is left however the run ends; where
    // the file system cannot (or no /proc shows the descriptor, through which
    // it gets its name), a hidden name beside the target.
    const int fd = ::open(DirectoryOf(target).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        temp.File = OwnedFile(fd);
        temp.GoesWithFile = true;
        if (!Linkable(fd)) {
            temp.File.Close();
            temp.GoesWithFile = false;
        }
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        Raise(errno);
    }
    if (!temp.File) {
        std::string path = HiddenPrefix(target) + "XXXXXX";
        const int named = ::mkostemp(path.data(), O_CLOEXEC);
        if (named < 0) Raise(errno);
        temp.File = OwnedFile(named);
        temp.Path = std::move(path);
    }
    if (::fchmod(temp.File.Get(), NewFileMode()) != 0) {
        const int error = errno;
        if (!temp.GoesWithFile) ::unlink(temp.Path.c_str());
        Raise(error);
    }
    return temp;
}

Placing PutInPlace(Temporary& temp, const std::string& target, bool replace) {
    const Placing placing =
        temp.GoesWithFile ? PlaceUnnamed(temp, target, replace) : PlaceNamed(temp, target, replace);
    if (placing == Placing::Placed) {
        temp.Path.clear();
        temp.GoesWithFile = false;
        SyncDirectory(DirectoryOf(target));
    }
    return placing;
}

void RemoveFile(const std::string& path) noexcept {
    ::unlink(path.c_str());
}

void RemoveEmptyDirectory(const std::string& path) noexcept {
    ::rmdir(path.c_str());
}

std::string MakePrivateDirectory(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) Raise(errno);
    return pattern;
}

OwnedFile CreatePrivateFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) Raise(errno);
    return OwnedFile(fd);
}

} // namespace cli::sys
