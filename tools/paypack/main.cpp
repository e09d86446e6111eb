// paypack: makes, unpacks, tests and describes payload streams.
//
// Exit status 0 on success, 1 when a run fails, 2 on bad usage. No output is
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
#include "tools/cli/OutputFile.h"
#include "tools/cli/RunTool.h"
#include "tools/cli/ToolMain.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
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

constexpr char Help[] =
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
    "         fields of a check record.\n"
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
    "time) follows pack, unpack and test when stderr is a terminal.\n"
    "Exit status: 0 success, 1 failed run, 2 bad usage.\n";

constexpr uint64_t ProgressFrom = 8u << 20;
// The largest payload file read: a header and the most coded data it can count.
constexpr uint64_t PayloadFileLimit = HeaderSize + uint64_t{0x7FFFFFFF};

enum class Verbosity { Quiet, Auto, Verbose };

struct Settings {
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
// naming the file.
template <typename Step> auto On(const std::string& file, Step step) -> decltype(step()) {
    try {
        return step();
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

class Stopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start_).count();
    }

private:
    std::chrono::steady_clock::time_point Start_ = std::chrono::steady_clock::now();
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

void Pack(const std::string& in, const std::string& out, const Settings& settings) {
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

    OutputRules rules{settings.Force, true, {}};
    if (input.Id()) rules.Taken.emplace_back(*input.Id(), "the input " + input.Name());
    OutputFile payloadFile(out, rules);
    std::optional<OutputFile> checkFile;
    if (!settings.Check.empty()) {
        if (payloadFile.Id())
            rules.Taken.emplace_back(*payloadFile.Id(), "the payload output " + payloadFile.Name());
        checkFile.emplace(settings.Check, rules);
    }

    const std::vector<uint8_t>& data = On(
        input.Name(), [&]() -> const std::vector<uint8_t>& { return input.Bytes(MaxEncodeInput); });
    refuseSize(data.size());
    int64_t written = 0;
    {
        ProgressBar bar(input.Name(), data.size(), settings.Talk != Verbosity::Quiet);
        try {
            written = On(payloadFile.Name(), [&] {
                return EncodePayload(
                    data, payloadFile.Stream(),
                    [&](uint64_t done, uint64_t total) { bar.Update(done, total); },
                    {settings.Threads, 1u << 20, 0});
            });
        } catch (const EPayloadError& e) {
            throw Failure{input.Name(), e.Message};
        }
    }
    if (checkFile) {
        const auto raw = MakeCheckRecord(data.data(), data.size());
        On(checkFile->Name(), [&] { checkFile->Stream().WriteBuffer(raw.data(), CheckRecordSize); });
    }
    payloadFile.Commit();
    if (checkFile) checkFile->Commit();
    if (settings.Summary()) {
        const auto packed = static_cast<uint64_t>(written);
        PrintSummary(input.Name() + " -> " + payloadFile.Name(),
                     Sizes(data.size(), packed, packed, data.size()), clock,
                     checkFile ? ", check record " + checkFile->Name() : "");
    }
}

// The header of the payload `bytes` read from `name`, refused unless the
// file holds at least the coded data it promises.
//
// The decoder ignores the signature, so a stream made elsewhere under another
// one is decoded like ours. What tells a payload from any other file is that
// its lengths fit: neither is negative, and the coded data is in the file.
// Lengths that do not fit are damage under paypack's signature, and under any
// other mean the file is no payload stream at all.
PayloadHeader CheckedHeader(const std::string& name, const std::vector<uint8_t>& bytes) {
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
    const bool truncated = !negative && uint64_t{static_cast<uint32_t>(h.CodedLength)} > held;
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
std::optional<CheckRecord> AsCheckRecord(const std::string& name,
                                         const std::vector<uint8_t>& bytes) {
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

// What decoding `input` gave, already compared with the record if one was given.
struct Decoded {
    uint64_t Packed;
    uint64_t Count;
    uint32_t Crc;
};

// Decodes the payload `input` into `destination` (none: only counted), whose
// write errors are reported as `destinationName`'s.
// With a record, a mismatch raises Failure after the decode; the caller has
// written nothing where the output goes by then.
Decoded Decode(InputFile& input, TStream* destination, const std::string& destinationName,
               const std::optional<CheckInput>& check) {
    const auto& bytes = On(input.Name(), [&]() -> const std::vector<uint8_t>& {
        return input.Bytes(PayloadFileLimit);
    });
    const PayloadHeader h = CheckedHeader(input.Name(), bytes);
    const auto mismatch = [&](const std::string& what) {
        return Failure{input.Name(), "does not match the check record " + check->Name + ": " +
                                         what + "; nothing written"};
    };
    if (check && static_cast<uint32_t>(h.DecodedLength) != check->Record.DecodedLength)
        throw mismatch("the header says " + std::to_string(h.DecodedLength) +
                       " decoded bytes, the record " + std::to_string(check->Record.DecodedLength));

    TCheckingStream sink(destination);
    TViewStream source(bytes.data(), static_cast<int64_t>(bytes.size()));
    try {
        On(input.Name(), [&] {
            try {
                DecodePayload(source, sink);
            } catch (const EWriteError&) {
                throw Failure{destinationName, "write error: " + SystemReason(errno)};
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

std::optional<CheckInput> CheckOption(const Settings& settings) {
    if (settings.Check.empty()) return std::nullopt;
    return ReadCheckRecord(settings.Check);
}

void Unpack(const std::string& in, const std::string& out, const Settings& settings) {
    const Stopwatch clock;
    InputFile input(in, true);
    const auto check = CheckOption(settings);
    OutputRules rules{settings.Force, false, {}};
    if (input.Id()) rules.Taken.emplace_back(*input.Id(), "the input " + input.Name());
    if (check && check->Id) rules.Taken.emplace_back(*check->Id, "the check record " + check->Name);
    OutputFile target(out, rules);

    const Decoded d = Decode(input, &target.Stream(), target.Name(), check);
    target.Commit();
    if (settings.Summary())
        PrintSummary(input.Name() + " -> " + target.Name(),
                     Sizes(d.Packed, d.Count, d.Packed, d.Count), clock,
                     check ? ", matches " + check->Name : "");
}

void Test(const std::string& in, const Settings& settings) {
    const Stopwatch clock;
    InputFile input(in, true);
    const auto check = CheckOption(settings);
    const Decoded d = Decode(input, nullptr, {}, check);
    // Without a record only the structure is proven: the stream decodes to
    // its length, but nothing says the bytes are the ones packed.
    if (settings.Summary())
        PrintSummary(
            input.Name() + ": ok", Sizes(d.Packed, d.Count, d.Packed, d.Count), clock,
            ", CRC-32 " + Hex32(d.Crc) +
                (check ? ", matches " + check->Name : "; structure only; no check record"));
}

void Info(const std::string& in) {
    InputFile input(in, true);
    const auto& bytes = On(input.Name(), [&]() -> const std::vector<uint8_t>& {
        return input.Bytes(PayloadFileLimit);
    });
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

// The flags without a value. The long name is only another spelling of the
// letter: both come to the same place in Run.
struct Flag {
    char Letter;
    const char* Name;
};
constexpr Flag Flags[] = {
    {'h', "--help"}, {'V', "--version"}, {'f', "--force"}, {'q', "--quiet"}, {'v', "--verbose"},
};

// The letter of the long flag `arg`, or 0 when it is none.
char FlagLetter(const std::string& arg) {
    for (const Flag& f : Flags)
        if (arg == f.Name) return f.Letter;
    return 0;
}

int Run(const std::vector<std::string>& args) {
    Settings settings;
    std::vector<std::string> operands;
    bool haveCheck = false, haveThreads = false, exact = false, forceGiven = false;
    bool optionsEnd = false;
    // Applies the flag `letter`; true when it has done the whole run.
    const auto flag = [&](char letter) {
        switch (letter) {
        case 'h':
            std::fputs(Usage, stdout);
            std::fputs(Help, stdout);
            return true;
        case 'V':
            std::printf("paypack %s (payload %.4s, check record %.4s)\n", PAYPACK_VERSION,
                        SignatureText(PackerSignature).data(), SignatureText(CheckSignature).data());
            return true;
        case 'f':
            settings.Force = forceGiven = true;
            return false;
        case 'q':
            settings.Talk = Verbosity::Quiet;
            return false;
        case 'v':
            settings.Talk = Verbosity::Verbose;
            return false;
        default:
            throw UsageError{"unknown option '-" + std::string(1, letter) + "'"};
        }
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnd || arg == "-" || arg.empty() || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        // The value of an option given as "--name VALUE" or "--name=VALUE".
        const auto value = [&](const char* name, const char* what) -> std::optional<std::string> {
            const std::string option = name;
            if (arg == option) {
                if (i + 1 == args.size()) throw UsageError{option + " needs " + what};
                return args[++i];
            }
            if (arg.rfind(option + "=", 0) == 0) return arg.substr(option.size() + 1);
            return std::nullopt;
        };
        if (arg == "--") {
            optionsEnd = true;
        } else if (const char letter = FlagLetter(arg)) {
            if (flag(letter)) return 0;
        } else if (arg == "--exact") {
            // The parse is always exact. Still accepted so that older scripts
            // keep working; no longer in the help.
            exact = true;
        } else if (const auto check = value("--check", "a file name")) {
            if (haveCheck) throw UsageError{"--check given twice"};
            if (check->empty()) throw UsageError{"--check needs a file name"};
            settings.Check = *check;
            haveCheck = true;
        } else if (const auto threads = value("--threads", "a number")) {
            settings.Threads = ThreadCount(*threads);
            haveThreads = true;
        } else if (arg[1] != '-') {
            // Single-letter flags, which may be joined: -fv.
            for (size_t k = 1; k < arg.size(); ++k)
                if (flag(arg[k])) return 0;
        } else {
            throw UsageError{"unknown option '" + arg + "'"};
        }
    }
    if (operands.empty()) throw UsageError{"no command given"};
    const std::string command = operands[0];
    const size_t count = operands.size() - 1;
    const bool known =
        command == "pack" || command == "unpack" || command == "test" || command == "info";
    if (!known) throw UsageError{"unknown command '" + command + "'"};
    if (haveThreads && command != "pack") throw UsageError{"--threads belongs to pack"};
    if (exact && command != "pack") throw UsageError{"--exact belongs to pack"};
    if (haveCheck && command == "info")
        throw UsageError{"--check belongs to pack, unpack and test"};
    if (forceGiven && command != "pack" && command != "unpack")
        throw UsageError{"-f belongs to pack and unpack"};

    const size_t wanted = command == "pack" || command == "unpack" ? 2 : 1;
    if (count != wanted) throw UsageError{"wrong number of operands for " + command};
    const std::string& in = operands[1];
    if (haveCheck && settings.Check == "-" && (command == "pack" ? operands[2] == "-" : in == "-"))
        throw UsageError{command == "pack" ? "the payload and its check record both to stdout"
                                           : "the payload and its check record both from stdin"};
    if (command == "pack")
        Pack(in, operands[2], settings);
    else if (command == "unpack")
        Unpack(in, operands[2], settings);
    else if (command == "test")
        Test(in, settings);
    else
        Info(in);
    return 0;
}

} // namespace

int ToolMain(int argc, char** argv) {
    return RunTool("paypack", Usage, argc, argv, Run);
}
