#pragma once
// What a save, and the read of a held note, asks of the system: each step declared once here and
// written once per platform (inline in file_unix.h / file_win.h where it is one call, else in the
// platform's *_unix.cpp / *_win.cpp). The save's policy (save_core.h) is made of these and makes no
// system call of its own; the steps of a save that are more than one call are NoteSave's.
//
// The types come from the platform's file layer (file_unix.h, file_win.h):
//   File         an open file, closed when it goes out of scope (a descriptor; a handle)
//   Folder       a folder a save works in: its descriptor and path on POSIX, where every step is taken
//                relative to the folder that was checked; its path on Windows. valid() when there is one.
//   Name         a file's name in a folder as the system spells it (bytes; UTF-16), NameView a view of one
//   NoteInfo     what the system says of an open note (struct stat; BY_HANDLE_FILE_INFORMATION)
//   SystemError  the system's error code (errno; GetLastError()), 0 for none
#include "notepad/note_file.h"

#ifdef Q_OS_WIN
#include "notepad/file_win.h"
#else
#include "notepad/file_unix.h"
#endif

#include <QList>
#include <QString>

namespace notepad {

// The error code the last failed system call left.
SystemError lastError();

// The failure of a system call that left the code given, for the file at the path: the same reasons,
// hence the same messages, on every system. The path is examined to tell a missing folder from a
// missing file, a folder from a file denied, and a read-only file from one the user may not write.
NoteError systemError(Action action, SystemError code, const QString &path);

// Whether a program's file could not be made in a folder because the folder refuses it (no access,
// a read-only file system, a name too long there): a save then looks elsewhere.
bool isRefusal(SystemError code);

// Whether a move to a free name failed only because the name is taken.
bool isNameTaken(SystemError code);

// A name as text and back; and a name of ASCII letters.
QString nameText(const Name &name);
Name nameFromText(const QString &text);
Name asciiName(QByteArrayView ascii);

// The note's size when it was opened.
qint64 sizeOf(const NoteInfo &info);

// The file of the name in the folder, as the player sees its path.
QString pathIn(const Folder &folder, const Name &name);

// The names in the folder.
QList<Name> listFolder(const Folder &folder);

// Whether the file of the name is a plain file that no live save is writing or holding (a leftover of
// a killed save, or a player's own file); gives its identity.
bool isLeftover(const Folder &folder, const Name &name, FileId *id);

// Removes a leftover of a killed save, never a file a live save holds; true when it went.
bool removeLeftover(const Folder &folder, const Name &name);

// The starts of the names of the files a killed save of the note may have left beside it, half written.
QList<Name> leftoverPrefixes(const Name &noteName);

// Removes a file of the program's by its name.
void removeFile(const Folder &folder, const Name &name);

// Makes a folder's entries (a move, a new or removed name) durable where the system can; 0 or the code.
SystemError syncFolder(const Folder &folder);

// The state folder (created where missing, if asked), when it is a real folder of the user's that
// nobody else may enter, else an invalid one: a link in its place could lead the copies anywhere;
// another user's folder, or one others may enter, would show them notes they cannot read. Every use
// of the folder goes through here.
Folder openStateFolder(bool create);

// Whether the folder lets a name go again once it took it (not so: chattr +a): a copy made there could
// never be removed.
bool letsNamesGo(const Folder &folder);

// The same folder, for a second owner.
Folder sameFolder(const Folder &folder);

// Creates a new file of the program's for a copy of the note's old content under the prefix and a
// fresh tag in the folder, reachable by the saver alone and held so that no other save takes it for a
// leftover; its file and *name, or an invalid one and lastError().
File createCopyFile(const Folder &folder, const Name &prefix, const NoteInfo &note, Name *name);

// Copies a file's content from its start to its end into another from its start; 0 or the code.
SystemError copyContent(const File &from, const File &to, qint64 *copied);

// Gives a copy of the note's old content the note's access, never more.
void giveCopyAccess(const File &copy, const File &note, const NoteInfo &info);

// Makes what was written to the file durable; 0 or the code.
SystemError flush(const File &file);

// Lets go of a program's file before it is moved, where an open file keeps a move out.
void releaseForMove(File *file);

// Moves a file of the folder to a name that nothing holds, never replacing one; 0 or the code.
SystemError moveToFreeName(const Folder &folder, const Name &from, const Name &to);

// Holds a copy under its final name for its save (again, where it was let go for the move); 0 or the code.
SystemError holdCopy(const Folder &folder, const Name &name, File *file);

// Removes a held file of the program's, durably; the file is let go.
void removeHeld(File *file, const Folder &folder, const Name &name);

// The note at the path as the system finds it, links followed: its identity and the folder that names
// it (invalid where it has no name that can be found); false when it is no plain file.
bool findNote(const QString &path, FileId *id, Folder *folder);

// Whether the note, as opened for the save, can be read for a copy of its old content.
bool canReadNote(const File &note);

// Takes room for the length given where the file system can; 0 or the code.
SystemError reserveRoom(const File &file, qint64 length);

// Writes all the bytes from the file's start; 0 or the code.
SystemError writeFromStart(const File &file, QByteArrayView bytes);

// Sets the file's length; 0 or the code.
SystemError setLength(const File &file, qint64 length);

// How many bytes a held note (note_store.h) has from its position to its end; 0 or the code.
SystemError bytesLeft(NoteHandle note, qint64 *left);

// Reads up to size bytes of a held note from its position, *got 0 at its end; 0 or the code.
SystemError readSome(NoteHandle note, char *into, qsizetype size, qsizetype *got);

// The note a save writes, as the system opened it by the player's path.
struct SaveTarget {
    QString path;           // as the player chose it, for the messages
    File note;              // the existing note, held for the whole save; invalid for a new note
    NoteInfo info {};
    FileId id;
    Folder folder;          // the folder that names it, checked; invalid when no name can be found
    Name name;              // its name there
    bool existed = false;   // whether there was a note before the save, whose content a failure keeps
    bool createdThroughLink = false; // POSIX: the save created the file a dangling link names, empty
    QString unplaced;       // Windows: a new note's text that a killed save left where the name was empty

    QString notePath() const { return pathIn(folder, name); }
    NoteError error(SystemError code) const;
    NoteError error(Reason reason, const QString &detail = {}) const;
};

// The note's number of names (hard links).
quint64 linkCount(const NoteInfo &info);

// Whether a replace cut short can leave the note's name without a file (Windows: ReplaceFileW moves
// the old note aside first), so that what a killed save left beside a missing note may be its only text.
bool replaceMayEmptyName();

}
