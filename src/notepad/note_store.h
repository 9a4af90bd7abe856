#pragma once
// What the table of open note files needs of the system: holding a note open so that others may still
// read and write it but no save replaces it, and reading it. Holding is written per platform
// (note_store_unix.cpp, note_store_win.cpp, chosen in CMake), the read loop once (note_store.cpp).
#include "notepad/note_file.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace notepad {

constexpr NoteHandle NoHandle = -1;

// Opens an existing plain, writable note for reading and writing, never creating one, and holds it
// with a shared lock of every kind the system knows (on Windows, a share mode that lets others read
// and write it but not delete, rename or replace it). Gives no error, *handle and *id, or the reason.
NoteError holdNote(const QString &path, NoteHandle *handle, FileId *id);

// Reads the held note from its current position to its end into *bytes; no error, or the system's
// reason as a NoteError for the path. Notes beyond maxBytes give TooLarge.
NoteError readHeldNote(NoteHandle handle, const QString &path, qsizetype maxBytes, QByteArray *bytes);

void releaseNote(NoteHandle handle);

}
