// paypack: makes, unpacks, tests and describes payload streams.
//
// Exit status by cli::ExitStatusRule (tools/cli/RunTool.h). No output is
// ever the input, an existing output is replaced only with -f, and an output
// takes its name only once complete (OutputFile.h has the rules).
#include "classlib/Exceptions.h"
#include "codec/CheckingStream.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadCheck.h"
#include "codec/PayloadEncoder.h"
#include "codec/PayloadError.h"
#include "codec/PayloadFormat.h"
#include "tools/cli/Failure.h"
#include "tools/cli/InputFile.h"
#include "tools/cli/OptionParser.h"
#include "tools/cli/OutputFile.h"
#include "tools/cli/RunTool.h"
#include "tools/cli/Stopwatch.h"
#include "tools/cli/ToolMain.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <unistd.h>
#include <vector>

using namespace payload;
using namespace cli;

namespace {

constexpr char Usage[] = "usage: paypack pack IN OUT [--check CHK] [--threads N] [-f] [-q|-v]\n"
                         "       paypack unpack IN OUT [--check CHK] [-f] [-q|-v]\n"
                         "       paypack test IN [--check CHK] [-q|-v]\n"
                         "       paypack info IN\n"
                         "       paypack --help | --version\n";

constexpr char HelpText[] =
    "\n"
    "pack     encode IN into the payload stream OUT (optimal parse). With --check,\n"
    "         also write CHK: the 16-byte check record (signature \"ZQC1\",\n"
    "         decoded length, CRC-32 of IN, reserved 0). --threads N parses on N\n"
    "         threads (default: one per processor, at most 8); the output is the\n"
    "         same for every N.\n"
    "unpack   decode the payload stream IN into OUT. With --check, OUT is written\n"
    "         only when the decoded bytes match the record CHK.\n"
    "test     decode IN without writing anything; with --check, compare the\n"
    "         decoded bytes with the record CHK.\n"
    "info     show the header of the payload stream IN and its ratio, or the\n"
    "         fields of a check record. An updater exe is no payload stream:\n"
    "         mkupdater --show reads what it carries.\n"
    "\n"
    "-f, --force    replace an existing regular file; write a payload to a terminal\n"
    "-q, --quiet    no progress bar and no summary\n"
    "-v, --verbose  a summary on stderr even when stderr is not a terminal\n"
    "-V, --version  print the version\n"
    "-h, --help     print this help\n"
    "\n"
    "A file named - is standard input or standard output. An output that is the\n"
    "input (under any name), a symbolic link, a device or a directory is never\n"
    "replaced, -f or not. Outputs take their names only when complete; a forced\n"
    "replacement gets the mode 0666 less the umask. A summary (sizes, ratio,\n"
    "time) follows pack, unpack and test when stderr is a terminal.\n";

constexpr uint64_t ProgressFrom = 8u << 20;
// The largest payload file read: a header and the most coded data it can count.
constexpr uint64_t PayloadFileLimit = HeaderSize + uint64_t{0x7FFFFFFF};

enum class Verbosity { Quiet, Auto, Verbose };

// What the command line asks for, once it is read.
struct Request {
    bool Force = false;
    Verbosity Talk = Verbosity::Auto;
    unsigned Threads = 0;
    std::string Check;

    bool Summary() const {
        return Talk == Verbosity::Verbose ||
               (Talk == Verbosity::Auto && ::isatty(STDERR_FILENO) == 1);
    }
};

// Runs `step` on `file`, turning the class library's failures into a Failure
// naming the file; a write error gives the reason `output` saw.
template <typename Step>
auto On(const std::string& file, Step step, const OutputFile* output = nullptr)
    -> decltype(step()) {
    try {
        return step();
    } catch (const EReadError&) {
        throw Failure{file, "read error: the file is shorter than expected or unreadable"};
    } catch (const EWriteError&) {
        throw Failure{file,
                      "write error: " + (output ? output->WriteError() : SystemReason(errno))};
    } catch (const EOutOfMemory&) {
        throw Failure{file, "out of memory"};
    } catch (const std::bad_alloc&) {
        throw Failure{file, "out of memory"};
    }
}

class ProgressBar {
public:
    ProgressBar(const std::string& file, uint64_t size, bool allowed)
        : File_(file), Shown_(allowed && size >= ProgressFrom && ::isatty(STDERR_FILENO) == 1) {}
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

std::string Hex32(uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// "<packed> -> <plain> bytes (<ratio>)" for a summary line; the ratio is the
// payload's size against the plain size, as `info` gives it.
std::string Sizes(uint64_t from, uint64_t to, uint64_t packed, uint64_t plain) {
    char ratio[32] = "n/a";
    if (plain > 0)
        std::snprintf(ratio, sizeof ratio, "%.2f%%",
                      100.0 * static_cast<double>(packed) / static_cast<double>(plain));
    return std::to_string(from) + " -> " + std::to_string(to) + " bytes (" + ratio + ")";
}

void PrintSummary(const std::string& what, const std::string& sizes, const Stopwatch& clock,
                  const std::string& tail) {
    std::fprintf(stderr, "paypack: %s: %s, %.2f s%s\n", what.c_str(), sizes.c_str(),
                 clock.Seconds(), tail.c_str());
}

void Pack(const std::string& in, const std::string& out, const Request& request) {
    const Stopwatch clock;
    InputFile input(in, false);
    const auto refuseSize = [&](uint64_t size) {
        try {
            CheckEncodable(size);
        } catch (const EPayloadError& e) {
            throw Failure{input.Name(), e.Message};
        }
    };
    if (const auto size = input.KnownSize()) refuseSize(*size);

    OutputRules rules{request.Force, true, {}};
    if (input.Id()) rules.Taken.emplace_back(*input.Id(), "the input " + input.Name());
    OutputFile payloadFile(out, rules);
    std::optional<OutputFile> checkFile;
    if (!request.Check.empty()) {
        if (payloadFile.Id())
            rules.Taken.emplace_back(*payloadFile.Id(), "the payload output " + payloadFile.Name());
        checkFile.emplace(request.Check, rules);
    }

    const InputFile::View view = On(input.Name(), [&] { return input.Contents(MaxEncodeInput); });
    const std::span<const uint8_t> data(view.Data, view.Size);
    refuseSize(data.size());
    int64_t written = 0;
    {
        ProgressBar bar(input.Name(), data.size(), request.Talk != Verbosity::Quiet);
        try {
            written = On(
                payloadFile.Name(),
                [&] {
                    return EncodePayload(
                        data, payloadFile.Stream(),
                        [&](uint64_t done, uint64_t total) { bar.Update(done, total); },
                        {request.Threads, 1u << 20, 0});
                },
                &payloadFile);
        } catch (const EPayloadError& e) {
            throw Failure{input.Name(), e.Message};
        }
    }
    if (checkFile) {
        const auto raw = MakeCheckRecord(data.data(), data.size());
        On(
            checkFile->Name(),
            [&] { checkFile->Stream().WriteBuffer(raw.data(), CheckRecordSize); }, &*checkFile);
    }
    payloadFile.Commit();
    if (checkFile) checkFile->Commit();
    if (request.Summary()) {
        const auto packed = static_cast<uint64_t>(written);
        PrintSummary(input.Name() + " -> " + payloadFile.Name(),
                     Sizes(data.size(), packed, packed, data.size()), clock,
                     checkFile ? ", check record " + checkFile->Name() : "");
    }
}

// Whether `bytes` are a Windows executable: the MZ header, and the PE
// signature where it points.
bool IsExecutable(std::span<const uint8_t> bytes) {
    if (bytes.size() < 0x40 || bytes[0] != 'M' || bytes[1] != 'Z') return false;
    const uint32_t header = LoadLE32(bytes.data() + 0x3C);
    return header <= bytes.size() - 4 && std::memcmp(bytes.data() + header, "PE\0\0", 4) == 0;
}

// The header of the payload `bytes` read from `name`, refused unless the
// file holds at least the coded data it promises.
//
// The decoder ignores the signature, so a stream made elsewhere under another
// one is decoded like ours. What tells a payload from any other file is that
// its lengths fit: neither is negative, and the coded data is in the file.
// Lengths that do not fit are damage under paypack's signature, and under any
// other mean the file is no payload stream at all.
// `bytes` is the whole input, or with `stream` only its first bytes (up to
// the header's 16), whose lengths are then taken on trust until the decode
// reaches its end.
PayloadHeader CheckedHeader(const std::string& name, std::span<const uint8_t> bytes,
                            bool stream = false) {
    // An updater carries its payload as a resource, which mkupdater reads.
    if (IsExecutable(bytes))
        throw Failure{name, "is an updater, not a payload; see its payload with mkupdater --show"};
    if (bytes.size() < static_cast<size_t>(HeaderSize))
        throw Failure{name, "not a payload stream: " + std::to_string(bytes.size()) +
                                " bytes, shorter than the 16-byte header"};
    uint8_t raw[HeaderSize];
    std::memcpy(raw, bytes.data(), HeaderSize);
    const PayloadHeader h = ParseHeader(raw);
    if (std::memcmp(h.Signature, CheckSignature, 4) == 0)
        throw Failure{name, "is a check record, not a payload (give it with --check)"};
    const bool ours = std::memcmp(h.Signature, PackerSignature, 4) == 0;
    const uint64_t held = bytes.size() - HeaderSize;
    const bool negative = h.CodedLength < 0 || h.DecodedLength < 0;
    const bool truncated =
        !stream && !negative && uint64_t{static_cast<uint32_t>(h.CodedLength)} > held;
    if (!ours && (negative || truncated))
        throw Failure{name, "not a payload stream: no \"ZQP1\" signature, and the header's "
                            "lengths do not fit the file"};
    if (negative) throw Failure{name, "damaged header: negative length"};
    if (truncated)
        throw Failure{name, "truncated: the header promises " + std::to_string(h.CodedLength) +
                                " coded bytes, the file holds " + std::to_string(held)};
    return h;
}

// The record in `bytes`, or nullopt when they do not start with its signature;
// a file that starts with it but is not exactly one record is refused.
std::optional<CheckRecord> AsCheckRecord(const std::string& name, std::span<const uint8_t> bytes) {
    if (bytes.size() < 4 || std::memcmp(bytes.data(), CheckSignature, 4) != 0) return std::nullopt;
    CheckRecord record{};
    if (!ParseCheck(bytes.data(), static_cast<int64_t>(bytes.size()), record))
        throw Failure{name, "damaged check record: " + std::to_string(bytes.size()) +
                                " bytes, a record has " + std::to_string(CheckRecordSize)};
    return record;
}

struct CheckInput {
    std::string Name;
    std::optional<FileId> Id;
    CheckRecord Record;
};

CheckInput ReadCheckRecord(const std::string& operand) {
    InputFile file(operand, true);
    // Any size up to this is read, so that a short record is told apart from a
    // file of another kind.
    constexpr uint64_t ReadAtMost = 4096;
    if (const auto size = file.KnownSize(); size && *size > ReadAtMost)
        throw Failure{file.Name(), "not a check record: " + std::to_string(*size) +
                                       " bytes, a record has " + std::to_string(CheckRecordSize)};
    const auto& bytes =
        On(file.Name(), [&]() -> const std::vector<uint8_t>& { return file.Bytes(ReadAtMost); });
    const auto record = AsCheckRecord(file.Name(), bytes);
    if (!record) throw Failure{file.Name(), "not a check record: it does not start with \"ZQC1\""};
    return {file.Name(), file.Id(), *record};
}

// What decoding a payload gave, already compared with the record if one was
// given.
struct Decoded {
    uint64_t Packed;
    uint64_t Count;
    uint32_t Crc;
};

// A payload input, mapped (or, from a pipe, read), with its header checked.
struct Payload {
    std::span<const uint8_t> Bytes;
    PayloadHeader Header;
};

Payload OpenPayload(InputFile& input) {
    const InputFile::View view = On(input.Name(), [&] { return input.Contents(PayloadFileLimit); });
    const std::span<const uint8_t> bytes(view.Data, view.Size);
    return {bytes, CheckedHeader(input.Name(), bytes)};
}

// The decoder reads the coded data where it lies, front to back: at each
// piece it writes, what it read long ago may leave memory, so that a mapped
// payload takes no more of it than the decoder's window does.
class PageReleaser final : public FlushObserver {
public:
    PageReleaser(InputFile& input, const TCheckingStream& sink, const PayloadHeader& h)
        : Input_(input), Sink_(sink), Coded_(static_cast<uint32_t>(h.CodedLength)),
          Decoded_(h.DecodedLength > 0 ? static_cast<uint64_t>(h.DecodedLength) : 1) {}

    void Flushed() override {
        // Where the reading is, as far as the output tells, less a margin: a
        // page let go too early is only read once more.
        constexpr uint64_t Margin = 8u << 20;
        const uint64_t at = HeaderSize + Sink_.Count() * Coded_ / Decoded_;
        if (at > Margin) Input_.ReleaseFront(at - Margin);
    }

private:
    InputFile& Input_;
    const TCheckingStream& Sink_;
    uint64_t Coded_, Decoded_;
};

// Runs `decode` into a checking stream over `target` (none: only counted)
// for the payload of `input` whose header is `h`, its errors told as
// paypack tells them. With a record, a mismatch raises Failure after the
// decode; the caller has written nothing where the output goes by then.
Decoded DecodeChecked(InputFile& input, const PayloadHeader& h, OutputFile* target,
                      const std::optional<CheckInput>& check,
                      const std::function<void(TCheckingStream&)>& decode) {
    const auto mismatch = [&](const std::string& what) {
        return Failure{input.Name(), "does not match the check record " + check->Name + ": " +
                                         what + "; nothing written"};
    };
    if (check && static_cast<uint32_t>(h.DecodedLength) != check->Record.DecodedLength)
        throw mismatch("the header says " + std::to_string(h.DecodedLength) +
                       " decoded bytes, the record " + std::to_string(check->Record.DecodedLength));

    TCheckingStream sink(target ? &target->Stream() : nullptr);
    try {
        On(input.Name(), [&] {
            try {
                decode(sink);
            } catch (const EWriteError&) {
                throw Failure{target->Name(), "write error: " + target->WriteError()};
            }
        });
    } catch (const EPayloadError&) {
        throw Failure{input.Name(), "damaged payload: a token runs past the coded data or "
                                    "refers to bytes before the start of the output"};
    }
    if (check && !sink.Matches(check->Record))
        throw mismatch("decoded " + std::to_string(sink.Count()) + " bytes with CRC-32 " +
                       Hex32(sink.Crc()) + ", the record has " +
                       std::to_string(check->Record.DecodedLength) + " with " +
                       Hex32(check->Record.Crc32));
    const uint64_t packed = HeaderSize + uint64_t{static_cast<uint32_t>(h.CodedLength)};
    return {packed, sink.Count(), sink.Crc()};
}

// Decodes `payload`, read from `input`, into `target` (none: only counted),
// in the decoder's window: nothing is kept but what it holds.
Decoded Decode(InputFile& input, const Payload& payload, OutputFile* target,
               const std::optional<CheckInput>& check) {
    return DecodeChecked(input, payload.Header, target, check, [&](TCheckingStream& sink) {
        PageReleaser releaser(input, sink, payload.Header);
        DecodePayloadInPlace(payload.Bytes, sink, &releaser);
    });
}

// A stream input (a pipe) as the decoder reads it, its first bytes, already
// read for the header's checks, given again first.
class StreamInput final : public TStream {
public:
    StreamInput(InputFile& input, std::span<const uint8_t> start) : Input_(input), Start_(start) {}

    int32_t Read(void* buffer, int32_t count) override {
        if (count <= 0) return 0;
        auto* to = static_cast<uint8_t*>(buffer);
        if (Given_ < Start_.size()) {
            const size_t n = std::min(Start_.size() - Given_, static_cast<size_t>(count));
            std::memcpy(to, Start_.data() + Given_, n);
            Given_ += n;
            Read_ += n;
            return static_cast<int32_t>(n);
        }
        const size_t got = Input_.ReadSome(to, static_cast<size_t>(count));
        Read_ += got;
        return static_cast<int32_t>(got);
    }
    int32_t Write(const void*, int32_t) override { return 0; }
    // Only where it is: the decoder never moves it.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        if (offset != 0 || origin == TSeekOrigin::soBeginning) throw EReadError();
        return static_cast<int64_t>(Read_);
    }

private:
    InputFile& Input_;
    std::span<const uint8_t> Start_;
    size_t Given_ = 0;
    uint64_t Read_ = 0;
};

// Decodes the payload on standard input as it is read into `target` (none:
// only counted), so that any size takes the decoder's window and one piece
// of input, never the whole.
Decoded DecodeAsRead(InputFile& input, OutputFile* target, const std::optional<CheckInput>& check) {
    uint8_t start[HeaderSize];
    size_t have = 0;
    while (have < sizeof start) {
        const size_t got = input.ReadSome(start + have, sizeof start - have);
        if (got == 0) break;
        have += got;
    }
    const PayloadHeader h = CheckedHeader(input.Name(), {start, have}, true);
    StreamInput source(input, {start, have});
    return DecodeChecked(input, h, target, check, [&](TCheckingStream& sink) {
        try {
            DecodePayloadAsRead(source, sink);
        } catch (const EReadError&) {
            throw Failure{input.Name(), "truncated: the header promises " +
                                            std::to_string(h.CodedLength) + " coded bytes, the " +
                                            "input ends after " +
                                            std::to_string(source.Position() - HeaderSize)};
        }
    });
}

std::optional<CheckInput> CheckOption(const Request& request) {
    if (request.Check.empty()) return std::nullopt;
    return ReadCheckRecord(request.Check);
}

void Unpack(const std::string& in, const std::string& out, const Request& request) {
    const Stopwatch clock;
    InputFile input(in, true);
    const auto check = CheckOption(request);
    // Standard output takes the bytes as they are decoded, never a copy of
    // the whole, once they are proven or where they can be cut back.
    OutputRules rules{request.Force, false, {}, out == "-"};
    if (input.Id()) rules.Taken.emplace_back(*input.Id(), "the input " + input.Name());
    if (check && check->Id) rules.Taken.emplace_back(*check->Id, "the check record " + check->Name);
    OutputFile target(out, rules);

    // From a pipe into a named output, as it is read: the output is a
    // temporary until the decode is proven, so a damaged payload leaves
    // nothing under its name.
    const auto decode = [&]() -> Decoded {
        if (!input.KnownSize() && out != "-") return DecodeAsRead(input, &target, check);
        const Payload payload = OpenPayload(input);
        // A regular file on standard output, written at its end, takes one
        // decode: should the payload prove damaged, what was written is cut
        // off again. A pipe cannot take bytes back, nor can a handle opened
        // only to append on Windows (the cut is tried first, at the file's
        // end): there a first decode that writes nothing proves the payload
        // before the one that writes.
        std::optional<int64_t> undoTo;
        if (out == "-") {
            const sys::Native so = sys::StandardOutput();
            const sys::Examined e = sys::ExamineOpen(so);
            const auto end = static_cast<int64_t>(e.Size);
            if (e.Type == sys::Kind::Regular && sys::Seek(so, 0, 1) == end) {
                try {
                    sys::Truncate(so, end);
                    undoTo = end;
                } catch (const sys::SystemError&) {
                }
            }
            if (!undoTo) Decode(input, payload, nullptr, check);
        }
        try {
            return Decode(input, payload, &target, check);
        } catch (...) {
            if (undoTo) sys::Truncate(sys::StandardOutput(), *undoTo);
            throw;
        }
    };
    const Decoded d = decode();
    target.Commit();
    if (request.Summary())
        PrintSummary(input.Name() + " -> " + target.Name(),
                     Sizes(d.Packed, d.Count, d.Packed, d.Count), clock,
                     check ? ", matches " + check->Name : "");
}

void Test(const std::string& in, const Request& request) {
    const Stopwatch clock;
    InputFile input(in, true);
    const auto check = CheckOption(request);
    // A regular file is mapped and decoded where it lies; a pipe as it comes.
    const Decoded d = input.KnownSize() ? Decode(input, OpenPayload(input), nullptr, check)
                                        : DecodeAsRead(input, nullptr, check);
    // Without a record only the structure is proven: the stream decodes to
    // its length, but nothing says the bytes are the ones packed.
    if (request.Summary())
        PrintSummary(
            input.Name() + ": ok", Sizes(d.Packed, d.Count, d.Packed, d.Count), clock,
            ", CRC-32 " + Hex32(d.Crc) +
                (check ? ", matches " + check->Name : "; structure only; no check record"));
}

void Info(const std::string& in) {
    InputFile input(in, true);
    const InputFile::View view = On(input.Name(), [&] { return input.Contents(PayloadFileLimit); });
    const std::span<const uint8_t> bytes(view.Data, view.Size);
    if (const auto record = AsCheckRecord(input.Name(), bytes)) {
        std::printf("check record:   ZQC1\n");
        std::printf("decoded length: %u\n", record->DecodedLength);
        std::printf("CRC-32:         %s\n", Hex32(record->Crc32).c_str());
        std::printf("reserved:       %u\n", LoadLE32(bytes.data() + 12));
        return;
    }
    const PayloadHeader h = CheckedHeader(input.Name(), bytes);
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
    if (bytes.size() != stream)
        std::printf("note:           %llu bytes follow the stream in the file\n",
                    static_cast<unsigned long long>(bytes.size() - stream));
}

unsigned ThreadCount(const std::string& n) {
    if (n.empty() || n.size() > 3 || n.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(n) == 0)
        throw UsageError{"--threads needs a number from 1 to 999"};
    return static_cast<unsigned>(std::stoul(n));
}

// The options; a long name and its letter are two spellings of one.
enum Option : size_t { Help, Version, Force, Quiet, Verbose, Exact, Check, Threads };
constexpr OptionSpec Options[] = {
    {"--help", 'h', false, false},
    {"--version", 'V', false, false},
    {"--force", 'f', false, false},
    {"--quiet", 'q', false, false},
    {"--verbose", 'v', false, false},
    // The parse is always exact. Still accepted so that older scripts keep
    // working; no longer in the help.
    {"--exact", 0, false, false},
    {"--check", 0, true, false},
    {"--threads", 0, true, true},
};

int Run(const std::vector<std::string>& args) {
    const CommandLine line = ParseCommandLine(Options, args);
    Request request;
    for (const GivenOption& given : line.Options) {
        switch (given.Index) {
        case Help:
            std::fputs(Usage, stdout);
            std::fputs(HelpText, stdout);
            std::fputs(ExitStatusRule, stdout);
            return 0;
        case Version:
            std::printf("paypack %s (payload %.4s, check record %.4s)\n", PAYPACK_VERSION,
                        SignatureText(PackerSignature).data(),
                        SignatureText(CheckSignature).data());
            return 0;
        case Quiet:
            request.Talk = Verbosity::Quiet;
            break;
        case Verbose:
            request.Talk = Verbosity::Verbose;
            break;
        case Threads:
            request.Threads = ThreadCount(given.Value);
            break;
        default:
            break;
        }
    }
    request.Force = line.Has(Force);
    if (const auto check = line.Value(Check)) {
        if (check->empty()) throw UsageError{"--check needs a file name"};
        request.Check = *check;
    }
    const bool haveCheck = line.Has(Check);

    const std::vector<std::string>& operands = line.Operands;
    if (operands.empty()) throw UsageError{"no command given"};
    const std::string command = operands[0];
    const size_t count = operands.size() - 1;
    const bool known =
        command == "pack" || command == "unpack" || command == "test" || command == "info";
    if (!known) throw UsageError{"unknown command '" + command + "'"};
    if (line.Has(Threads) && command != "pack") throw UsageError{"--threads belongs to pack"};
    if (line.Has(Exact) && command != "pack") throw UsageError{"--exact belongs to pack"};
    if (haveCheck && command == "info")
        throw UsageError{"--check belongs to pack, unpack and test"};
    if (request.Force && command != "pack" && command != "unpack")
        throw UsageError{"-f belongs to pack and unpack"};

    const size_t wanted = command == "pack" || command == "unpack" ? 2 : 1;
    if (count != wanted) throw UsageError{"wrong number of operands for " + command};
    const std::string& in = operands[1];
    if (haveCheck && request.Check == "-" && (command == "pack" ? operands[2] == "-" : in == "-"))
        throw UsageError{command == "pack" ? "the payload and its check record both to stdout"
                                           : "the payload and its check record both from stdin"};
    if (command == "pack")
        Pack(in, operands[2], request);
    else if (command == "unpack")
        Unpack(in, operands[2], request);
    else if (command == "test")
        Test(in, request);
    else
        Info(in);
    return 0;
}

} // namespace

int ToolMain(int argc, char** argv) {
    return RunTool("paypack", Usage, argc, argv, Run);
}
