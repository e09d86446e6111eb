// The decoder's case tables (tests/cases/DecodeCases.h) against the codec as
// the stub builds it (-Os under link-time optimisation, the runtime
// replacements): every well-formed stream decodes to what the host build
// gives, and every malformed one ends in EPayloadError, on both paths.
#include "classlib/Exceptions.h"
#include "classlib/Texts.h"
#include "codec/DecodeInternal.h"
#include "codec/DecodePayload.h"
#include "tests/cases/DecodeCases.h"
#include "tests/ships/ShipsTest.h"

#include <cstdio>
#include <string>

namespace {

using payload::DecodePath;

const DecodePath Paths[] = {DecodePath::Checked, DecodePath::Fast};

const char* PathName(DecodePath path) {
    return path == DecodePath::Checked ? "checked" : "fast";
}

void WellFormedStreamsDecode() {
    for (DecodePath path : Paths) {
        for (const auto& c : decodecases::WellFormedCases()) {
            const auto stream = decodecases::MakeStream(c.Coded, c.DecodedLength);
            TViewStream source(stream.data(), static_cast<int64_t>(stream.size()));
            testsupport::RecordingStream destination;
            std::string problem;
            try {
                DecodePayload(source, destination, path);
                if (destination.Bytes() != c.Expected) problem = "decodes to other bytes";
                if (source.Position() != static_cast<int64_t>(stream.size()))
                    problem = "leaves coded bytes unread";
            } catch (const Exception& error) {
                problem = "raises: " + std::string(error.Message.c_str());
            }
            if (!problem.empty())
                std::printf("  %s, %s path: %s\n", c.Name, PathName(path), problem.c_str());
            ships::Check(problem.empty(), "a well-formed stream decodes");
        }
    }
}

void MalformedStreamsAreRefused() {
    for (DecodePath path : Paths) {
        for (const auto& c : decodecases::MalformedCases()) {
            TViewStream source(c.Stream.data(), static_cast<int64_t>(c.Stream.size()));
            testsupport::RecordingStream destination;
            std::string problem = "raises nothing";
            try {
                DecodePayload(source, destination, path);
            } catch (const EPayloadError& error) {
                problem = error.Message == Texts::PayloadDamaged ? "" : "says something else";
            } catch (...) {
                problem = "raises something other than EPayloadError";
            }
            if (!problem.empty())
                std::printf("  %s, %s path: %s\n", c.Name, PathName(path), problem.c_str());
            ships::Check(problem.empty(), "a malformed stream ends in EPayloadError");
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
