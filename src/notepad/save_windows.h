#pragma once
// The parts of a Windows save, shared by the *_windows.cpp files of the notepad.
//
// For the whole save the note is claimed: opened for reading and writing with others allowed to read
// it alone, so that a program that holds it (another copy of the notepad among them) keeps the save
// out, and nobody writes it halfway. A save takes one of two ways, chosen per save:
//
// Replace (note_save_windows.cpp): the new content is written and flushed into a new file beside the
// note, which takes the note's place by ReplaceFileW. The system's own way keeps what the note is
// besides its bytes: its ACL, attributes, creation time, other streams and short name. Chosen when the
// note has one name (one link), since the new file would take only the one the player used.
//
// Rewrite in place (save_in_place_windows.cpp): otherwise, and wherever ReplaceFileW is denied (a
// folder that takes no new file, an ACL that cannot be carried over). Before the first byte of the
// note changes, a complete copy of its old content is made and flushed, beside the note where its
// folder takes one, else in the state folder; then the new content is written over the note, its
// length set and flushed, and the copy removed. A save that fails halfway writes the old content back
// from the copy; one that is killed halfway leaves the copy, which the next open or save of the note,
// by any of its names, tells the player about.
//
// The program's files beside a note "a.txt" (six letters or digits in place of the Xs; V and I the
// note's volume serial number and file index in hexadecimal):
//   ".a.txt.korvane-new-XXXXXX"          being written: the new note before it takes the note's place,
//                                        or the copy of the old note before it is complete. Open without
//                                        sharing while its save lives; one that can be deleted is left by
//                                        a killed save, and the next save of the note removes it.
//   "a.txt.korvane-old-V-I-XXXXXX.txt"   the complete old content while the note is rewritten in place,
//                                        the same in the state folder. Kept after a killed save until the
//                                        player removes it; it ends in ".txt" so that the notepad opens it.
#include "notepad/note_file.h"
#include "notepad/windows_file.h"

#include <QStringList>

namespace notepad {

// The note a save writes.
struct SaveTarget {
    QString path;           // as the player chose it, for the messages
    Handle note;            // the existing note, claimed; invalid for a new note
    BY_HANDLE_FILE_INFORMATION info {};
    QString folder;         // the folder that names it, links followed; empty when no name was found
    QString name;           // its name there
    bool existed = false;   // whether there was a note before the save, whose content a failure keeps

    FileId id() const { return fileIdOf(info); }
    QString notePath() const;
    NoteError error(DWORD code) const;
    NoteError error(NoteError::Reason reason) const;
};

// The file of the name in the folder.
QString pathIn(const QString &folder, const QString &name);

// The start of the name of a file being written for the note, beside it or in the state folder.
QString unfinishedPrefix(const QString &noteName);

// Creates a new file under the prefix with a fresh tag in the folder, open for reading and writing
// without sharing; its handle and *name, or an invalid one and GetLastError().
Handle createProgramFile(const QString &folder, const QString &prefix, DWORD attributes, QString *name);

// Removes the files left half written for the note by killed saves.
void removeUnfinishedFiles(const QString &folder, const QString &noteName);

// The state folder (created where missing, if asked), when it is a real folder, not a link to one
// elsewhere; else empty.
QString usableStateFolder(bool create);

// A copy of the note's old content, complete and flushed under its final name, held against deletion
// while its save lives.
struct OldCopy {
    Handle file;
    QString path;
};

// Makes the copy beside the note or, where its folder takes none, in the state folder; false and
// *error when there is no place for it or it cannot be made.
bool makeOldCopy(const SaveTarget &target, OldCopy *copy, NoteError *error);

// The copies of the note that killed saves left, beside it (in its folder, if any) or in the state folder.
QStringList oldCopiesOf(const FileId &note, const QString &folder);

// Removes the copy.
void removeOldCopy(OldCopy *copy);

// Copies a file's content from its start to its end into another from its start; 0 or the error code.
DWORD copyContent(HANDLE from, HANDLE to, qint64 *copied);

// The new content written over the note behind a copy of its old content.
bool rewriteInPlace(const SaveTarget &target, QByteArrayView content, NoteError *error);

}
