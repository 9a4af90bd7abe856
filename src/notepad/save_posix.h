#pragma once
// The parts of a POSIX save, shared by the *_posix.cpp files of the notepad.
//
// A save takes one of two ways, chosen per save:
//
// Replace by rename (note_save_posix.cpp): the new content is written and synced into a new file beside
// the note, which takes the note's place in one rename, and the folder is synced. Chosen when that keeps
// everything the note is: it has one name (one link), its folder takes and drops new files, and the new
// file takes its owner, group, permission bits, extended attributes (ACLs included) and inode flags.
//
// Rewrite in place (save_in_place_posix.cpp): otherwise. Before the first byte of the note changes, a
// complete copy of its old content is made and synced, beside the note where its folder takes one, else
// in the state folder; then the new content is written over the note, its length set and synced, and
// the copy removed. A save that fails halfway writes the old content back from the copy; one that is
// killed halfway leaves the copy, which the next open or save of the note, by any of its names, tells
// the player about.
//
// The program's own files beside a note "a.txt" (six letters or digits in place of the Xs; D and I the
// note's device and inode numbers in hexadecimal):
//   ".a.txt.korvane-new-XXXXXX"          being written: the new note before its rename, or the copy of
//                                        the old note before it is complete. Locked while its save lives;
//                                        one that nobody locks is left by a killed save, and the next
//                                        save of the note removes it.
//   "a.txt.korvane-old-D-I-XXXXXX.txt"   the complete old content while the note is rewritten in place,
//                                        the same in the state folder. Kept after a killed save until the
//                                        player removes it; it ends in ".txt" so that the notepad opens it.
// Names are matched exactly and files checked for being plain, unlocked files before anything is
// removed, so that a player's own file is never touched; nothing depends on extended attributes.
#include "notepad/note_file.h"
#include "notepad/posix_file.h"

#include <QByteArrayList>

#include <sys/stat.h>

namespace notepad {

// The note a save writes, as the system opened it by the player's path.
struct SaveTarget {
    QString path;           // as the player chose it, for the messages
    Descriptor note;        // the existing note, locked for the whole save; invalid for a new note
    struct stat noteStat {};
    Descriptor folder;      // the folder that names it, checked; invalid when no name can be found
    QString folderPath;
    QByteArray name;        // its name there
    bool existed = false;   // whether there was a note before the save, whose content a failure keeps

    NoteError error(int e) const;
    NoteError error(NoteError::Reason reason) const;
};

// Gives a new file exactly the note's owner, group, permission bits and extended attributes (ACLs
// among them, none inherited from its folder); 0 or errno.
int giveNoteAttributes(int file, int note, const struct stat &noteStat);

// Gives a copy of the note's old content the note's access, never more: its owner, group, mode and
// access ACL where the copy can take the note's owner and group, else the saver's alone.
void giveCopyAccess(int copy, int note, const struct stat &noteStat);

// Whether the folder takes new names but never lets one go (chattr +a).
bool isAppendOnly(int folder);

// The start of the name of a file being written for the note, beside it or in the state folder.
QByteArray unfinishedPrefix(const QByteArray &noteName);

// Creates a new file under the prefix with a fresh tag in the folder; its descriptor and *name, or an
// invalid one and errno.
Descriptor createProgramFile(int folder, const QByteArray &prefix, mode_t mode, QByteArray *name);

// The program's files in the folder of the prefix and suffix that are plain files and that no save is
// writing: the leftovers of killed saves.
QByteArrayList unlockedProgramFiles(int folder, const QByteArray &prefix, const QByteArray &suffix);

// Removes the files left half written for the note by killed saves.
void removeUnfinishedFiles(int folder, const QByteArray &noteName);

// The state folder (created where missing, if asked), opened only when it is a real folder of the
// user's that nobody else may enter; else an invalid descriptor. *path is its path either way. Every
// use of the folder goes through here.
Descriptor openStateFolder(QString *path, bool create);

// A copy of the note's old content, complete and synced under its final name.
struct OldCopy {
    Descriptor file;
    Descriptor folder;
    QString path;
    QByteArray name;
};

// Makes the copy beside the note or, where its folder takes none, in the state folder; false and
// *error when there is no place for it or it cannot be made.
bool makeOldCopy(const SaveTarget &target, OldCopy *copy, NoteError *error);

// The copies of the note that killed saves left, beside it (in its folder, if any) or in the state folder.
QStringList oldCopiesOf(const struct stat &note, int folder, const QString &folderPath);

// Removes the copy, durably.
void removeOldCopy(OldCopy *copy);

// Copies a file's content from its start to its end into another from its start; 0 or errno.
int copyContent(int from, int to, off_t *copied);

// The new content written over the note behind a copy of its old content.
bool rewriteInPlace(const SaveTarget &target, QByteArrayView content, NoteError *error);

}
