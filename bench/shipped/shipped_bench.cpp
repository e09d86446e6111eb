// shipped_bench: the decoder as players run it. Built in the stub's build
// (its compiler, flags and runtime), so the decoder, the checking stream and
// the token walk here are compiled exactly as update-stub.exe compiles them;
// payload_bench --shipped runs it under Wine beside its host figures.
//
//   shipped_bench ROUNDS MIN_SECONDS PAYLOAD...
//
// For each payload stream (as paypack packs it), the best of ROUNDS timings
// (each repeating until MIN_SECONDS have passed) of three things, each line
// "PAYLOAD decode|verified|walk MB/s":
// - decode: in place, as update.exe decodes its mapped resource, into memory;
// - verified: the same through the checking stream, as update.exe checks it;
// - walk: bench/TokenWalk.cpp's walk over the tokens, which copies nothing.
// Exit 0, or 1 when a payload cannot be read or does not decode.
#include "bench/BufferSink.h"
#include "bench/TokenWalk.h"
#include "classlib/Exceptions.h"
#include "codec/CheckingStream.h"
#include "codec/DecodePayload.h"
#include "codec/PayloadFormat.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Where the walk's result goes, so that its work cannot be optimised away.
volatile int64_t WalkSink;

double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

std::vector<uint8_t> ReadAll(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (!f) throw Exception("cannot open the payload");
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed || bytes.size() < static_cast<size_t>(payload::HeaderSize))
        throw Exception("cannot read the payload");
    return bytes;
}

// The best rate of `rounds`, each repeating `run` until `minSeconds` passed.
template <class Run> double BestRate(int rounds, double minSeconds, int64_t bytes, Run run) {
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        int calls = 0;
        const double start = Now();
        double elapsed = 0;
        do {
            run();
            ++calls;
            elapsed = Now() - start;
        } while (elapsed < minSeconds);
        const double rate = static_cast<double>(bytes) * calls / elapsed / 1e6;
        if (rate > best) best = rate;
    }
    return best;
}

void Measure(const char* path, int rounds, double minSeconds) {
    const std::vector<uint8_t> stream = ReadAll(path);
    const int32_t decoded = static_cast<int32_t>(payload::LoadLE32(stream.data() + 8));
    // Room for the last token's bytes past the decoded length.
    std::vector<uint8_t> out(static_cast<size_t>(decoded) + payload::MaxTokenLength);
    auto decode = [&] {
        BufferSink sink(out);
        DecodePayloadInPlace(stream, sink);
        return sink.Written();
    };
    auto verified = [&] {
        BufferSink sink(out);
        TCheckingStream checking(&sink);
        DecodePayloadInPlace(stream, checking);
        return checking.Count();
    };
    const TokenWalk walk(stream);
    if (decode() < decoded || static_cast<int64_t>(verified()) < decoded ||
        walk.Walk() < walk.DecodedLength())
        throw Exception("the payload decodes short");
    std::printf("%s decode %.1f\n", path, BestRate(rounds, minSeconds, decoded, decode));
    std::printf("%s verified %.1f\n", path, BestRate(rounds, minSeconds, decoded, verified));
    std::printf("%s walk %.1f\n", path,
                BestRate(rounds, minSeconds, decoded, [&] { WalkSink = walk.Walk(); }));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: shipped_bench ROUNDS MIN_SECONDS PAYLOAD...\n", stderr);
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    const double minSeconds = std::atof(argv[2]);
    for (int i = 3; i < argc; ++i) {
        try {
            Measure(argv[i], rounds < 1 ? 1 : rounds, minSeconds);
        } catch (const Exception& e) {
            std::fprintf(stderr, "shipped_bench: %s: %s\n", argv[i], e.Message.c_str());
            return 1;
        }
    }
    return 0;
}
