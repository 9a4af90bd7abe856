#pragma once
// The parts of a Windows save, shared by the *_windows.cpp files of the notepad.
//
// For the whole save the note is claimed: opened for reading and writing with others allowed to read
// it alone, so that a program that holds it (another copy of the notepad among them) keeps the save
// out, and nobody writes it halfway; and locked whole, so that a program that locked any of its bytes
// keeps the save out too. A save takes one of two ways, chosen per save:
//
// Replace (note_save_windows.cpp): the new content is written and flushed into a new file beside the
// note, given the note's access, owner and attributes, and takes the note's place by ReplaceFileW, the
// old note moved aside under a backup name until the note is flushed. The system's own way keeps what
// the note is besides its bytes: its ACL, attributes, creation time, other streams and short name.
// Chosen when the note has one name (one link) and the new file can take the note's owner.
//
// Rewrite in place (save_in_place_windows.cpp): otherwise, and wherever ReplaceFileW is denied (a
// folder that takes no new file, an ACL that cannot be carried over). Before the first byte of the
// note changes, a complete copy of its old content is made and flushed, beside the note where its
// folder takes one, else in the state folder; then the new content is written over the note, its
// length set and flushed, and the copy removed. A save that fails halfway writes the old content back
// from the copy; one that is killed halfway leaves the copy, which the next open or save of the note,
// by any of its names, tells the player about.
//
// Windows is full of brief holders: virus scanners, the search indexer, backup and sync clients open a
// file the moment it is written or closed. Every call on the note or on a program's file that such a
// holder can make fail is retried for about a second (retried() in windows_file.h) before the player
// is told; the program's files stay open without sharing for as long as they are written, and are
// marked temporary and not to be indexed.
//
// The program's files beside a note "a.txt" (six letters or digits in place of the Xs, the same in a
// new file and its backup; V and I the note's volume serial number and file id in hexadecimal):
//   ".a.txt.korvane-new-XXXXXX"          being written: the new note before it takes the note's place,
//                                        or the copy of the old note before it is complete. Open without
//                                        sharing while its save lives. One left by a killed save is
//                                        removed by the next save, but never while the note's name
//                                        leads to no file (putBackUnplaced).
//   ".a.txt.korvane-bak-XXXXXX"          the old note, moved aside by ReplaceFileW until the new one is
//                                        flushed under its name. While it exists, the new file of the
//                                        same tag is complete.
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
    Handle note;            // the existing note, claimed and locked; invalid for a new note
    BY_HANDLE_FILE_INFORMATION info {};
    FileId id;
    QString folder;         // the folder that names it, links followed; empty when no name was found
    QString name;           // its name there
    bool existed = false;   // whether there was a note before the save, whose content a failure keeps

    QString notePath() const;
    NoteError error(DWORD code) const;
    NoteError error(NoteError::Reason reason) const;
};

// The file of the name in the folder.
QString pathIn(const QString &folder, const QString &name);

// The start of the name of a file being written for the note, beside it or in the state folder.
QString unfinishedPrefix(const QString &noteName);

// The name the note is moved aside under while the new file of the name given takes its place.
QString backupName(const QString &noteName, const QString &newName);

// Creates a new file under the prefix with a fresh tag in the folder, open for reading, writing,
// deleting and changing its access and owner without sharing, marked temporary and not to be indexed
// besides the attributes given; its handle and *name, or an invalid one and GetLastError(). Only the
// saver may reach it (saverOnly()) unless it is to take the folder's access.
Handle createProgramFile(const QString &folder, const QString &prefix, DWORD attributes, QString *name,
                         bool folderAccess = false);

// Removes what killed saves left for the note in the folder: the half-written files and the old notes
// moved aside. Beside the note only where its name leads to a file (nameIsTaken): else they may hold
// its only text.
void removeUnfinishedFiles(const QString &folder, const QString &noteName);

// Whether the path leads to a file, or may: only a name the system reports missing leads nowhere.
bool nameIsTaken(const QString &path);

// Where the note's name leads to no file because a save was cut short after moving the old note aside
// (a replace that ended part-way, a power cut), the new note, complete and flushed, goes in place and
// the old one goes. True when the name leads to a file again, or was not left empty by a save; else
// false and *error, its reason given, tells where the text is (a save's new note killed before it had
// its name, which may be incomplete, or the new and the old note that could not be moved).
bool putBackUnplaced(const QString &folder, const QString &noteName, NoteError *error);

// Keeps a file that a killed save of a new note left (what putBackUnplaced named) as a copy of the note
// that has the name now, under a copy's name beside it, so that the player is told of it as of any copy.
void keepAsOldCopy(const QString &file, const FileId &note, const QString &folder, const QString &noteName);

// The state folder (created where missing, if asked, for the saver alone), when it is a real folder,
// not a link to one elsewhere, the saver's own and closed to others; else empty.
QString usableStateFolder(bool create);

// For CreateFileW and CreateDirectoryW: a protected DACL that lets the saver alone in, so that nobody
// whom the folder lets read sees a byte before the file has the note's access; null where the saver
// cannot be known.
SECURITY_ATTRIBUTES *saverOnly();

// Gives a program's file the note's DACL: for the new note its own entries and, where the note
// inherits, the folder's inherited again, as the note has them; for a copy, which may lie in another
// folder, every entry of the note's as its own, protected. Where the note reports no DACL (a file
// system without them) the file keeps the saver alone, never a NULL DACL. False where the system
// refuses.
bool giveNoteAccess(HANDLE file, HANDLE note, bool asCopy);

// Gives the new note the note's owner where it is not the saver; false where the saver may not.
bool giveNoteOwner(HANDLE file, HANDLE note);

// Whether the note belongs to someone other than the saver, the Administrators group or SYSTEM, in a
// folder where others may create files: a file planted there for the saver to write.
bool isPlanted(HANDLE note, const QString &folder);

// Whether the folder belongs to the saver (or the Administrators or SYSTEM) and is closed to others.
bool isOwnAndClosed(const QString &folder);

// A copy of the note's old content, complete and flushed under its final name, held without sharing
// while its save lives.
struct OldCopy {
    Handle file;
    QString path;
};

// Makes the copy beside the note or, where its folder takes none, in the state folder; false and
// *error when there is no place for it or it cannot be made.
bool makeOldCopy(const SaveTarget &target, OldCopy *copy, NoteError *error);

// The copies of the note that killed saves left, beside it (in its folder, if any) or in the state folder
// (usableStateFolder's, if any).
QStringList oldCopiesOf(const FileId &note, const QString &folder, const QString &state);

// Removes the copy: at once, or, where another program opened it meanwhile, when that program lets go.
void removeOldCopy(OldCopy *copy);

// Copies a file's content from its start to its end into another from its start; 0 or the error code.
DWORD copyContent(HANDLE from, HANDLE to, qint64 *copied);

// The new content written over the note behind a copy of its old content.
bool rewriteInPlace(const SaveTarget &target, QByteArrayView content, NoteError *error);

}
