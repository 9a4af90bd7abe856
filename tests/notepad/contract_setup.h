#pragma once
// What the save contract's cases do to files as the player, the system or another program would, each in
// its platform's own way (contract_setup_unix.cpp, contract_setup_win.cpp): the contract itself reads
// the same on every platform.
#include "notepad/note_file.h"

#include <QString>

#include <memory>

// Makes the note read-only as the player's file manager would: permission bits 0444, or the read-only
// attribute.
bool makeReadOnly(const QString &path);

// Gives the note a second name (a hard link).
bool makeHardLink(const QString &existing, const QString &link);

// How many names the file has.
int linkCount(const QString &path);

// What the note is besides its bytes that the player set and a save must keep: its permission bits, or
// its attributes.
quint32 fileMarks(const QString &path);

// Something in the folder that a note cannot be: a pipe, or the device NUL, whose name the system
// reserves. A save names it so: NotAFile, or ReservedName.
QString makeNotAPlainFile(const QString &folder);
extern const notepad::NoteError::Reason savingNotAPlainFile;

// Another program that holds a file for as long as the object lives.
class Holder {
public:
    enum Kind {
        AnotherNotepad, // another copy of the program, which holds a note as this one does
        Locked,         // a program that keeps the whole file to itself: a write lock, or no sharing
        LiveSave,       // a save of another copy still writing its program file
    };
    virtual ~Holder() = default;
    virtual bool holding() const = 0;
};
std::unique_ptr<Holder> holdAsAnotherProgram(const QString &path, Holder::Kind kind);

// A folder on a small file system of its own, where a test fills the room; empty, with *whyNot, where
// there is none (mounting one takes root).
class SmallFileSystem {
public:
    SmallFileSystem();
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;
    QString folder() const { return m_folder; }
    QString whyNot() const { return m_whyNot; }
    qint64 freeBytes() const;

private:
    QString m_folder, m_whyNot;
    bool m_mounted = false;
};
