// payload_bench: packs each file with our codec and its peers, checks that
// every one of them restores the file, then prints one table of packed sizes
// and of decode and pack speeds, each the median of several rounds on one
// thread. Beside the decoders: our decode verified as update.exe verifies it
// (decode plus CRC-32), and the CRC-32 alone by each of its paths and by zlib,
// over the whole file and, for the paths, over a block that stays in cache.
//
//   payload_bench [--rounds N] [--min-time SECONDS] [--generate KIND[:MIB]]...
//                 [--shipped EXE --wine-run RUNNER] [FILE...]
//
// Every figure but the shipped ones is of this host build, not of the build
// that players run. --shipped adds those: EXE is bench/shipped's program
// from the stub's build (the decoder, the checking stream and the walk
// compiled as update-stub.exe compiles them), run through RUNNER (Wine) on
// each payload; a summary table then sets them beside the host's.
//
// --generate adds content made by the tests' data generator (random, text,
// or mixed: half the pieces copies of earlier bytes) beside or instead of
// files: the same bytes on every machine, for figures that need no corpus.
//
// Exit 0 after the table, 1 when a file cannot be read or a codec fails to
// restore it, 2 for bad usage.
#include "bench/BufferSink.h"
#include "bench/Codecs.h"
#include "bench/Measure.h"
#include "bench/TokenWalk.h"
#include "classlib/Exceptions.h"
#include "codec/CheckingStream.h"
#include "codec/Crc32.h"
#include "codec/DecodePayload.h"
#include "tests/support/DataGen.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr double DecodeGoal = 0.6;    // of LZ4 default's decode speed, on every file
constexpr double PackGoal = 5.0;      // MB/s
constexpr double VerifiedGoal = 0.85; // of our decoder's own speed, on every file
constexpr double CrcGoal = 2000;      // MB/s, the path update.exe takes, on every file

struct Generated {
    std::string Kind;
    size_t Size;
};

struct Options {
    int Rounds = 5;
    double MinSeconds = 0.2;
    std::vector<Generated> Generate;
    std::vector<std::string> Files;
    std::string Shipped; // bench/shipped's program, or empty
    std::string WineRun;
};

void Usage(FILE* to) {
    std::fputs("usage: payload_bench [--rounds N] [--min-time SECONDS] [--generate KIND[:MIB]]...\n"
               "                     [FILE...]\n"
               "  --rounds N          rounds per figure; the table shows medians (default 5)\n"
               "  --min-time SECONDS  least time of one round of one codec (default 0.2)\n"
               "  --generate KIND     generated content, random, text or mixed, MIB mebibytes\n"
               "                      of it (default 8, at most 1024); repeatable\n"
               "  --shipped EXE       also time the shipped build's decoder (bench/shipped)\n"
               "  --wine-run RUNNER   what runs EXE (cmake/wine-run)\n",
               to);
}

// KIND or KIND:MIB.
bool ParseGenerated(const std::string& value, Generated& out) {
    const size_t colon = value.find(':');
    out.Kind = value.substr(0, colon);
    if (out.Kind != "random" && out.Kind != "text" && out.Kind != "mixed") return false;
    long mib = 8;
    if (colon != std::string::npos) {
        char* end = nullptr;
        mib = std::strtol(value.c_str() + colon + 1, &end, 10);
        if (end == value.c_str() + colon + 1 || *end != '\0' || mib < 1 || mib > 1024) return false;
    }
    out.Size = static_cast<size_t>(mib) << 20;
    return true;
}

std::vector<uint8_t> GenerateContent(const Generated& g) {
    constexpr uint32_t Seed = 1;
    if (g.Kind == "random") return datagen::Random(g.Size, Seed);
    if (g.Kind == "text") return datagen::Text(g.Size, Seed);
    return datagen::Mixed(g.Size, Seed);
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        char* end = nullptr;
        if (arg == "--rounds" && hasValue) {
            const long n = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || n < 1 || n > 1000) return false;
            options.Rounds = static_cast<int>(n);
        } else if (arg == "--min-time" && hasValue) {
            options.MinSeconds = std::strtod(argv[++i], &end);
            if (*end != '\0' || !(options.MinSeconds >= 0 && options.MinSeconds <= 60))
                return false;
        } else if (arg == "--shipped" && hasValue) {
            options.Shipped = argv[++i];
        } else if (arg == "--wine-run" && hasValue) {
            options.WineRun = argv[++i];
        } else if (arg == "--generate" && hasValue) {
            if (!ParseGenerated(argv[++i], options.Generate.emplace_back())) return false;
        } else if (arg.starts_with("--")) {
            return false;
        } else {
            options.Files.push_back(arg);
        }
    }
    if (options.Shipped.empty() != options.WineRun.empty()) return false;
    return !options.Files.empty() || !options.Generate.empty();
}

std::vector<uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Exception(path + ": cannot open");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (in.bad()) throw Exception(path + ": read error");
    if (bytes.empty()) throw Exception(path + ": empty, nothing to measure");
    return bytes;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The machine and its load belong beside the figures: the goals are relative
// to peers measured in the same run, but absolute speeds vary with both.
std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.starts_with("model name")) {
            const size_t colon = line.find(':');
            if (colon != std::string::npos && colon + 2 <= line.size())
                return line.substr(colon + 2);
        }
    return "unknown CPU";
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string oneMinute;
    return in >> oneMinute ? oneMinute : "unknown";
}

// Called through a volatile pointer so that the copy cannot be optimised away.
void* (*volatile CopyBytes)(void*, const void*, size_t) = std::memcpy;
// Where the CRC-32 figures go, so that their work cannot be optimised away.
volatile uint32_t CrcSink;

// The in-cache CRC rows go over this much of the file again and again: the
// second-level cache holds it, as it holds the bytes the decoder has just
// made when it takes their CRC. The rate of the fold itself, without the
// memory's.
constexpr size_t CrcBlock = 64 * 1024;
constexpr int CrcBlockRepeats = 16; // per timed call, so that the clock's cost is lost in it

struct Row {
    std::string Codec;
    int64_t Packed = -1; // -1: not a codec (memcpy)
    double DecodeRate = 0;
    double PackRate = -1; // -1: not measured
};

struct FileResult {
    std::string Label;
    int64_t Size = 0;
    std::vector<Row> Rows;
    double Reference = 0; // LZ4 default's decode speed
    double Verified = 0;  // our decode plus CRC-32, into memory
    double Crc = 0;       // the CRC-32 alone, by the path update.exe takes here
    // The shipped build's decode, verified decode and walk under Wine; 0 when
    // not measured.
    double ShippedDecode = 0, ShippedVerified = 0, ShippedWalk = 0;
};

// The shipped build's figures for `packed`, from bench/shipped's program run
// under Wine on a copy of it in a temporary file.
void MeasureShipped(const std::vector<uint8_t>& packed, const Options& options,
                    FileResult& result) {
    char path[] = "/tmp/payload_bench.XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) throw Exception("cannot make a temporary file for the shipped build");
    FILE* f = fdopen(fd, "wb");
    const bool written = f && std::fwrite(packed.data(), 1, packed.size(), f) == packed.size();
    if (f) std::fclose(f);
    std::string output;
    if (written) {
        const std::string command = "'" + options.WineRun + "' '" + options.Shipped + "' " +
                                    std::to_string(options.Rounds) + " " +
                                    std::to_string(options.MinSeconds) + " " + path +
                                    " 2>/dev/null";
        if (FILE* run = popen(command.c_str(), "r")) {
            char line[512];
            while (std::fgets(line, sizeof line, run))
                output += line;
            pclose(run);
        }
    }
    std::remove(path);
    auto figure = [&output, &path](const char* what) {
        const std::string key = std::string(path) + " " + what + " ";
        const size_t at = output.find(key);
        if (at == std::string::npos)
            throw Exception(std::string("the shipped build gave no ") + what + " figure");
        return std::strtod(output.c_str() + at + key.size(), nullptr);
    };
    result.ShippedDecode = figure("decode");
    result.ShippedVerified = figure("verified");
    result.ShippedWalk = figure("walk");
}

const char* PathName(Crc32Path path) {
    switch (path) {
    case Crc32Path::Bytewise:
        return "crc32 bytewise";
    case Crc32Path::SliceBy8:
        return "crc32 slice-by-8";
    case Crc32Path::CarrylessFold:
        return "crc32 pclmul";
    case Crc32Path::WideCarrylessFold:
        return "crc32 vpclmul-512";
    }
    return "crc32";
}

// What update.exe does with a payload that has a check record: decode into
// the destination through the checking stream, then compare.
size_t UnpackVerified(std::span<const uint8_t> packed, std::span<uint8_t> out,
                      uint32_t expectedCrc) {
    BufferSink sink(out);
    TCheckingStream checking(&sink);
    DecodePayloadInPlace(packed, checking);
    if (checking.Crc() != expectedCrc) throw Exception("the verified decode gives another CRC-32");
    return static_cast<size_t>(checking.Count());
}

FileResult Measure(const std::string& label, const std::vector<uint8_t>& data,
                   const Options& options) {
    const auto codecs = BenchCodecs();
    FileResult result{label, static_cast<int64_t>(data.size()), {}, 0};

    // The timed calls hold references into these two, so they never reallocate.
    std::vector<std::vector<uint8_t>> packed;
    std::vector<std::vector<uint8_t>> outputs;
    packed.reserve(codecs.size());
    outputs.reserve(codecs.size() + 1); // and one for the verified decode
    std::vector<RateTask> decodes;
    std::vector<RateTask> packs;
    for (const Codec& codec : codecs) {
        std::vector<uint8_t>& p = packed.emplace_back(codec.Pack(data));
        std::vector<uint8_t>& out = outputs.emplace_back(data.size() + codec.OutputSlack);
        // Check before timing: a figure for a decoder that gets it wrong is worthless.
        const size_t produced = codec.Unpack(p, out);
        if (produced != data.size() || !std::equal(data.begin(), data.end(), out.begin()))
            throw Exception(label + ": " + codec.Name + " does not restore the file (" +
                            std::to_string(produced) + " bytes out of " +
                            std::to_string(data.size()) + ")");
        decodes.push_back({result.Size, [&codec, &p, &out] { codec.Unpack(p, out); }});
        if (codec.TimedPack) packs.push_back({result.Size, [&codec, &data] { codec.Pack(data); }});
    }
    const TokenWalk walk(packed.front());
    if (walk.Walk() < walk.DecodedLength())
        throw Exception(label + ": the token walk ends before the decoded length");
    decodes.push_back({result.Size, [&walk] { walk.Walk(); }});
    std::vector<uint8_t> copy(data.size());
    decodes.push_back(
        {result.Size, [&data, &copy] { CopyBytes(copy.data(), data.data(), data.size()); }});

    // Its own output buffer, so that it starts as cold as ours does.
    const Crc32 crc;
    const uint32_t expectedCrc = crc.Update(0, data.data(), data.size());
    const size_t verifiedAt = decodes.size();
    std::vector<uint8_t>& verifiedOut = outputs.emplace_back(data.size() + codecs[0].OutputSlack);
    if (UnpackVerified(packed.front(), verifiedOut, expectedCrc) < data.size())
        throw Exception(label + ": the verified decode ends before the decoded length");
    decodes.push_back({result.Size, [&packed, &verifiedOut, expectedCrc] {
                           UnpackVerified(packed.front(), verifiedOut, expectedCrc);
                       }});
    const size_t crcAt = decodes.size();
    std::vector<Crc32Path> paths;
    for (const Crc32Path way : {Crc32Path::WideCarrylessFold, Crc32Path::CarrylessFold,
                                Crc32Path::SliceBy8, Crc32Path::Bytewise})
        if (crc.Has(way)) {
            paths.push_back(way);
            decodes.push_back({result.Size, [&crc, &data, way] {
                                   CrcSink = crc.Update(0, data.data(), data.size(), way);
                               }});
        }
    decodes.push_back({result.Size, [&data] {
                           CrcSink = static_cast<uint32_t>(
                               crc32(0, data.data(), static_cast<uInt>(data.size())));
                       }});
    const size_t inCacheAt = decodes.size();
    const size_t block = std::min(CrcBlock, data.size());
    for (const Crc32Path way : paths)
        decodes.push_back(
            {static_cast<int64_t>(block) * CrcBlockRepeats, [&crc, &data, block, way] {
                 uint32_t value = 0;
                 for (int i = 0; i < CrcBlockRepeats; ++i)
                     value = crc.Update(value, data.data(), block, way);
                 CrcSink = value;
             }});

    const std::vector<double> decodeRates =
        MedianRates(decodes, options.Rounds, options.MinSeconds);
    const std::vector<double> packRates = MedianRates(packs, options.Rounds, options.MinSeconds);
    size_t nextPack = 0;
    for (size_t i = 0; i < codecs.size(); ++i) {
        const double packRate = codecs[i].TimedPack ? packRates[nextPack++] : -1;
        result.Rows.push_back(
            {codecs[i].Name, static_cast<int64_t>(packed[i].size()), decodeRates[i], packRate});
    }
    result.Rows.push_back({"walk", -1, decodeRates[verifiedAt - 2], -1});
    result.Rows.push_back({"memcpy", -1, decodeRates[verifiedAt - 1], -1});
    result.Rows.push_back({"verified", -1, decodeRates[verifiedAt], -1});
    for (size_t i = 0; i < paths.size(); ++i)
        result.Rows.push_back({PathName(paths[i]), -1, decodeRates[crcAt + i], -1});
    result.Rows.push_back({"zlib crc32", -1, decodeRates[inCacheAt - 1], -1});
    for (size_t i = 0; i < paths.size(); ++i)
        result.Rows.push_back(
            {std::string(PathName(paths[i])) + " in cache", -1, decodeRates[inCacheAt + i], -1});
    result.Reference = decodeRates[ReferenceCodec];
    result.Verified = decodeRates[verifiedAt];
    result.Crc = decodeRates[crcAt];
    if (!options.Shipped.empty()) MeasureShipped(packed.front(), options, result);
    return result;
}

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Speeds of 100 MB/s and more need no decimals to be compared.
std::string Rate(double mbps) {
    return Fixed(mbps, mbps >= 100 ? 0 : 1);
}

struct Column {
    const char* Title;
    bool Left; // text columns align left, numbers right
};

constexpr Column Columns[] = {{"file", true},    {"size", false},     {"codec", true},
                              {"packed", false}, {"ratio", false},    {"decode MB/s", false},
                              {"vs lz4", false}, {"pack MB/s", false}};
constexpr size_t ColumnCount = std::size(Columns);
using Cells = std::array<std::string, ColumnCount>;

// One Markdown table, padded so that it also reads well on a terminal.
void PrintMarkdown(const std::vector<Cells>& rows) {
    std::array<size_t, ColumnCount> width{};
    for (size_t c = 0; c < ColumnCount; ++c)
        width[c] = std::strlen(Columns[c].Title);
    for (const Cells& row : rows)
        for (size_t c = 0; c < ColumnCount; ++c)
            width[c] = std::max(width[c], row[c].size());

    auto print = [&](auto cell) {
        std::string line = "|";
        for (size_t c = 0; c < ColumnCount; ++c) {
            const std::string text = cell(c);
            const std::string pad(width[c] - std::min(width[c], text.size()), ' ');
            line.append(" ").append(Columns[c].Left ? "" : pad).append(text);
            line.append(Columns[c].Left ? pad : "").append(" |");
        }
        std::puts(line.c_str());
    };
    print([](size_t c) { return std::string(Columns[c].Title); });
    std::string rule = "|";
    for (size_t c = 0; c < ColumnCount; ++c)
        rule.append(width[c] + (Columns[c].Left ? 2 : 1), '-').append(Columns[c].Left ? "|" : ":|");
    std::puts(rule.c_str());
    for (const Cells& row : rows)
        print([&row](size_t c) { return row[c]; });
}

double RateOf(const FileResult& r, const std::string& codec) {
    for (const Row& row : r.Rows)
        if (row.Codec == codec) return row.DecodeRate;
    return 0;
}

// The figures of each file side by side: the host build's (not the one that
// ships), their ratios, and the shipped build's where measured.
void PrintSummary(const std::vector<FileResult>& results) {
    const bool shipped = !results.empty() && results.front().ShippedDecode > 0;
    std::puts("\nMB/s of the host build (x86-64, not the shipped build) and, under Wine, of the "
              "shipped build (i686, compiled as update-stub.exe is):\n");
    std::printf("| file | decode | verified | walk | memcpy | lz4hc-12 | decode/walk | "
                "verified/decode |%s\n",
                shipped
                    ? " shipped decode | shipped verified | shipped walk | shipped/host decode | "
                      "shipped/host verified |"
                    : "");
    std::printf("|---|--:|--:|--:|--:|--:|--:|--:|%s\n", shipped ? "--:|--:|--:|--:|--:|" : "");
    for (const FileResult& r : results) {
        const double decode = r.Rows.front().DecodeRate, walk = RateOf(r, "walk");
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |", r.Label.c_str(),
                    Rate(decode).c_str(), Rate(r.Verified).c_str(), Rate(walk).c_str(),
                    Rate(RateOf(r, "memcpy")).c_str(), Rate(RateOf(r, "lz4hc-12")).c_str(),
                    Fixed(decode / walk, 2).c_str(), Fixed(r.Verified / decode, 2).c_str());
        if (shipped)
            std::printf(" %s | %s | %s | %s | %s |", Rate(r.ShippedDecode).c_str(),
                        Rate(r.ShippedVerified).c_str(), Rate(r.ShippedWalk).c_str(),
                        Fixed(r.ShippedDecode / decode, 2).c_str(),
                        Fixed(r.ShippedVerified / r.Verified, 2).c_str());
        std::puts("");
    }
    if (shipped)
        std::puts("\nshipped/host: the shipped build's figure over the host build's, decode and "
                  "verified decode (through the checking stream, as update.exe decodes).");
}

void PrintTable(const std::vector<FileResult>& results, const Options& options,
                const std::string& loadBefore) {
    std::printf("%d round%s per figure, median shown; one thread; MB = 10^6 bytes; decode into a "
                "preallocated buffer; every codec checked to restore each file before timing.\n",
                options.Rounds, options.Rounds == 1 ? "" : "s");
    std::printf("%s, %u hardware threads; load average %s before, %s after.\n\n",
                CpuModel().c_str(), std::thread::hardware_concurrency(), loadBefore.c_str(),
                LoadAverage().c_str());
    std::vector<Cells> cells;
    for (const auto& r : results) {
        bool first = true;
        for (const Row& row : r.Rows) {
            const bool isCodec = row.Packed > 0;
            cells.push_back(
                {first ? r.Label : "", first ? std::to_string(r.Size) : "", row.Codec,
                 isCodec ? std::to_string(row.Packed) : "",
                 isCodec ? Fixed(static_cast<double>(r.Size) / static_cast<double>(row.Packed), 2)
                         : "",
                 Rate(row.DecodeRate), Fixed(row.DecodeRate / r.Reference, 2),
                 row.PackRate < 0 ? "" : Rate(row.PackRate)});
            first = false;
        }
    }
    PrintMarkdown(cells);
    std::puts("\nwalk: finds where each of our tokens starts and what it produces, copying and "
              "writing nothing: the floor under a decoder that takes the tokens in turn.\n"
              "verified: our decode through the checking stream that update.exe and paypack use "
              "(decode plus CRC-32 of every byte written), into memory.\n"
              "crc32 rows: the CRC-32 alone over the file in memory, by each path this processor "
              "has; this build takes the first, update.exe the first but vpclmul-512 (which its "
              "32-bit build leaves out).");
    std::printf("crc32 ... in cache: over the file's first %zu KiB, again and again: the fold "
                "without the memory.\n",
                CrcBlock / 1024);

    PrintSummary(results);

    // Goals, reported against the worst file.
    double worstDecode = 1e300, worstPack = 1e300;
    std::string worstDecodeFile, worstPackFile;
    for (const auto& r : results) {
        const Row& ours = r.Rows.front();
        if (ours.DecodeRate / r.Reference < worstDecode) {
            worstDecode = ours.DecodeRate / r.Reference;
            worstDecodeFile = r.Label;
        }
        if (ours.PackRate < worstPack) {
            worstPack = ours.PackRate;
            worstPackFile = r.Label;
        }
    }
    std::printf("\ndecode goal, ours >= %.2fx lz4 on every file: %s (lowest %.2fx, %s)\n",
                DecodeGoal, worstDecode >= DecodeGoal ? "met" : "NOT met", worstDecode,
                worstDecodeFile.c_str());
    std::printf("pack goal, ours >= %.1f MB/s on every file: %s (lowest %s MB/s, %s)\n", PackGoal,
                worstPack >= PackGoal ? "met" : "NOT met", Rate(worstPack).c_str(),
                worstPackFile.c_str());

    double worstVerified = 1e300, worstCrc = 1e300;
    std::string worstVerifiedFile, worstCrcFile;
    for (const auto& r : results) {
        const double verified = r.Verified / r.Rows.front().DecodeRate;
        if (verified < worstVerified) {
            worstVerified = verified;
            worstVerifiedFile = r.Label;
        }
        if (r.Crc < worstCrc) {
            worstCrc = r.Crc;
            worstCrcFile = r.Label;
        }
    }
    std::printf("verified goal, verified >= %.2fx ours on every file: %s (lowest %.2fx, %s)\n",
                VerifiedGoal, worstVerified >= VerifiedGoal ? "met" : "NOT met", worstVerified,
                worstVerifiedFile.c_str());
    std::printf("CRC goal, %s >= %.0f MB/s on every file: %s (lowest %s MB/s, %s)\n",
                PathName(Crc32().Fastest()), CrcGoal, worstCrc >= CrcGoal ? "met" : "NOT met",
                Rate(worstCrc).c_str(), worstCrcFile.c_str());
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        Usage(stdout);
        return 0;
    }
    if (!ParseOptions(argc, argv, options)) {
        Usage(stderr);
        return 2;
    }
    try {
        const std::string loadBefore = LoadAverage();
        std::vector<FileResult> results;
        for (const Generated& g : options.Generate) {
            const std::string label = g.Kind + " " + std::to_string(g.Size >> 20) + " MiB";
            std::fprintf(stderr, "payload_bench: %s (generated)\n", label.c_str());
            results.push_back(Measure(label, GenerateContent(g), options));
        }
        for (const auto& file : options.Files) {
            std::fprintf(stderr, "payload_bench: %s\n", file.c_str());
            results.push_back(Measure(BaseName(file), ReadWholeFile(file), options));
        }
        PrintTable(results, options, loadBefore);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "payload_bench: %s\n", e.what());
        return 1;
    }
}
