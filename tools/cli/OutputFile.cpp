/*
 * Collects an output in a temporary file or in memory, and puts it in place only when Commit is
 * called. The constructor runs Check before it creates anything, then picks the stream that the
 * caller writes to. A failed step in Commit throws and leaves the cleaning up to the destructor,
 * which shares Discard with a successful commit to a name. Errors of the sys layer are turned into
 * a Failure that carries the output's name.
 */
#include "tools/cli/OutputFile.h"

#include "tools/cli/Failure.h"
#include "tools/cli/FileStream.h"
#include "tools/cli/InterruptCleanup.h"

namespace cli {

namespace {

Failure NotRegular(const std::string& name, sys::Kind kind) {
    std::string reason =
        std::string(sys::KindText(kind)) + "; only a regular file is replaced, -f or not";
    // The hint also reaches names such as /dev/stdout, which is a symbolic link on Linux.
    if (kind == sys::Kind::SymbolicLink || kind == sys::Kind::CharacterDevice ||
        kind == sys::Kind::Fifo)
        reason += " (- writes to stdout)";
    return {name, reason};
}

Failure AlreadyThere(const std::string& name) {
    return {name, "already exists; use -f to replace it"};
}

sys::Kind KindOf(const std::string& name, const std::string& operand) {
    try {
        return sys::KindOfName(operand);
    } catch (const sys::SystemError& e) {
        throw Failure{name, "cannot examine: " + e.Reason};
    }
}

} // namespace

std::optional<FileId> OutputFile::Check(const std::string& operand, const OutputRules& rules) {
    const std::string name = OutputName(operand);
    std::optional<FileId> id;
    if (operand == "-") {
        const sys::Native out = sys::StandardOutput();
        try {
            const sys::Examined examined = sys::ExamineOpen(out);
            // Only a regular file gets an identity here, so a pipe or a terminal on standard
            // output never matches an entry of Taken.
            if (examined.Type == sys::Kind::Regular) id = examined.Id;
        } catch (const sys::SystemError&) {
            // Closed, or nothing a file could be: no file to protect.
        }
        if (rules.Binary && !rules.Force && sys::IsTerminal(out))
            throw Failure{name, "is a terminal; payload bytes are written to it only with -f"};
    } else {
        id = IdOfName(operand);
    }
    // Comes before the test for an existing name, so that an output naming its own input is
    // refused as such, rather than with the advice to use -f.
    for (const auto& [taken, what] : rules.Taken)
        if (id && *id == taken) throw Failure{name, "is the same file as " + what + "; refused"};
    if (operand == "-") return id;

    const sys::Kind kind = KindOf(name, operand);
    if (kind != sys::Kind::Missing) {
        if (kind != sys::Kind::Regular) throw NotRegular(name, kind);
        if (!rules.Force) throw AlreadyThere(name);
    }
    return id;
}

OutputFile::OutputFile(const std::string& operand, const OutputRules& rules)
    : Operand_(operand), Name_(OutputName(operand)), Force_(rules.Force), Direct_(rules.Direct) {
    Id_ = Check(operand, rules);
    if (operand == "-") {
        if (Direct_)
            Stream_ = std::make_unique<FileStream>(sys::StandardOutput());
        else
            Stream_ = std::make_unique<TMemoryStream>();
        return;
    }
    try {
        Temp_ = std::make_unique<sys::Temporary>(sys::CreateTemporary(operand));
    } catch (const sys::SystemError& e) {
        throw Failure{Name_, "cannot create: " + e.Reason};
    }
    // Only a temporary that the system does not remove itself needs a slot. Slot_ stays -1
    // otherwise.
    if (!Temp_->GoesWithFile) Slot_ = RegisterForRemoval(Temp_->Path);
    Stream_ = std::make_unique<FileStream>(Temp_->File.Get());
}

OutputFile::~OutputFile() {
    Discard();
}

// May run twice: after a successful commit the destructor calls it again, and finds Temp_ null and
// Slot_ -1.
void OutputFile::Discard() noexcept {
    // The stream writes through the temporary's handle, so it goes before that handle is closed.
    Stream_.reset();
    if (Temp_) {
        Temp_->File.Close();
        if (!Temp_->GoesWithFile && !Temp_->Path.empty()) sys::RemoveFile(Temp_->Path);
        Temp_.reset();
    }
    // Given up only after the removal, so that an interrupt arriving before it still finds the
    // name registered.
    Unregister(Slot_);
    Slot_ = -1;
}

std::string OutputFile::WriteError() const {
    // A memory stream fails this cast, and the reason is then "unknown error".
    const auto* file = dynamic_cast<const FileStream*>(Stream_.get());
    return file && !file->LastError().empty() ? file->LastError() : "unknown error";
}

void OutputFile::Commit() {
    if (Operand_ == "-")
        CommitToStdout();
    else
        CommitToName();
}

void OutputFile::CommitToStdout() {
    // The bytes have already gone out through the stream, which is then a FileStream, so the cast
    // below would be wrong for it.
    if (Direct_) return;
    const auto& bytes = static_cast<TMemoryStream&>(*Stream_).Bytes();
    try {
        sys::WriteAll(sys::StandardOutput(), bytes.data(), bytes.size());
    } catch (const sys::SystemError& e) {
        throw Failure{Name_, "write error: " + e.Reason};
    }
}

void OutputFile::CommitToName() {
    sys::Temporary& temp = *Temp_;
    try {
        // Precedes the naming, since a crash could otherwise leave the name on a file whose data
        // never reached the disk.
        sys::Sync(temp.File.Get());
    } catch (const sys::SystemError& e) {
        throw Failure{Name_, "write error: " + e.Reason};
    }
    if (Force_) {
        // Check looked at the name before the content was written, and it may have changed since.
        const sys::Kind kind = KindOf(Name_, Operand_);
        if (kind != sys::Kind::Missing && kind != sys::Kind::Regular) throw NotRegular(Name_, kind);
    }
    sys::Placing placing;
    try {
        placing = sys::PutInPlace(temp, Operand_, Force_);
    } catch (const sys::SystemError& e) {
        throw Failure{Name_, (Force_ ? "cannot replace: " : "cannot create: ") + e.Reason};
    }
    // The temporary is still held here, and the destructor discards it.
    if (placing == sys::Placing::NameTaken) throw AlreadyThere(Name_);
    Stream_.reset();
    try {
        temp.File.CloseChecked();
    } catch (const sys::SystemError& e) {
        throw Failure{Name_, "write error: " + e.Reason};
    }
    Discard();
}

} // namespace cli
