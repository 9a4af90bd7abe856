#pragma once
// Saving a note so that nothing is lost: not the old content when the save fails or is killed, and
// not what the note is besides its bytes (its other names, owner, group, permission bits, extended
// attributes and ACLs, the symbolic link it was saved through).
#include "notepad/note_file.h"

#include <QStringList>

#include <functional>
#include <sys/stat.h>

namespace notepad {

// Saves the bytes under the path (a symbolic link: into the file it names). Fails without writing
// when the target is not a plain file, is read-only, is one that heldByNotepad(its stat) says the
// notepad holds open, or is locked by anyone. On failure *error tells why and what was kept.
bool saveNote(const QString &path, QByteArrayView content, NoteError *error,
              const std::function<bool(const struct stat &)> &heldByNotepad);

// The copies of the note's old content that saves killed while rewriting it in place left behind,
// beside the note or in the program's state folder; they stay until the player removes them.
QStringList oldNoteCopies(const QString &path);

// The message that tells the player where those copies are; empty when there are none.
QString oldNoteCopiesMessage(const QString &path, const QStringList &copies);

// The folder for copies that cannot be made beside their note: $XDG_STATE_HOME/korvane, or
// ~/.local/state/korvane.
QString stateFolder();

}
