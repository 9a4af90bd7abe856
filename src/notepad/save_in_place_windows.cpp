// The second way of a save: the note's own file rewritten, behind a flushed copy of its old content.
#include "notepad/save_windows.h"

#include <algorithm>
#include <vector>

namespace notepad {
namespace {

bool seekToStart(HANDLE file)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    return ::SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
}

}

DWORD copyContent(HANDLE from, HANDLE to, qint64 *copied)
{
    *copied = 0;
    if (!seekToStart(from) || !seekToStart(to))
        return ::GetLastError();
    std::vector<char> buffer(size_t(1) << 20);
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(from, buffer.data(), DWORD(buffer.size()), &got, nullptr))
            return ::GetLastError();
        if (got == 0)
            return 0;
        if (const DWORD code = writeAll(to, buffer.data(), got))
            return code;
        *copied += got;
    }
}

bool rewriteInPlace(const SaveTarget &target, QByteArrayView content, NoteError *error)
{
    const HANDLE note = target.note.get();
    OldCopy copy;
    if (!makeOldCopy(target, &copy, error))
        return false;
    const qint64 oldSize = (qint64(target.info.nFileSizeHigh) << 32) | target.info.nFileSizeLow;
    // Room for a longer note is taken first, so that a full disk stops the save before the note
    // changes; setting the length gives back what is not used, on every way out.
    if (content.size() > oldSize) {
        FILE_ALLOCATION_INFO room;
        room.AllocationSize.QuadPart = content.size();
        const DWORD code = ::SetFileInformationByHandle(note, FileAllocationInfo, &room, sizeof room) ? 0 : ::GetLastError();
        if (isDiskFull(code)) {
            setLength(note, oldSize);
            removeOldCopy(&copy);
            *error = target.error(code);
            return false;
        }
    }

    DWORD code = seekToStart(note) ? 0 : ::GetLastError();
    if (code == 0)
        code = writeAll(note, content.data(), content.size());
    if (code == 0)
        code = setLength(note, content.size());
    if (code == 0 && !::FlushFileBuffers(note))
        code = ::GetLastError();
    if (code == 0) {
        removeOldCopy(&copy);
        return true;
    }
    // The note may be half written: the old content goes back from the copy; if that fails too, the
    // copy stays and the player is told where it is.
    qint64 restored = 0;
    if (copyContent(copy.file.get(), note, &restored) == 0 && restored == oldSize && setLength(note, oldSize) == 0
        && ::FlushFileBuffers(note)) {
        removeOldCopy(&copy);
        *error = target.error(code);
        return false;
    }
    setLength(note, std::max(oldSize, restored));
    *error = target.error(code);
    error->setKept(NoteError::Kept::OldCopy, copy.path);
    return false;
}

}
