/*
 * Opens one input operand, examines it, and hands its bytes out whole, as a view, or piece by
 * piece. The constructor settles what the input is and which sizes may be trusted; Contents then
 * tries to map a regular file and falls back to Bytes, which reads to the end and keeps the
 * result. ReadSome and Head move or depend on the same file position, so Head has to come before
 * the whole input is loaded.
 */
#include "tools/cli/InputFile.h"

#include "tools/cli/InterruptCleanup.h"

#include <algorithm>

namespace cli {

InputFile::InputFile(const std::string& operand, bool refuseTerminal) : Name_(InputName(operand)) {
    if (operand == "-") {
        Source_ = sys::StandardInput();
        if (refuseTerminal && sys::IsTerminal(Source_))
            throw Failure{Name_, "is a terminal; name a file, or redirect one into " + ProgramName};
    } else {
        try {
            Owned_ = sys::OpenToRead(operand);
        } catch (const sys::SystemError& e) {
            throw Failure{Name_, "cannot open: " + e.Reason};
        }
        Source_ = Owned_.Get();
    }
    sys::Examined examined;
    try {
        examined = sys::ExamineOpen(Source_);
    } catch (const sys::SystemError& e) {
        throw Failure{Name_, "cannot examine: " + e.Reason};
    }
    if (examined.Type == sys::Kind::Regular) {
        Id_ = examined.Id;
        RegularSize_ = examined.Size;
        // Left unset for redirected standard input, whose position may already be past the start,
        // so that the file's size can exceed what is left to read.
        if (operand != "-") KnownSize_ = examined.Size;
    } else if (operand != "-") {
        throw Failure{Name_, std::string(sys::KindText(examined.Type)) +
                                 "; only a regular file or - is read"};
    }
}

InputFile::~InputFile() {
    // Unwatched before it is unmapped, so that a later fault at a reused address is not blamed on
    // this input. A slot of -1 is ignored.
    UnwatchMapping(Watch_);
    if (Mapped_) sys::Unmap(*Mapped_);
}

Failure InputFile::TooLarge(uint64_t limit) const {
    return Failure{Name_, "more than " + std::to_string(limit) + " bytes"};
}

size_t InputFile::ReadSome(uint8_t* buffer, size_t count) {
    try {
        return sys::ReadSome(Source_, buffer, count);
    } catch (const sys::SystemError& e) {
        throw Failure{Name_, "read error: " + e.Reason};
    }
}

const std::vector<uint8_t>& InputFile::Bytes(uint64_t limit) {
    if (Bytes_) return *Bytes_;
    if (KnownSize_ && *KnownSize_ > limit) throw TooLarge(limit);
    std::vector<uint8_t> bytes;
    // Read to the end rather than to the known size: the file may have
    // changed since it was examined, and a stream has no size.
    size_t have = 0;
    // The extra byte lets the end show without growing the buffer: for 10 bytes, 11 are allotted,
    // one read fills 10, and the next still has room to return 0.
    size_t piece = KnownSize_ ? static_cast<size_t>(*KnownSize_) + 1 : size_t{1} << 16;
    for (;;) {
        if (have == bytes.size()) bytes.resize(have + piece);
        const size_t got =
            ReadSome(bytes.data() + have, std::min(bytes.size() - have, size_t{1} << 30));
        if (got == 0) break;
        have += got;
        if (have > limit) throw TooLarge(limit);
        // Doubles a stream's buffer each time it fills: 64 KiB, 128 KiB, 256 KiB.
        piece = std::max<size_t>(piece, have);
    }
    bytes.resize(have);
    Bytes_ = std::move(bytes);
    return *Bytes_;
}

InputFile::View InputFile::Contents(uint64_t limit) {
    if (Mapped_) return {Mapped_->Data, static_cast<size_t>(Mapped_->Size)};
    // An empty file goes to Bytes, as a mapping cannot have length zero.
    if (!Bytes_ && RegularSize_ && *RegularSize_ > 0) {
        if (*RegularSize_ > limit) throw TooLarge(limit);
        // Standard input is mapped from where it stands; only what follows
        // that is its contents.
        uint64_t at = 0;
        try {
            at = static_cast<uint64_t>(sys::Seek(Source_, 0, 1));
        } catch (const sys::SystemError&) {
            // Not seekable after all: read it.
        }
        // The mapping starts at the file's first byte, so with 100 bytes already consumed it would
        // show them again; Bytes reads on from there instead.
        if (at == 0) {
            try {
                Mapped_ = sys::MapToRead(Source_, *RegularSize_);
                Watch_ = WatchMapping(
                    Mapped_->Data, static_cast<size_t>(Mapped_->Size), Name_,
                    "read error: the file became shorter or unreadable while it was read");
                return {Mapped_->Data, static_cast<size_t>(Mapped_->Size)};
            } catch (const sys::SystemError&) {
                // No room for the view in the address space, or a file that
                // cannot be mapped: read it.
            }
        }
    }
    const auto& bytes = Bytes(limit);
    return {bytes.data(), bytes.size()};
}

std::optional<std::vector<uint8_t>> InputFile::Head(size_t count) {
    if (Mapped_ || Bytes_ || !KnownSize_) return std::nullopt;
    int64_t at = 0;
    try {
        at = sys::Seek(Source_, 0, 1);
    } catch (const sys::SystemError& e) {
        throw Failure{Name_, "cannot read it: " + e.Reason};
    }
    std::vector<uint8_t> head(count);
    size_t have = 0;
    while (have < count) {
        const size_t got = ReadSome(head.data() + have, count - have);
        if (got == 0) break;
        have += got;
    }
    head.resize(have);
    try {
        // Bytes reads from the current position and Contents maps only at position 0, so both rely
        // on this step back.
        sys::Seek(Source_, at, 0);
    } catch (const sys::SystemError& e) {
        throw Failure{Name_, "cannot read it again from its start: " + e.Reason};
    }
    return head;
}

void InputFile::ReleaseFront(uint64_t count) {
    if (Mapped_) sys::ReleaseFront(*Mapped_, count);
}

} // namespace cli
