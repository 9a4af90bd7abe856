// Holding a note on Windows (note_store.h): a program that opened it without sharing keeps the notepad
// out, as the system's own editors do.
#include "notepad/note_store.h"

#include "notepad/save_primitives.h"

#include <QFileInfo>

#include <algorithm>

namespace notepad {
namespace {

HANDLE toHandle(NoteHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

}

NoteError holdNote(const QString &path, NoteHandle *handle, FileId *id)
{
    const auto open = [&] {
        return openRetried(nativePath(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    };
    Handle file = open();
    DWORD code = file.valid() ? 0 : ::GetLastError();
    // A note whose name a cut-short save left empty: its text goes back under its name first, or the
    // player is told where it is.
    if (code == ERROR_FILE_NOT_FOUND) {
        const QFileInfo info(path);
        NoteError missing = systemError(Action::Open, code, path);
        if (!putBackUnplaced(info.absolutePath(), info.fileName(), &missing))
            return missing;
        file = open();
        code = file.valid() ? 0 : ::GetLastError();
    }
    if (!file.valid())
        return systemError(Action::Open, code, path);
    // A device (CON, NUL, a pipe) opens as well as a file does.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK)
        return NoteError(Action::Open, Reason::NotAFile, path);
    BY_HANDLE_FILE_INFORMATION info;
    if (!fileStateOf(file.get(), &info) || !fileIdOf(file.get(), id))
        return systemError(Action::Open, ::GetLastError(), path);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return NoteError(Action::Open, Reason::IsFolder, path);
    // The attribute decides, also where the system let the open through (an administrator's backup
    // right, Wine run as root).
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
        return NoteError(Action::Open, Reason::ReadOnly, path);
    *handle = reinterpret_cast<NoteHandle>(file.release());
    return {};
}

SystemError bytesLeft(NoteHandle note, qint64 *left)
{
    LARGE_INTEGER size, position, zero;
    zero.QuadPart = 0;
    if (!::GetFileSizeEx(toHandle(note), &size) || !::SetFilePointerEx(toHandle(note), zero, &position, FILE_CURRENT))
        return ::GetLastError();
    *left = std::max<qint64>(size.QuadPart - position.QuadPart, 0);
    return 0;
}

SystemError readSome(NoteHandle note, char *into, qsizetype size, qsizetype *got)
{
    DWORD done = 0;
    if (!::ReadFile(toHandle(note), into, DWORD(std::min<qsizetype>(size, qsizetype(1) << 30)), &done, nullptr))
        return ::GetLastError();
    *got = done;
    return 0;
}

void releaseNote(NoteHandle handle)
{
    if (handle != NoHandle)
        ::CloseHandle(toHandle(handle));
}

}
