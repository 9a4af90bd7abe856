// The note files on Windows, as other programs see them through the system: the share mode of a held
// note, notes that another program holds, what a save keeps of a note besides its bytes (attributes,
// streams, other names), and the bytes themselves, which must be those the Linux build writes.
#include "notepad/note_file.h"
#include "notepad/note_save.h"
#include "note_identity.h"
#include "windows_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

using namespace notepad;
using Reason = NoteError::Reason;

namespace {

BY_HANDLE_FILE_INFORMATION infoOf(const QString &path)
{
    BY_HANDLE_FILE_INFORMATION info {};
    const HANDLE h = openAs(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (h != INVALID_HANDLE_VALUE) {
        ::GetFileInformationByHandle(h, &info);
        ::CloseHandle(h);
    }
    return info;
}

quint64 fileIndexOf(const QString &path)
{
    const BY_HANDLE_FILE_INFORMATION info = infoOf(path);
    return (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

// The box's text of the GBK test and the bytes that the Linux build writes for it: CR LF for the line
// break, 0x80 for the euro sign (code page 936), the four-byte GB18030 form for a character beyond GBK.
const QString gbkText = QStringLiteral("记事本：第一行\n第二行 abc（测试）€·😀");
const QByteArray linuxBytes("\xBC\xC7\xCA\xC2\xB1\xBE\xA3\xBA\xB5\xDA\xD2\xBB\xD0\xD0\x0D\x0A"
                            "\xB5\xDA\xB6\xFE\xD0\xD0\x20\x61\x62\x63\xA3\xA8\xB2\xE2\xCA\xD4\xA3\xA9"
                            "\x80\xA1\xA4\x94\x39\xFC\x36");

}

class TestNoteFilesWindows : public NoteFolderTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString state = useOwnStateFolder();
        QVERIFY(!state.isEmpty());
        QCOMPARE(stateFolder(), state + QStringLiteral("/korvane"));
    }

    void init()
    {
        QVERIFY(makeFolder());
    }

    // While the notepad holds a note, other programs read and write it, but nobody deletes, renames or
    // replaces it; once released, they may.
    void aHeldNoteIsSharedForReadingAndWritingOnly()
    {
        const QString note = at("held.txt");
        writeBytes(note, "held note");
        NoteFiles files;
        NoteError error;
        const int number = files.open(note, &error);
        QVERIFY2(number != 0, qPrintable(error.message()));

        OtherHandle reader(openAs(note, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE));
        QVERIFY(reader.valid());
        OtherHandle writer(openAs(note, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE));
        QVERIFY(writer.valid());
        DWORD written = 0;
        QVERIFY(::WriteFile(writer.handle, "HE", 2, &written, nullptr) && written == 2);
        QCOMPARE(files.readText(number, &error), QStringLiteral("HEld note"));

        QVERIFY(!::DeleteFileW(native(note).c_str()));
        QCOMPARE(::GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
        QVERIFY(!::MoveFileExW(native(note).c_str(), native(at("moved.txt")).c_str(), 0));
        OtherHandle deleter(openAs(note, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE));
        QVERIFY(!deleter.valid());
        QVERIFY(!files.write(note, "replaced", &error));
        QCOMPARE(error.reason(), Reason::HeldByNotepad);

        files.close(number);
        reader.close();
        writer.close();
        QVERIFY(::MoveFileExW(native(note).c_str(), native(at("moved.txt")).c_str(), 0));
    }

    // Another program's handle: one that shares neither reading nor writing keeps the notepad out of
    // the note (open and save alike), and the save writes nothing; a reader that shares everything
    // does not.
    void anotherProgramsHold_data()
    {
        QTest::addColumn<DWORD>("access");
        QTest::addColumn<DWORD>("share");
        QTest::addColumn<bool>("refused");
        QTest::newRow("no sharing") << DWORD(GENERIC_READ | GENERIC_WRITE) << DWORD(0) << true;
        QTest::newRow("reading shared, writing not") << DWORD(GENERIC_READ) << DWORD(FILE_SHARE_READ) << true;
        QTest::newRow("a reader sharing everything")
                << DWORD(GENERIC_READ) << DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) << false;
    }
    void anotherProgramsHold()
    {
        QFETCH(DWORD, access);
        QFETCH(DWORD, share);
        QFETCH(bool, refused);
        const QString note = at("other.txt");
        writeBytes(note, "theirs");
        OtherHandle other(openAs(note, access, share));
        QVERIFY(other.valid());

        NoteFiles files;
        NoteError openError, saveError;
        const int number = files.open(note, &openError);
        files.close(number);
        const bool saved = files.write(note, "ours", &saveError);
        other.close();
        if (!refused) {
            QVERIFY2(number != 0 && !openError, qPrintable(openError.message()));
            QVERIFY2(saved, qPrintable(saveError.message()));
            QCOMPARE(bytesOf(note), QByteArray("ours"));
            return;
        }
        QCOMPARE(number, 0);
        QCOMPARE(openError.reason(), Reason::InUse);
        QVERIFY(!saved);
        QCOMPARE(saveError.reason(), Reason::InUse);
        QCOMPARE(saveError.kept(), NoteError::Kept::OldContent);
        QCOMPARE(bytesOf(note), QByteArray("theirs"));
        QCOMPARE(entriesOf(dir->path()), QStringList{"other.txt"});
    }

    // Another copy of the program holds the note as the notepad does: both may hold it at once, and
    // the other's hold keeps this one's save out.
    void anotherNotepadsHoldRefusesTheSave()
    {
        const QString note = at("shared.txt");
        writeBytes(note, "kept");
        NoteFiles otherCopy, files;
        NoteError error;
        const int number = otherCopy.open(note, &error);
        QVERIFY(number != 0);
        const int mine = files.open(note, &error);
        QVERIFY2(mine != 0, qPrintable(error.message()));
        files.close(mine);
        QVERIFY(!files.write(note, "lost", &error));
        QCOMPARE(error.reason(), Reason::InUse);
        otherCopy.close(number);
        QCOMPARE(bytesOf(note), QByteArray("kept"));
    }

    void refusedTargets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("openReason");
        QTest::addColumn<int>("saveReason");
        QTest::newRow("read-only attribute") << "ro.txt" << int(Reason::ReadOnly) << int(Reason::ReadOnly);
        QTest::newRow("a folder") << "folder" << int(Reason::IsFolder) << int(Reason::IsFolder);
        QTest::newRow("a device") << "NUL" << int(Reason::NotAFile) << int(Reason::ReservedName);
        QTest::newRow("missing folder") << "gone/n.txt" << int(Reason::FolderGone) << int(Reason::FolderGone);
        QTest::newRow("missing note (opened only)") << "missing.txt" << int(Reason::Missing) << int(Reason::None);
    }
    void refusedTargets()
    {
        QFETCH(QString, name);
        QFETCH(int, openReason);
        QFETCH(int, saveReason);
        const QString path = name == "NUL" ? name : at(name);
        if (name == "ro.txt") {
            writeBytes(path, "read only");
            QVERIFY(::SetFileAttributesW(native(path).c_str(), FILE_ATTRIBUTE_READONLY));
        } else if (name == "folder") {
            QVERIFY(QDir(dir->path()).mkdir(name));
        }
        NoteFiles files;
        NoteError error;
        QCOMPARE(files.open(path, &error), 0);
        QCOMPARE(int(error.reason()), openReason);
        if (saveReason != int(Reason::None)) {
            QVERIFY(!files.write(path, "new", &error));
            QCOMPARE(int(error.reason()), saveReason);
        }
        if (name == "ro.txt") {
            QCOMPARE(bytesOf(path), QByteArray("read only"));
            QCOMPARE(error.kept(), NoteError::Kept::OldContent);
            ::SetFileAttributesW(native(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        QVERIFY(!QFile::exists(at("gone")));
    }

    // ReplaceFileW's way keeps the note's attributes; ARCHIVE marks it changed since its last backup.
    void aSaveKeepsTheAttributes()
    {
        const QString note = at("hidden.txt");
        writeBytes(note, "old");
        QVERIFY(::SetFileAttributesW(native(note).c_str(), FILE_ATTRIBUTE_HIDDEN));
        if (!(::GetFileAttributesW(native(note).c_str()) & FILE_ATTRIBUTE_HIDDEN))
            QSKIP("this file system keeps no hidden attribute (Wine keeps it in an extended attribute)");
        NoteFiles files;
        NoteError error;
        QVERIFY2(files.write(note, "new", &error), qPrintable(error.message()));
        QCOMPARE(bytesOf(note), QByteArray("new"));
        const DWORD attributes = ::GetFileAttributesW(native(note).c_str());
        QVERIFY2((attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE))
                         == (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
                 qPrintable(QString::number(attributes, 16)));
        QCOMPARE(entriesOf(dir->path()), QStringList{"hidden.txt"});
    }

    void aSaveKeepsAnAlternateStream()
    {
        const QString note = at("streams.txt");
        writeBytes(note, "old");
        const std::wstring stream = native(note) + L":player";
        const HANDLE h = ::CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            QSKIP(qPrintable(QStringLiteral("the file system has no alternate data streams (error %1)").arg(::GetLastError())));
        DWORD written = 0;
        ::WriteFile(h, "mine", 4, &written, nullptr);
        ::CloseHandle(h);
        if (entriesOf(dir->path()) != QStringList{"streams.txt"})
            QSKIP("the file system has no alternate data streams: the stream became a file of its own");
        NoteFiles files;
        NoteError error;
        QVERIFY2(files.write(note, "new", &error), qPrintable(error.message()));
        QCOMPARE(bytesOf(note), QByteArray("new"));
        const HANDLE again = ::CreateFileW(stream.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(again != INVALID_HANDLE_VALUE);
        char buffer[8] {};
        DWORD got = 0;
        ::ReadFile(again, buffer, sizeof buffer, &got, nullptr);
        ::CloseHandle(again);
        QCOMPARE(QByteArray(buffer, int(got)), QByteArray("mine"));
    }

    // A note with two names is rewritten in place, longer and shorter: both names keep leading to one
    // file with the new content, and no copy or new file is left.
    void aHardLinkedNoteKeepsBothNames()
    {
        const QString note = at("linked.txt");
        const QString other = at("other name.txt");
        writeBytes(note, "old content");
        QVERIFY(::CreateHardLinkW(native(other).c_str(), native(note).c_str(), nullptr));
        const quint64 index = fileIndexOf(note);
        NoteFiles files;
        NoteError error;
        for (const QByteArray &content : {QByteArray("a longer new content"), QByteArray("short")}) {
            QVERIFY2(files.write(note, content, &error), qPrintable(error.message()));
            QCOMPARE(bytesOf(note), content);
            QCOMPARE(bytesOf(other), content);
            QCOMPARE(fileIndexOf(other), index);
            QCOMPARE(infoOf(note).nNumberOfLinks, DWORD(2));
        }
        QCOMPARE(entriesOf(dir->path()), (QStringList{"linked.txt", "other name.txt"}));
    }

    // A new note, by an absolute path, by a path longer than MAX_PATH and relative to the current
    // folder: created with its bytes, without the marks of the file it was written as.
    void aNewNoteIsCreated_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("absolute") << "new.txt";
        QTest::newRow("longer than MAX_PATH") << QString(QString(100, u'd') + u'/' + QString(100, u'e') + u'/'
                                                         + QString(100, u'f') + QStringLiteral(".txt"));
        QTest::newRow("relative") << "relative.txt";
    }
    void aNewNoteIsCreated()
    {
        QFETCH(QString, name);
        QVERIFY(QDir(dir->path()).mkpath(QFileInfo(at(name)).path()));
        const QString previous = QDir::currentPath();
        QString path = at(name);
        if (name == "relative.txt") {
            QVERIFY(QDir::setCurrent(dir->path()));
            path = name;
        }
        NoteFiles files;
        NoteError error;
        const bool saved = files.write(path, noteBytesFromText(gbkText), &error);
        QDir::setCurrent(previous);
        QVERIFY2(saved, qPrintable(error.message()));
        QCOMPARE(bytesOf(at(name)), linuxBytes);
        // Marked as the program's file while it was written, a plain note once it has its name.
        QVERIFY(!(::GetFileAttributesW(native(at(name)).c_str())
                  & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED)));
        QCOMPARE(entriesOf(QFileInfo(at(name)).path()), QStringList{QFileInfo(name).fileName()});

        const int number = files.open(at(name), &error);
        QVERIFY2(number != 0, qPrintable(error.message()));
        QCOMPARE(files.readText(number, &error), gbkText);
    }

    // An existing note gets the very bytes that the Linux build writes.
    void anExistingNoteGetsTheLinuxBytes()
    {
        const QString note = at("gbk.txt");
        writeBytes(note, "old");
        NoteFiles files;
        NoteError error;
        QVERIFY2(files.write(note, noteBytesFromText(gbkText), &error), qPrintable(error.message()));
        QCOMPARE(bytesOf(note), linuxBytes);
    }

    // A copy that a killed save left is found by the note's identity, by any of its names; the next
    // save rewrites the note in place, keeping that identity, and leaves the copy to the player.
    void copiesOfAKilledSaveAreFoundByTheNotesIdentity()
    {
        const QString note = at("n.txt");
        writeBytes(note, "half wri");
        QVERIFY(::CreateHardLinkW(native(at("second.txt")).c_str(), native(note).c_str(), nullptr));
        const quint64 index = fileIndexOf(note);
        const QString copy = at(QStringLiteral("n.txt.korvane-old-%1-Ab12Cd.txt").arg(noteIdentity(note)));
        writeBytes(copy, "whole old note");
        writeBytes(at("another.txt"), "another note");
        writeBytes(at(QStringLiteral("n.txt.korvane-old-%1-Ab12Cd.txt").arg(noteIdentity(at("another.txt")))),
                   "another note's");
        QCOMPARE(oldNoteCopies(note), QStringList{copy});
        QCOMPARE(oldNoteCopies(at("second.txt")), QStringList{copy});
        QVERIFY(oldNoteCopiesMessage(note, {copy}).contains(QDir::toNativeSeparators(copy)));

        NoteFiles files;
        NoteError error;
        QVERIFY(::DeleteFileW(native(at("second.txt")).c_str())); // one name: only the copy forces the way
        QVERIFY2(files.write(note, "new words", &error), qPrintable(error.message()));
        QCOMPARE(bytesOf(note), QByteArray("new words"));
        QCOMPARE(fileIndexOf(note), index);
        QCOMPARE(bytesOf(copy), QByteArray("whole old note"));
        QCOMPARE(oldNoteCopies(note), QStringList{copy});
    }

    // On a full disk a save fails as the disk is full and loses nothing: an existing note keeps its old
    // content (replaced by ReplaceFileW, or rewritten in place behind a copy, which goes again), a new
    // one is not created, and nothing is left beside them. The folder is a small file system of its own
    // that scripts/test-windows.sh mounts (KORVANE_SMALL_FOLDER), filled up to a little room.
    void aFullDiskLosesNothing_data()
    {
        QTest::addColumn<int>("names"); // 0: a new note
        QTest::newRow("a note replaced") << 1;
        QTest::newRow("a hard-linked note rewritten in place") << 2;
        QTest::newRow("a new note") << 0;
    }
    void aFullDiskLosesNothing()
    {
        QFETCH(int, names);
        const QString small = qEnvironmentVariable("KORVANE_SMALL_FOLDER");
        if (small.isEmpty())
            QSKIP("no small file system to fill (KORVANE_SMALL_FOLDER; scripts/test-windows.sh mounts one as root)");
        QTemporaryDir folder(QDir::fromNativeSeparators(small) + QStringLiteral("/full-XXXXXX"));
        QVERIFY(folder.isValid());
        const QString note = folder.filePath("note.txt");
        const QByteArray old(8 * 1024, 'o');
        QStringList expected{"filler"};
        if (names > 0) {
            writeBytes(note, old);
            expected << "note.txt";
        }
        if (names > 1) {
            QVERIFY(::CreateHardLinkW(native(folder.filePath("link.txt")).c_str(), native(note).c_str(), nullptr));
            expected << "link.txt";
        }
        expected.sort();
        // Room for a copy of the old note, not for the new one.
        ULARGE_INTEGER free;
        QVERIFY(::GetDiskFreeSpaceExW(native(folder.path()).c_str(), &free, nullptr, nullptr));
        const qint64 room = 16 * 1024;
        QVERIFY2(qint64(free.QuadPart) > room, "the small file system is full already");
        QFile filler(folder.filePath("filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        QVERIFY(filler.write(QByteArray(qsizetype(free.QuadPart) - room, 'f')) > 0);
        filler.close();

        NoteFiles files;
        NoteError error;
        QVERIFY(!files.write(note, QByteArray(1024 * 1024, 'n'), &error));
        QCOMPARE(error.reason(), Reason::DiskFull);
        QCOMPARE(error.kept(), names > 0 ? NoteError::Kept::OldContent : NoteError::Kept::Nothing);
        QCOMPARE(entriesOf(folder.path()), expected);
        if (names > 0)
            QCOMPARE(bytesOf(note), old);
        QVERIFY(filler.remove());
    }

    // A folder that takes no new file leaves one way to save its note: rewritten in place (it keeps its
    // file index), behind a copy in the state folder, which goes again. The folder is one that
    // scripts/test-windows.sh seals (immutable) around its note.txt (KORVANE_SEALED_FOLDER).
    void aFolderThatTakesNoNewFileGetsItsNoteRewrittenInPlace()
    {
        const QString sealed = qEnvironmentVariable("KORVANE_SEALED_FOLDER");
        if (sealed.isEmpty())
            QSKIP("no folder that takes no new file (KORVANE_SEALED_FOLDER; scripts/test-windows.sh seals one as root)");
        const QString folder = QDir::fromNativeSeparators(sealed);
        const QString note = folder + QStringLiteral("/note.txt");
        const quint64 index = fileIndexOf(note);
        QVERIFY(index != 0);
        NoteFiles files;
        NoteError error;
        QVERIFY2(files.write(note, "new words", &error), qPrintable(error.message()));
        QCOMPARE(bytesOf(note), QByteArray("new words"));
        QCOMPARE(fileIndexOf(note), index);
        QCOMPARE(entriesOf(folder), QStringList{"note.txt"});
        QCOMPARE(entriesOf(stateFolder()), QStringList());
    }

    // What a killed save was writing is removed by the next save of the note; a file that a live save
    // still writes (open without sharing) and a player's file of a similar name are not.
    void theNextSaveRemovesWhatAKilledSaveWrote()
    {
        const QString note = at("n.txt");
        writeBytes(note, "old");
        QStringList kept{".n.txt.korvane-new-Ab12Cd7", ".n.txt.korvane-new-Live01", "n.txt", "x.n.txt.korvane-new-Ab12Cd"};
        kept.sort();
        for (const QString &name : kept + QStringList{".n.txt.korvane-new-Ab12Cd"})
            writeBytes(at(name), "bytes");
        OtherHandle live(openAs(at(".n.txt.korvane-new-Live01"), GENERIC_READ | GENERIC_WRITE | DELETE, 0));
        QVERIFY(live.valid());
        NoteFiles files;
        NoteError error;
        QVERIFY2(files.write(note, "new", &error), qPrintable(error.message()));
        live.close();
        QCOMPARE(entriesOf(dir->path()), kept);
        QCOMPARE(bytesOf(note), QByteArray("new"));
    }
};

QTEST_GUILESS_MAIN(TestNoteFilesWindows)
#include "tst_note_files_windows.moc"
