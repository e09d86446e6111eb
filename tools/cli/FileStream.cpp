/*
 * Passes stream calls on to the sys layer and turns its SystemError into what stream callers
 * expect: a failed read or write keeps the reason in LastError_ and returns 0, a failed seek keeps
 * it and raises EReadError.
 */
#include "tools/cli/FileStream.h"

#include "classlib/Exceptions.h"

namespace cli {

int32_t FileStream::Read(void* buffer, int32_t count) {
    if (count <= 0) return 0;
    try {
        return static_cast<int32_t>(
            sys::ReadSome(File_, static_cast<uint8_t*>(buffer), static_cast<size_t>(count)));
    } catch (const sys::SystemError& e) {
        LastError_ = e.Reason;
        // The end of the file gives 0 too; the stored reason, which no later success clears, marks
        // a failure.
        return 0;
    }
}

int32_t FileStream::Write(const void* buffer, int32_t count) {
    if (count <= 0) return 0;
    try {
        sys::WriteAll(File_, static_cast<const uint8_t*>(buffer), static_cast<size_t>(count));
        return count;
    } catch (const sys::SystemError& e) {
        LastError_ = e.Reason;
        return 0;
    }
}

int64_t FileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? 0
                       : origin == TSeekOrigin::soCurrent ? 1
                                                          : 2;
    try {
        return sys::Seek(File_, offset, whence);
    } catch (const sys::SystemError& e) {
        LastError_ = e.Reason;
        throw EReadError();
    }
}

} // namespace cli
