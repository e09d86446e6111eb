#include "tools/mkupdater/MakeCheck.h"

#include "codec/PayloadEncoder.h"
#include "tools/cli/Failure.h"

void RefuseEmptyContent(const cli::InputFile& content, uint64_t size, bool allowEmpty) {
    if (size == 0 && !allowEmpty)
        throw cli::Failure{content.Name(),
                           "CONTENT is empty: the updater would empty the player's file "
                           "(--allow-empty makes such an updater on purpose)"};
}

MakeCheck CheckMake(const pe::Image& stub, UpdaterParts parts, const std::string& stubName,
                    cli::InputFile& content, bool allowEmpty,
                    const std::optional<SigningRequest>& signing) {
    MakeCheck check;
    // The make reads at most MaxEncodeInput bytes; past it, the same refusal
    // comes from the size alone, before anything is read.
    const auto known = content.KnownSize();
    check.ContentSize = known && *known <= MaxEncodeInput ? *known
                                                          : content.Bytes(MaxEncodeInput).size();
    RefuseEmptyContent(content, check.ContentSize, allowEmpty);
    check.Limit = MaxPayload(stub);
    check.SafeContent = LargestContentThatFits(check.Limit);
    check.SizeDecided = check.ContentSize <= check.SafeContent;

    parts.Content = {};
    std::vector<uint8_t> image;
    try {
        image = MakeUpdater(stub, parts).Image;
    } catch (const pe::EPeError& e) {
        throw cli::Failure{stubName, e.what()};
    }
    if (signing) {
        SigningRequest request = *signing;
        request.Timestamp.clear();
        SignImage(image, request);
        check.Certificate = request.Certificate;
    }
    return check;
}

void ReportMakeCheck(std::FILE* to, const MakeCheck& check, const std::string& content,
                     const std::string& out, bool quiet) {
    if (!check.SizeDecided)
        std::fprintf(stderr,
                     "%s: warning: %s: %llu bytes, more than the %llu that fit this stub "
                     "whatever they hold: the updater is made only if they pack to at most "
                     "%llu bytes, which only the make can tell\n",
                     cli::ProgramName.c_str(), content.c_str(),
                     static_cast<unsigned long long>(check.ContentSize),
                     static_cast<unsigned long long>(check.SafeContent),
                     static_cast<unsigned long long>(check.Limit));
    if (quiet) return;
    std::fprintf(to, "content:   %s (%llu bytes)\n", content.c_str(),
                 static_cast<unsigned long long>(check.ContentSize));
    if (check.SizeDecided)
        std::fprintf(to, "payload:   fits (content up to %llu bytes fits this stub whatever it "
                         "holds)\n",
                     static_cast<unsigned long long>(check.SafeContent));
    else
        std::fprintf(to, "payload:   not decided (fits only if packed to at most %llu bytes)\n",
                     static_cast<unsigned long long>(check.Limit));
    std::fprintf(to, "exe:       %s (not written)\n", out.c_str());
    if (!check.Certificate.empty())
        std::fprintf(to, "signed:    %s opens with the password and signs (verified; the "
                         "timestamp server is asked by the make only)\n",
                     check.Certificate.c_str());
    else
        std::fprintf(to, "signed:    no\n");
    std::fprintf(to, "verdict:   %s\n", check.SizeDecided
                                            ? "a make would succeed"
                                            : "every check passed but the payload's size");
}
