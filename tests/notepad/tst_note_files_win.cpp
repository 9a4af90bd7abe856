// The note files on Windows, as other programs see them through the system: the share mode of a held
// note and of notes that another program holds, what a save keeps of a note besides its bytes (attributes,
// streams), a folder that takes no new file, and the bytes themselves, which must be those the Linux
// build writes. What every platform promises is in tst_note_save_contract.cpp.
#include "notepad/note_file.h"
#include "notepad/note_save.h"
#include "files_win.h"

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

    // Another program's handle: one that shares reading but not writing keeps the notepad out of the
    // note (open and save alike), and the save writes nothing; a reader that shares everything does not.
    void anotherProgramsHold_data()
    {
        QTest::addColumn<DWORD>("access");
        QTest::addColumn<DWORD>("share");
        QTest::addColumn<bool>("refused");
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

};

QTEST_GUILESS_MAIN(TestNoteFilesWindows)
#include "tst_note_files_win.moc"
