// Holding a note on Windows: its share mode lets others read and write it, and nobody delete, rename or
// replace it, while the notepad holds it open. A program that opened it without sharing keeps the
// notepad out, as the system's own editors do.
#include "notepad/note_store.h"

#include "notepad/save_windows.h"

#include <QFileInfo>

#include <algorithm>

namespace notepad {
namespace {

using Reason = NoteError::Reason;
using Action = NoteError::Action;

HANDLE toHandle(NoteHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

}

NoteHandle holdNote(const QString &path, FileId *id, NoteError *error)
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
        NoteError missing = win32Error(Action::Open, code, path);
        if (!putBackUnplaced(info.absolutePath(), info.fileName(), &missing)) {
            *error = missing;
            return NoHandle;
        }
        file = open();
        code = file.valid() ? 0 : ::GetLastError();
    }
    if (!file.valid()) {
        *error = isSharingConflict(code) ? NoteError(Action::Open, Reason::InUse, path)
                                         : win32Error(Action::Open, code, path);
        return NoHandle;
    }
    // A device (CON, NUL, a pipe) opens as well as a file does.
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
        *error = NoteError(Action::Open, Reason::NotAFile, path);
        return NoHandle;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!fileStateOf(file.get(), &info) || !fileIdOf(file.get(), id)) {
        *error = win32Error(Action::Open, ::GetLastError(), path);
        return NoHandle;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        *error = NoteError(Action::Open, Reason::IsFolder, path);
        return NoHandle;
    }
    // The attribute decides, also where the system let the open through (an administrator's backup
    // right, Wine run as root).
    if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
        *error = NoteError(Action::Open, Reason::ReadOnly, path);
        return NoHandle;
    }
    return reinterpret_cast<NoteHandle>(file.release());
}

NoteError readHeldNote(NoteHandle handle, const QString &path, qsizetype maxBytes, QByteArray *bytes)
{
    const HANDLE file = toHandle(handle);
    LARGE_INTEGER size, position, zero;
    zero.QuadPart = 0;
    if (!::GetFileSizeEx(file, &size) || !::SetFilePointerEx(file, zero, &position, FILE_CURRENT))
        return win32Error(Action::Read, ::GetLastError(), path);
    const qint64 expected = std::max<qint64>(size.QuadPart - position.QuadPart, 0);
    if (expected > maxBytes)
        return NoteError(Action::Read, Reason::TooLarge, path);
    bytes->resize(qsizetype(expected) + 1); // one more byte to see the end at once
    qsizetype filled = 0;
    for (;;) {
        if (filled == bytes->size()) {
            // The file grew while it was read.
            if (bytes->size() > maxBytes)
                return NoteError(Action::Read, Reason::TooLarge, path);
            bytes->resize(bytes->size() + std::max<qsizetype>(bytes->size() / 2, 65536));
        }
        DWORD got = 0;
        const DWORD chunk = DWORD(std::min<qsizetype>(bytes->size() - filled, qsizetype(1) << 30));
        if (!::ReadFile(file, bytes->data() + filled, chunk, &got, nullptr))
            return win32Error(Action::Read, ::GetLastError(), path);
        if (got == 0)
            break;
        filled += got;
    }
    bytes->truncate(filled);
    return {};
}

void releaseNote(NoteHandle handle)
{
    if (handle != NoHandle)
        ::CloseHandle(toHandle(handle));
}

}
