#pragma once
// The note files: the only files the program reads and writes, in the note format (note_format.h).
//
// Files opened by the notepad are kept in a table of open files under nonzero numbers that are never
// reused while the program runs; each one holds a shared lock, so others may still read and write it,
// but no save (of this program or of another copy of it) can replace it while it is held.
//
// The file layer reports failures as NoteError values and never shows anything itself; the notepad's
// Open (notepad_commands.cpp) shows how a command keeps the box, NoteFileNumber and the held file as
// they were when anything fails.
#include "notepad/note_error.h"
#include "notepad/note_format.h"

#include <QByteArrayView>
#include <QString>

#include <map>

namespace notepad {

// Which file a name leads to, whatever name or link reached it: its device and its number there (on
// Windows its volume's serial number and its 128-bit file id, whose upper half is inodeHigh).
struct FileId {
    quint64 device = 0;
    quint64 inode = 0;
    quint64 inodeHigh = 0;
    friend bool operator==(const FileId &, const FileId &) = default;
};

// An open note of the system's (a descriptor; a handle on Windows); see note_store.h.
using NoteHandle = qintptr;

// The table of open note files. The program has one (noteFiles()); tests may make their own.
class NoteFiles {
public:
    NoteFiles() = default;
    ~NoteFiles();  // closes every file still open
    NoteFiles(const NoteFiles &) = delete;
    NoteFiles &operator=(const NoteFiles &) = delete;

    // Opens an existing file for reading and writing under a shared lock, never creating one.
    // Gives its new number, or 0 and the reason in *error.
    int open(const QString &path, NoteError *error = nullptr);

    // Reads the file from its current position to its end and gives its box text. A number that is
    // not open gives empty text and no error; a read error gives empty text and the error.
    QString readText(int number, NoteError *error = nullptr);

    // Closes the file and removes its number; a number that is not open is left alone.
    void close(int number);

    // Saves the bytes under the path as saveNote (note_save.h) does, which loses nothing when it fails
    // or is killed; refuses a file that this table holds open.
    bool write(const QString &path, QByteArrayView content, NoteError *error = nullptr) const;

    bool isOpen(int number) const { return m_files.count(number) != 0; }
    qsizetype openCount() const { return qsizetype(m_files.size()); }

private:
    struct OpenFile {
        NoteHandle handle;
        FileId id;
        QString path;
    };
    bool holds(const FileId &id) const;

    std::map<int, OpenFile> m_files;
    int m_lastNumber = 0;
};

// The program's table of open note files.
NoteFiles &noteFiles();

// The number of the file that the latest successful Open holds; 0 for none.
inline int NoteFileNumber = 0;

// The program's file operations, on the table of noteFiles().
int OpenNoteFile(const QString &path, NoteError *error = nullptr);
QString ReadNoteText(int number, NoteError *error = nullptr);
void CloseNoteFile(int number);
bool WriteNoteFile(const QString &path, QByteArrayView content, NoteError *error = nullptr);

}
