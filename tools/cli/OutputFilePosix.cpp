#include "tools/cli/OutputFile.h"

#include "classlib/DescriptorStream.h"
#include "tools/cli/Failure.h"
#include "tools/cli/PosixFiles.h"

#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace cli {

namespace {

// The temporaries of outputs not yet committed, and the files and directories
// given to RemoveOnSignal, for the signal handler: plain buffers and flags, as
// a handler may touch nothing else.
constexpr int PendingSlots = 16;
char PendingPath[PendingSlots][PATH_MAX];
volatile sig_atomic_t PendingUsed[PendingSlots];

int RememberPending(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < PendingSlots; ++i) {
        if (PendingUsed[i]) continue;
        path.copy(PendingPath[i], path.size());
        PendingPath[i][path.size()] = '\0';
        PendingUsed[i] = 1;
        return i;
    }
    return -1;
}

extern "C" void RemovePendingAndDie(int signal) {
    for (int i = 0; i < PendingSlots; ++i)
        if (PendingUsed[i]) ::unlink(PendingPath[i]);
    // Directories once the files in them are gone.
    for (int i = 0; i < PendingSlots; ++i)
        if (PendingUsed[i]) ::rmdir(PendingPath[i]);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

Failure NotRegular(const std::string& name, mode_t mode) {
    std::string reason = std::string(KindOf(mode)) + "; only a regular file is replaced, -f or not";
    if (S_ISLNK(mode) || S_ISCHR(mode) || S_ISFIFO(mode)) reason += " (- writes to stdout)";
    return {name, reason};
}

Failure AlreadyThere(const std::string& name) {
    return {name, "already exists; use -f to replace it"};
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void SyncDirectory(const std::string& directory) {
    // Makes the rename itself durable; the data already is. A directory that
    // cannot be opened or synced leaves only the rename's durability to the
    // system, so this is not an error.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

struct OutputFile::Temporary {
    explicit Temporary(std::string path) : Path(std::move(path)) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (Fd >= 0) ::close(Fd);
        Fd = -1;
        if (!Placed) ::unlink(Path.c_str());
        Forget();
    }

    // The signal handler no longer removes it: it has been renamed or linked
    // into place, or is about to be removed here.
    void Forget() {
        if (PendingSlot >= 0) PendingUsed[PendingSlot] = 0;
        PendingSlot = -1;
    }

    std::string Path;
    int Fd = -1;
    int PendingSlot = -1;
    bool Placed = false;
};

void RemoveTemporariesOnSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RemovePendingAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

std::optional<FileId> OutputFile::Check(const std::string& operand, const OutputRules& rules) {
    const std::string name = OutputName(operand);
    std::optional<FileId> id;
    if (operand == "-") {
        struct stat st {};
        if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode)) id = IdOf(st);
        if (rules.Binary && !rules.Force && ::isatty(STDOUT_FILENO) == 1)
            throw Failure{name, "is a terminal; payload bytes are written to it only with -f"};
    } else {
        id = IdOfName(operand);
    }
    for (const auto& [taken, what] : rules.Taken)
        if (id && *id == taken) throw Failure{name, "is the same file as " + what + "; refused"};
    if (operand == "-") return id;

    struct stat st {};
    if (::lstat(operand.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) throw NotRegular(name, st.st_mode);
        if (!rules.Force) throw AlreadyThere(name);
    } else if (errno != ENOENT) {
        throw Failure{name, "cannot examine: " + SystemReason(errno)};
    }
    return id;
}

int RemoveOnSignal(const std::string& path) {
    return RememberPending(path);
}

void ForgetOnSignal(int slot) {
    if (slot >= 0 && slot < PendingSlots) PendingUsed[slot] = 0;
}

OutputFile::OutputFile(const std::string& operand, const OutputRules& rules)
    : Operand_(operand), Name_(OutputName(operand)), Force_(rules.Force) {
    Id_ = Check(operand, rules);
    if (operand == "-") {
        Stream_ = std::make_unique<TMemoryStream>();
        return;
    }

    // Hidden, and short enough for the longest leaf the directory allows.
    std::string path = DirectoryOf(operand) + "/." + LeafOf(operand).substr(0, 200) + "." +
                       ProgramName + "-XXXXXX";
    const int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) throw Failure{Name_, "cannot create: " + SystemReason(errno)};
    Temp_ = std::make_unique<Temporary>(std::move(path));
    Temp_->Fd = fd;
    Temp_->PendingSlot = RememberPending(Temp_->Path);
    // The destructor does not run for a constructor that raises; the
    // temporary's own does.
    if (::fchmod(fd, NewFileMode()) != 0)
        throw Failure{Name_, "cannot set the mode of " + Temp_->Path + ": " + SystemReason(errno)};
    Stream_ = std::make_unique<TDescriptorStream>(fd, false);
}

OutputFile::~OutputFile() = default;

void OutputFile::Commit() {
    if (Operand_ == "-")
        CommitToStdout();
    else
        CommitToName();
}

void OutputFile::CommitToStdout() {
    const auto& bytes = static_cast<TMemoryStream&>(*Stream_).Bytes();
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t put = ::write(STDOUT_FILENO, bytes.data() + at, bytes.size() - at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw Failure{Name_, "write error: " + SystemReason(errno)};
        at += static_cast<size_t>(put);
    }
}

void OutputFile::CommitToName() {
    Stream_.reset();
    Temporary& temp = *Temp_;
    if (::fsync(temp.Fd) != 0) throw Failure{Name_, "write error: " + SystemReason(errno)};
    const int closed = ::close(temp.Fd);
    temp.Fd = -1;
    if (closed != 0) throw Failure{Name_, "write error: " + SystemReason(errno)};

    struct stat st {};
    if (Force_) {
        if (::lstat(Operand_.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw NotRegular(Name_, st.st_mode);
        if (::rename(temp.Path.c_str(), Operand_.c_str()) != 0)
            throw Failure{Name_, "cannot replace: " + SystemReason(errno)};
        temp.Placed = true;
    } else if (::link(temp.Path.c_str(), Operand_.c_str()) == 0) {
        // A new name for the finished file; one that appeared meanwhile is
        // kept. The temporary's own name goes with it.
    } else if (errno == EEXIST) {
        throw AlreadyThere(Name_);
    } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS) {
        // A file system without hard links: check, then rename; the window
        // between the two is as narrow as it gets there.
        if (::lstat(Operand_.c_str(), &st) == 0) throw AlreadyThere(Name_);
        if (::rename(temp.Path.c_str(), Operand_.c_str()) != 0)
            throw Failure{Name_, "cannot create: " + SystemReason(errno)};
        temp.Placed = true;
    } else {
        throw Failure{Name_, "cannot create: " + SystemReason(errno)};
    }
    Temp_.reset();
    SyncDirectory(DirectoryOf(Operand_));
}

} // namespace cli
