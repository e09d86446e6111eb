// paypack: makes, unpacks and describes payload streams.
//
//   paypack pack IN OUT [--check CHECKFILE]
//   paypack unpack IN OUT
//   paypack info IN
//
// Exit status 0 on success, 1 when a run fails, 2 on bad usage. Outputs are
// written to a temporary file beside the target and renamed over it only when
// complete, so a failed run never replaces a good file with a partial one.
#include "Crc32.h"
#include "DecodePayload.h"
#include "Exceptions.h"
#include "FileStream.h"
#include "PayloadCheck.h"
#include "PayloadEncoder.h"
#include "PayloadFormat.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace payload;

namespace {

constexpr char Usage[] = "usage: paypack pack IN OUT [--check CHECKFILE] [--threads N] [--exact]\n"
                         "       paypack unpack IN OUT\n"
                         "       paypack info IN\n"
                         "       paypack --help\n";

constexpr char Help[] =
    "\n"
    "pack     encode IN into the payload stream OUT (optimal parse). With --check,\n"
    "         also write CHECKFILE: the 16-byte verification record (signature\n"
    "         \"ZQC1\", decoded length, CRC-32 of IN, reserved 0).\n"
    "         --threads N parses on N threads (default: one per processor, at\n"
    "         most 8); the output is the same for every N. The match search\n"
    "         is exact: the output is the smallest the format can reach for\n"
    "         the block size. --exact is accepted for older scripts and\n"
    "         changes nothing.\n"
    "unpack   decode the payload stream IN into OUT.\n"
    "info     show the header of the payload stream IN and its ratio.\n"
    "\n"
    "A payload stream is a 16-byte header (signature \"ZQP1\", coded length,\n"
    "decoded length, reserved 0; little-endian) followed by the coded data.\n"
    "Inputs of 2 GiB or more cannot be packed. Outputs are replaced only when\n"
    "complete. Exit status: 0 success, 1 failed run, 2 bad usage.\n";

constexpr uint64_t ProgressFrom = 8u << 20;

// A failure to report as "paypack: <file>: <reason>".
struct Failure {
    std::string File;
    std::string Reason;
};

struct UsageError {
    std::string Reason;
};

std::string SystemReason(int error) {
    return error != 0 ? std::strerror(error) : "unknown error";
}

// Runs `step` on `file`, turning its failure into a Failure naming the file.
template <typename Step> auto On(const std::string& file, Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const EFOpenError&) {
        throw Failure{file, "cannot open: " + SystemReason(errno)};
    } catch (const EFCreateError&) {
        throw Failure{file, "cannot create: " + SystemReason(errno)};
    } catch (const EReadError&) {
        throw Failure{file, "read error: the file is shorter than expected or unreadable"};
    } catch (const EWriteError&) {
        throw Failure{file, "write error: " + SystemReason(errno)};
    } catch (const EOutOfMemory&) {
        throw Failure{file, "out of memory"};
    } catch (const std::bad_alloc&) {
        throw Failure{file, "out of memory"};
    }
}

uint64_t FileSize(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) throw Failure{path, SystemReason(errno)};
    if (!S_ISREG(st.st_mode)) throw Failure{path, "not a regular file"};
    return static_cast<uint64_t>(st.st_size);
}

std::vector<uint8_t> ReadWhole(const std::string& path, uint64_t size) {
    return On(path, [&] {
        TFileStream in(path, fmOpenRead);
        std::vector<uint8_t> bytes(size);
        constexpr uint64_t Piece = 1u << 26;
        for (uint64_t at = 0; at < size; at += Piece)
            in.ReadBuffer(bytes.data() + at, static_cast<int32_t>(std::min(Piece, size - at)));
        return bytes;
    });
}

// A new file that takes the target's name only when Commit succeeds; until
// then the target is untouched, and a temporary left behind is removed.
class AtomicFile {
public:
    explicit AtomicFile(std::string target)
        : Target_(std::move(target)),
          Temp_(Target_ + ".paypack-" + std::to_string(::getpid()) + ".tmp") {
        On(Target_, [&] { Stream_ = std::make_unique<TFileStream>(Temp_, fmCreate); });
    }
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile() {
        Stream_.reset();
        if (!Committed_) ::unlink(Temp_.c_str());
    }

    TStream& Stream() { return *Stream_; }
    const std::string& Target() const { return Target_; }

    void Commit() {
        On(Target_, [&] { Stream_->FlushToDisk(); });
        Stream_.reset();
        if (std::rename(Temp_.c_str(), Target_.c_str()) != 0)
            throw Failure{Target_, "cannot replace: " + SystemReason(errno)};
        Committed_ = true;
    }

private:
    std::string Target_;
    std::string Temp_;
    std::unique_ptr<TFileStream> Stream_;
    bool Committed_ = false;
};

class ProgressBar {
public:
    ProgressBar(const std::string& file, uint64_t size)
        : File_(file), Shown_(size >= ProgressFrom && ::isatty(STDERR_FILENO) == 1) {}
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;
    ~ProgressBar() {
        if (Drawn_) std::fputc('\n', stderr);
    }

    void Update(uint64_t done, uint64_t total) {
        if (!Shown_ || total == 0) return;
        constexpr int Width = 40;
        const auto percent = static_cast<int>(done * 100 / total);
        const auto filled = static_cast<int>(done * Width / total);
        std::fprintf(stderr, "\rpaypack: %s %3d%% [%-*.*s]", File_.c_str(), percent, Width, filled,
                     "########################################");
        std::fflush(stderr);
        Drawn_ = true;
    }

private:
    std::string File_;
    bool Shown_;
    bool Drawn_ = false;
};

void Pack(const std::string& in, const std::string& out, const std::string& check,
          const EncodeOptions& options) {
    const uint64_t size = FileSize(in);
    try {
        CheckEncodable(size);
    } catch (const EPayloadError& e) {
        throw Failure{in, e.Message};
    }
    const std::vector<uint8_t> data = ReadWhole(in, size);

    AtomicFile payloadFile(out);
    {
        ProgressBar bar(in, size);
        On(out, [&] {
            EncodePayload(
                data, payloadFile.Stream(),
                [&](uint64_t done, uint64_t total) { bar.Update(done, total); }, options);
        });
    }
    std::unique_ptr<AtomicFile> checkFile;
    if (!check.empty()) {
        checkFile = std::make_unique<AtomicFile>(check);
        uint8_t raw[CheckRecordSize];
        SerializeCheck({static_cast<uint32_t>(size), Crc32Update(0, data.data(), data.size())},
                       raw);
        On(check, [&] { checkFile->Stream().WriteBuffer(raw, CheckRecordSize); });
    }
    payloadFile.Commit();
    if (checkFile) checkFile->Commit();
}

// Reads and checks the header of the payload file `in`, whose size is `size`.
PayloadHeader ReadHeader(const std::string& in, uint64_t size) {
    if (size < static_cast<uint64_t>(HeaderSize))
        throw Failure{in, "not a payload: " + std::to_string(size) +
                              " bytes, shorter than the 16-byte header"};
    uint8_t raw[HeaderSize];
    On(in, [&] {
        TFileStream f(in, fmOpenRead);
        f.ReadBuffer(raw, HeaderSize);
    });
    const PayloadHeader h = ParseHeader(raw);
    if (h.CodedLength < 0 || h.DecodedLength < 0)
        throw Failure{in, "damaged header: negative length"};
    if (uint64_t{static_cast<uint32_t>(h.CodedLength)} > size - HeaderSize)
        throw Failure{in, "truncated: the header promises " + std::to_string(h.CodedLength) +
                              " coded bytes, the file holds " + std::to_string(size - HeaderSize)};
    return h;
}

void Unpack(const std::string& in, const std::string& out) {
    ReadHeader(in, FileSize(in));
    AtomicFile target(out);
    try {
        On(in, [&] {
            TFileStream source(in, fmOpenRead);
            DecodePayload(source, target.Stream());
        });
    } catch (const EPayloadError&) {
        throw Failure{in, "damaged payload: a token runs past the coded data or refers to "
                          "bytes before the start of the output"};
    }
    target.Commit();
}

void Info(const std::string& in) {
    const uint64_t size = FileSize(in);
    const PayloadHeader h = ReadHeader(in, size);
    std::string signature;
    for (const uint8_t c : h.Signature)
        signature += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
    std::printf("signature:      %s (%02X %02X %02X %02X)%s\n", signature.c_str(), h.Signature[0],
                h.Signature[1], h.Signature[2], h.Signature[3],
                std::memcmp(h.Signature, PackerSignature, 4) == 0 ? "" : " (not paypack's)");
    std::printf("coded length:   %d\n", h.CodedLength);
    std::printf("decoded length: %d\n", h.DecodedLength);
    std::printf("reserved:       %u\n", h.Reserved);
    const uint64_t stream = uint64_t{static_cast<uint32_t>(h.CodedLength)} + HeaderSize;
    if (h.DecodedLength > 0)
        std::printf("ratio:          %.2f%% (%llu of %d bytes, header included)\n",
                    100.0 * static_cast<double>(stream) / h.DecodedLength,
                    static_cast<unsigned long long>(stream), h.DecodedLength);
    else
        std::printf("ratio:          n/a (nothing to decode)\n");
    if (size != stream)
        std::printf("note:           %llu bytes follow the stream in the file\n",
                    static_cast<unsigned long long>(size - stream));
}

int Run(const std::vector<std::string>& args) {
    std::vector<std::string> operands;
    std::string check;
    bool haveCheck = false;
    unsigned threads = 0;
    bool exact = false;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--help" || args[i] == "-h") {
            std::fputs(Usage, stdout);
            std::fputs(Help, stdout);
            return 0;
        }
        if (args[i] == "--check") {
            if (i + 1 == args.size()) throw UsageError{"--check needs a file name"};
            if (haveCheck) throw UsageError{"--check given twice"};
            check = args[++i];
            haveCheck = true;
            if (check.empty()) throw UsageError{"--check needs a file name"};
        } else if (args[i] == "--exact") {
            exact = true;
        } else if (args[i] == "--threads") {
            if (i + 1 == args.size()) throw UsageError{"--threads needs a number"};
            const std::string& n = args[++i];
            if (n.empty() || n.size() > 3 ||
                n.find_first_not_of("0123456789") != std::string::npos || std::stoul(n) == 0)
                throw UsageError{"--threads needs a number from 1 to 999"};
            threads = static_cast<unsigned>(std::stoul(n));
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            throw UsageError{"unknown option '" + args[i] + "'"};
        } else {
            operands.push_back(args[i]);
        }
    }
    if (operands.empty()) throw UsageError{"no command given"};
    const std::string command = operands[0];
    const size_t count = operands.size() - 1;
    if ((haveCheck || threads != 0 || exact) && command != "pack")
        throw UsageError{"--check, --threads and --exact belong to pack"};
    if (command == "pack" && count == 2)
        Pack(operands[1], operands[2], check, {threads, 1u << 20, 0});
    else if (command == "unpack" && count == 2)
        Unpack(operands[1], operands[2]);
    else if (command == "info" && count == 1)
        Info(operands[1]);
    else if (command == "pack" || command == "unpack" || command == "info")
        throw UsageError{"wrong number of operands for " + command};
    else
        throw UsageError{"unknown command '" + command + "'"};
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "paypack: %s\n%s", e.Reason.c_str(), Usage);
        return 2;
    } catch (const Failure& f) {
        std::fprintf(stderr, "paypack: %s: %s\n", f.File.c_str(), f.Reason.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "paypack: %s\n", e.what());
        return 1;
    }
}
