// The decoder's case tables (tests/cases/DecodeCases.h) against the codec as
// the stub builds it (-Os under link-time optimisation, the runtime
// replacements): every well-formed stream decodes to what the host build
// gives, and every malformed one ends in EPayloadError, on both paths and
// through both entries (from a source stream, and in place).
#include "classlib/Exceptions.h"
#include "classlib/Texts.h"
#include "codec/DecodeInternal.h"
#include "codec/DecodePayload.h"
#include "tests/cases/DecodeCases.h"
#include "tests/ships/ShipsTest.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace {

using payload::DecodePath;

// FastWide only where the processor has SSE2; without it the entries take
// Fast, which runs here in any case.
const DecodePath Paths[] = {DecodePath::Checked, DecodePath::Fast, DecodePath::FastWide};

const char* PathName(DecodePath path) {
    return path == DecodePath::Checked ? "checked"
           : path == DecodePath::Fast  ? "fast"
                                       : "fast wide";
}

enum class Entry { Stream, InPlace };
const Entry Entries[] = {Entry::Stream, Entry::InPlace};

const char* EntryName(Entry entry) {
    return entry == Entry::Stream ? "stream" : "in place";
}

// Decodes `stream` through `entry`; returns how many of its bytes the source
// stream was left with (0 in place, where nothing is taken from a stream).
int64_t Decode(Entry entry, const decodecases::Bytes& stream, TStream& destination,
               DecodePath path) {
    if (entry == Entry::InPlace) {
        DecodePayloadInPlace(std::span<const uint8_t>(stream.data(), stream.size()), destination,
                             path);
        return 0;
    }
    TViewStream source(stream.data(), static_cast<int64_t>(stream.size()));
    DecodePayload(source, destination, path);
    return static_cast<int64_t>(stream.size()) - source.Position();
}

void WellFormedStreamsDecode() {
    for (Entry entry : Entries) {
        for (DecodePath path : Paths) {
            if (!payload::HasPath(path)) continue;
            for (const auto& c : decodecases::WellFormedCases()) {
                const auto stream = decodecases::MakeStream(c.Coded, c.DecodedLength);
                testsupport::RecordingStream destination;
                std::string problem;
                try {
                    const int64_t left = Decode(entry, stream, destination, path);
                    if (destination.Bytes() != c.Expected) problem = "decodes to other bytes";
                    if (left != 0) problem = "leaves coded bytes unread";
                } catch (const Exception& error) {
                    problem = "raises: " + std::string(error.Message.c_str());
                }
                if (!problem.empty())
                    std::printf("  %s, %s path, %s: %s\n", c.Name, PathName(path), EntryName(entry),
                                problem.c_str());
                ships::Check(problem.empty(), "a well-formed stream decodes");
            }
        }
    }
}

void MalformedStreamsAreRefused() {
    for (Entry entry : Entries) {
        for (DecodePath path : Paths) {
            if (!payload::HasPath(path)) continue;
            for (const auto& c : decodecases::MalformedCases()) {
                testsupport::RecordingStream destination;
                std::string problem = "raises nothing";
                try {
                    Decode(entry, c.Stream, destination, path);
                } catch (const EPayloadError& error) {
                    problem = error.Message == Texts::PayloadDamaged ? "" : "says something else";
                } catch (...) {
                    problem = "raises something other than EPayloadError";
                }
                if (!problem.empty())
                    std::printf("  %s, %s path, %s: %s\n", c.Name, PathName(path), EntryName(entry),
                                problem.c_str());
                ships::Check(problem.empty(), "a malformed stream ends in EPayloadError");
            }
        }
    }
}

} // namespace

int main() {
    static const ships::Case cases[] = {
        {"well-formed streams decode", WellFormedStreamsDecode},
        {"malformed streams are refused", MalformedStreamsAreRefused},
    };
    return ships::RunCases(cases);
}
