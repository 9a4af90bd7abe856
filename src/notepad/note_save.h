#pragma once
// Saving a note so that nothing is lost: not the old content when the save fails, is killed or the
// power goes, and not what the note is besides its bytes (its other names, owner, group, permission
// bits, extended attributes and ACLs, the symbolic link it was saved through). The system follows the
// player's links and applies its protections. One policy (save_core.h) over the system's steps
// (save_primitives.h), written per platform.
#include "notepad/note_file.h"

#include <QStringList>

#include <functional>

namespace notepad {

// Saves the bytes under the path (a symbolic link: into the file it names, as the system follows it).
// Fails without writing when the target is not a plain file, is read-only, is one that
// heldByNotepad(its id) says the notepad holds open, or is locked by anyone. On failure *error tells
// why and what was kept.
bool saveNote(const QString &path, QByteArrayView content, NoteError *error,
              const std::function<bool(const FileId &)> &heldByNotepad);

// The copies of the note's old content that saves killed while rewriting it in place left behind,
// beside the note or in the program's state folder, found by what the note is, whichever of its names
// or links the path is; they stay until the player removes them.
QStringList oldNoteCopies(const QString &path);

// The message that tells the player where those copies are; empty when there are none.
QString oldNoteCopiesMessage(const QString &path, const QStringList &copies);

// The folder for copies that cannot be made beside their note: $XDG_STATE_HOME/korvane, or
// ~/.local/state/korvane; on Windows %LOCALAPPDATA%/korvane. It is used only when it is a real folder
// of the user's, closed to others.
QString stateFolder();

}
