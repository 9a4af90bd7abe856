#pragma once
// The policy of a save, written once for every platform over the steps of save_primitives.h.
//
// For the whole save the note is held so that nobody writes it halfway: locked exclusively with both
// kinds of lock on POSIX; on Windows opened for reading and writing with others allowed to read it
// alone, so that a program that holds it (another copy of the notepad among them) keeps the save out,
// and locked whole, so that a program that locked any of its bytes keeps the save out too. A save
// takes one of two ways, chosen per save:
//
// Replace: the new content is written and made durable in a new file beside the note, which takes
// the note's place, and the folder is synced. Chosen when that keeps everything the note is: it has
// one name (one link), its folder takes and drops new files, and the new file takes what the note is
// besides its bytes. On POSIX the new file takes the note's owner, group, permission bits, extended
// attributes (ACLs included) and inode flags, and takes its place in one rename. On Windows it takes
// the note's access, owner and attributes, and its place by ReplaceFileW, the old note moved aside
// under a backup name until the note is flushed; the system's own way keeps the note's ACL,
// attributes, creation time, other streams and short name.
//
// Rewrite in place (save_in_place.cpp): otherwise, and on Windows wherever ReplaceFileW is denied (a
// folder that takes no new file, an ACL that cannot be carried over). Before the first byte of the
// note changes, a complete copy of its old content is made durable, beside the note where its folder
// takes one, else in the state folder; then the new content is written over the note, its length set
// and made durable, and the copy removed. A save that fails halfway writes the old content back from
// the copy; one that is killed halfway leaves the copy, which the next open or save of the note, by
// any of its names, tells the player about.
//
// On Windows every call on the note or on a program's file that a brief holder (a virus scanner, the
// search indexer) can make fail is retried (retried() in file_win.h).
//
// The program's files beside a note "a.txt" (six letters or digits in place of the Xs; D-I the note's
// identity in hexadecimal: its device and inode numbers on POSIX, its volume's serial number and file
// id on Windows):
//   ".a.txt.korvane-new-XXXXXX"          being written: the new note before it takes the note's place,
//                                        or the copy of the old note before it is complete. Held while
//                                        its save lives (locked on POSIX, open without sharing on
//                                        Windows); one nobody holds is left by a killed save, and the
//                                        next save of the note removes it, on Windows never while the
//                                        note's name leads to no file (putBackUnplaced).
//   ".a.txt.korvane-bak-XXXXXX"          Windows only: the old note, moved aside by ReplaceFileW until
//                                        the new one (the same tag) is flushed under its name. While it
//                                        exists, the new file of the same tag is complete.
//   "a.txt.korvane-old-D-I-XXXXXX.txt"   the complete old content while the note is rewritten in place,
//                                        the same in the state folder. Kept after a killed save until the
//                                        player removes it; it ends in ".txt" so that the notepad opens it.
// Names are matched exactly and files checked for being plain files that no save holds before anything
// is removed, so that a player's own file is never touched; nothing depends on extended attributes.
#include "notepad/save_primitives.h"

#include <QStringList>

#include <functional>

namespace notepad {

// The start of the name of a file being written for the note, beside it or in the state folder; the
// start of a program's file of another infix.
Name unfinishedPrefix(const Name &noteName);
Name programFilePrefix(const Name &noteName, QByteArrayView infix);

// The program's files in the folder of any of the prefixes and a tag, by name.
QList<Name> taggedNames(const Folder &folder, const QList<Name> &prefixes);

// A fresh name for a copy of the note's old content.
Name oldCopyName(const Name &noteName, const FileId &note);

// A fresh tag, and its length.
constexpr int TagLength = 6;
Name randomTag();

// Removes the files left half written for the note by killed saves.
void removeUnfinishedFiles(const Folder &folder, const Name &noteName);

// A copy of the note's old content, complete and durable under its final name, held while its save lives.
struct OldCopy {
    File file;
    Folder folder;
    QString path;
    Name name;
};

// Makes the copy beside the note or, where its folder takes none, in the state folder; false and
// *error when there is no place for it or it cannot be made.
bool makeOldCopy(const SaveTarget &target, OldCopy *copy, NoteError *error);

// The copies of the note that killed saves left, beside it (in its folder, if any) or in the state
// folder (if any).
QStringList oldCopiesOf(const FileId &note, const Folder &folder, const Folder &state);

// The new content written over the note behind a copy of its old content.
bool rewriteInPlace(const SaveTarget &target, QByteArrayView content, NoteError *error);

using HeldByNotepad = std::function<bool(const FileId &)>;

// One save of one note: the choice of way (note_save.cpp) and the steps of this platform that are
// more than one call (note_save_unix.cpp, note_save_win.cpp). Each step that fails reports into
// *error, removing what the save made of the note itself, and gives false.
class NoteSave {
public:
    NoteSave(const QString &path, QByteArrayView content, NoteError *error);
    bool run(const HeldByNotepad &heldByNotepad);

private:
    // Opens the note by the player's path as the system follows it, checks it and holds it for the
    // save: target's note, info, id, folder and name, or, for a note that does not exist yet, its
    // folder and name alone. Refuses a note that is no plain writable file, that heldByNotepad says
    // the notepad holds, that anyone else holds or locks, or that another user planted. On Windows
    // what a cut-short save left in place of a missing note is put back first (putBack).
    bool openNote(const HeldByNotepad &heldByNotepad, bool putBack = true);
    // The folder that a new note is to be created in.
    bool openNewNoteFolder();
    // Writes a new note durably under a program's name, then gives it its own name where nothing has
    // appeared there meanwhile (a link or file planted there is never replaced).
    bool createNote();
    // Writes the content into a new file beside the note that takes everything the note is besides its
    // bytes, and puts it in the note's place (renameat; ReplaceFileW) while the name is still the note's
    // and the note as it was: what another program wrote into it meanwhile would be lost. Sets
    // *mustRewrite, with nothing written and no error, where the new file cannot take what the note
    // is, or the folder takes none.
    bool replace(bool *mustRewrite);
    // A new note in place is done once durable (code 0): after a power cut the note must not come back old.
    bool durable(SystemError code);
    // The empty file that a save through a dangling link created, removed when the save fails.
    void dropCreatedNote();

    bool fail(Reason reason) { return report(m_target.error(reason)); }
    bool failWith(SystemError code) { return report(m_target.error(code)); }
    bool report(const NoteError &error);

#ifdef Q_OS_WIN // the steps of a save by ReplaceFileW (note_save_win.cpp)
    bool claim(FileId expected);
    File writeNewFile(QString *newPath, DWORD *code, bool *mustRewrite);
    bool putInPlace(const QString &newPath, const QString &backup, DWORD code);
    bool flushed(const QString &backup);
#endif

    QByteArrayView m_content;
    NoteError *m_error;
    SaveTarget m_target;
};

}
