// Saves on Windows against what a player's machine does to them: programs that open each freshly written
// file for a moment (scanners, the indexer, sync clients), a ReplaceFileW that ends part-way, another
// program's byte-range lock, and the forms of path a player's dialog or current folder can give.
#include "notepad/note_file.h"
#include "notepad/note_save.h"
#include "notepad/file_win.h"
#include "files_win.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <aclapi.h>
#include <atomic>
#include <thread>
#include <vector>

using namespace notepad;
using Reason = NoteError::Reason;

namespace {

// Where ReplaceFileW ends, in this test program.
enum class Cut {
    None,       // it does its work
    Unmoved,    // ERROR_UNABLE_TO_MOVE_REPLACEMENT: both files keep their names
    MovedAside, // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: the note is under the backup name, the new file under its own
};
Cut cut = Cut::None;
// With MovedAside: another program then opens both files (sharing reading and writing, not deleting)
// and keeps them until the test lets go.
bool holdWhatIsLeft = false;
std::vector<HANDLE> heldLeft;

void letGo()
{
    for (const HANDLE handle : heldLeft)
        ::CloseHandle(handle);
    heldLeft.clear();
}

BOOL WINAPI cutReplaceFileW(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags, LPVOID exclude,
                            LPVOID reserved)
{
    static const auto real = reinterpret_cast<decltype(&ReplaceFileW)>(
            reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "ReplaceFileW")));
    switch (cut) {
    case Cut::None:
        return real(replaced, replacement, backup, flags, exclude, reserved);
    case Cut::Unmoved:
        ::SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT);
        return FALSE;
    case Cut::MovedAside:
        if (!backup || !::MoveFileExW(replaced, backup, 0))
            return FALSE;
        for (const LPCWSTR left : {replacement, backup}) {
            if (holdWhatIsLeft)
                heldLeft.push_back(::CreateFileW(left, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        }
        ::SetLastError(ERROR_UNABLE_TO_MOVE_REPLACEMENT_2);
        return FALSE;
    }
    return FALSE;
}

}

// The import slot of ReplaceFileW: defined here, it stands in for kernel32's in this test program alone,
// and the notepad's calls go through it.
extern "C" {
decltype(&ReplaceFileW) __imp_ReplaceFileW = cutReplaceFileW;
}

namespace {

// Another program that opens each of the program's files in the folder (".korvane-" in the name) once,
// the moment the save lets go of it, and holds it for 50 ms: what scanners and sync clients do to a
// file just written or closed.
class Scanner {
public:
    Scanner(const QString &folder, DWORD share) : m_folder(folder), m_share(share), m_thread([this] { run(); }) {}
    ~Scanner()
    {
        m_stop = true;
        m_thread.join();
    }
    int held() const { return m_held; }

private:
    void run()
    {
        QSet<QString> seen;
        while (!m_stop) {
            for (const QString &name : entriesOf(m_folder)) {
                if (!name.contains(QLatin1String(".korvane-")) || seen.contains(name))
                    continue;
                // Tried again and again while the save holds it without sharing, to be there the moment
                // it lets go.
                HANDLE file;
                do
                    file = openAs(QDir(m_folder).filePath(name), GENERIC_READ, m_share);
                while (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION && !m_stop);
                if (file == INVALID_HANDLE_VALUE)
                    continue;
                seen.insert(name);
                ++m_held;
                ::Sleep(50);
                ::CloseHandle(file);
            }
        }
    }

    QString m_folder;
    DWORD m_share;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_held = 0;
    std::thread m_thread;
};

}

class TestNoteSavesWindows : public NoteFolderTest {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(!useOwnStateFolder().isEmpty());
    }

    void init()
    {
        QVERIFY(makeFolder());
        cut = Cut::None;
        holdWhatIsLeft = false;
    }

    void cleanup() { letGo(); }

    // A scanner that holds each file of the program's for a moment once the save lets go of it does
    // not fail the save: the new note on the replacing way (and the old note moved aside), the copy of
    // the old content on the way in place (a note with two names). Afterwards the folder holds the
    // note alone, and no copy is told of.
    void aBriefScanDoesNotFailTheSave_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::addColumn<DWORD>("share");
        const DWORD readWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
        QTest::newRow("the new file, reader sharing read+write") << false << readWrite;
        QTest::newRow("the new file, reader sharing all") << false << (readWrite | FILE_SHARE_DELETE);
        QTest::newRow("the old copy, reader sharing read+write") << true << readWrite;
        QTest::newRow("the old copy, reader sharing all") << true << (readWrite | FILE_SHARE_DELETE);
    }
    void aBriefScanDoesNotFailTheSave()
    {
        QFETCH(bool, inPlace);
        QFETCH(DWORD, share);
        const QString note = at("scanned.txt");
        writeBytes(note, "old");
        QStringList expected{"scanned.txt"};
        if (inPlace) {
            QVERIFY(::CreateHardLinkW(native(at("second.txt")).c_str(), native(note).c_str(), nullptr));
            expected << "second.txt";
        }
        NoteFiles files;
        QByteArray content;
        int held = 0;
        {
            Scanner scanner(dir->path(), share);
            for (int save = 1; save <= 5; ++save) {
                content = QByteArray("save ") + QByteArray::number(save) + QByteArray(save << 20, 'x');
                NoteError error;
                QVERIFY2(files.write(note, content, &error), qPrintable(error.message()));
            }
            held = scanner.held();
        }
        qInfo("the scanner held %d of the program's files", held);
        QCOMPARE(bytesOf(note), content);
        QCOMPARE(entriesOf(dir->path()), expected);
        QCOMPARE(oldNoteCopies(note), QStringList());
    }

    // A ReplaceFileW that ends part-way loses no text: the note's name holds the old or the new text,
    // or the message names the files that do; while they cannot be moved the next save leaves them be,
    // and once they can, the next open puts the new note in place.
    void aReplaceThatEndsPartWayLosesNothing_data()
    {
        QTest::addColumn<int>("cutAt");
        QTest::addColumn<bool>("held");
        QTest::newRow("1176: nothing moved") << int(Cut::Unmoved) << false;
        QTest::newRow("1177: the old note moved aside") << int(Cut::MovedAside) << false;
        QTest::newRow("1177, both files held by another program") << int(Cut::MovedAside) << true;
    }
    void aReplaceThatEndsPartWayLosesNothing()
    {
        QFETCH(int, cutAt);
        const Cut where = Cut(cutAt);
        QFETCH(bool, held);
        const QString note = at("n.txt");
        writeBytes(note, "old");
        NoteFiles files;
        NoteError error;
        cut = where;
        holdWhatIsLeft = held;
        const bool saved = files.write(note, "new", &error);
        cut = Cut::None;

        if (where == Cut::Unmoved) {
            QVERIFY(!saved);
            QCOMPARE(error.reason(), Reason::InUse);
            QCOMPARE(error.kept(), NoteError::Kept::OldContent);
            QCOMPARE(bytesOf(note), QByteArray("old"));
            QCOMPARE(entriesOf(dir->path()), QStringList{"n.txt"});
            return;
        }
        if (!held) {
            QVERIFY2(saved, qPrintable(error.message()));
            QCOMPARE(bytesOf(note), QByteArray("new"));
            QCOMPARE(entriesOf(dir->path()), QStringList{"n.txt"});
            return;
        }
        QVERIFY(!saved);
        QCOMPARE(error.kept(), NoteError::Kept::Unplaced);
        const QString newText = error.keptCopy(), oldText = error.keptOld();
        QCOMPARE(bytesOf(newText), QByteArray("new"));
        QCOMPARE(bytesOf(oldText), QByteArray("old"));
        QVERIFY(error.message().contains(QDir::toNativeSeparators(newText)));
        QVERIFY(error.message().contains(QDir::toNativeSeparators(oldText)));
        QVERIFY(!QFile::exists(note));

        NoteError again;
        QVERIFY(!files.write(note, "newer", &again));
        QCOMPARE(again.kept(), NoteError::Kept::Unplaced);
        QCOMPARE(bytesOf(newText), QByteArray("new"));
        QCOMPARE(bytesOf(oldText), QByteArray("old"));

        letGo();
        const int number = files.open(note, &error);
        QVERIFY2(number != 0, qPrintable(error.message()));
        QCOMPARE(files.readText(number, &error), QStringLiteral("new"));
        QCOMPARE(entriesOf(dir->path()), QStringList{"n.txt"});
    }

    // What a killed save of a new note wrote, complete or not, is never removed while the note's name
    // is empty: an open tells where it is, and the next save keeps it as a copy that is told of.
    void whatAKilledSaveOfANewNoteWroteIsTold()
    {
        const QString note = at("n.txt");
        const QString unfinished = at(".n.txt.korvane-new-Ab12Cd");
        writeBytes(unfinished, "half wri");
        NoteFiles files;
        NoteError error;
        QCOMPARE(files.open(note, &error), 0);
        QCOMPARE(error.reason(), Reason::Missing);
        QCOMPARE(error.kept(), NoteError::Kept::Unplaced);
        QCOMPARE(error.keptCopy(), unfinished);

        QVERIFY2(files.write(note, "new", &error), qPrintable(error.message()));
        QCOMPARE(bytesOf(note), QByteArray("new"));
        const QStringList copies = oldNoteCopies(note);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(bytesOf(copies.first()), QByteArray("half wri"));
        QCOMPARE(entriesOf(dir->path()), (QStringList{"n.txt", QFileInfo(copies.first()).fileName()}));
    }

    // Another program's lock over the whole note keeps a save out, whichever way it would take, and
    // the note keeps its bytes; once that program has ended, the save goes through.
    void aLockedNoteIsNotSaved_data()
    {
        QTest::addColumn<bool>("inPlace");
        QTest::newRow("replaced") << false;
        QTest::newRow("rewritten in place") << true;
    }
    void aLockedNoteIsNotSaved()
    {
        QFETCH(bool, inPlace);
        const QString note = at("locked.txt");
        writeBytes(note, "theirs");
        QStringList expected{"locked.txt", "ready"};
        if (inPlace) {
            QVERIFY(::CreateHardLinkW(native(at("second.txt")).c_str(), native(note).c_str(), nullptr));
            expected << "second.txt";
        }
        QProcess holder;
        holder.start(QCoreApplication::applicationDirPath() + QStringLiteral("/hold_file.exe"),
                     {QDir::toNativeSeparators(note), QDir::toNativeSeparators(at("ready")), QStringLiteral("lock")});
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(at("ready")) || holder.state() == QProcess::NotRunning, 60000);
        QVERIFY2(QFile::exists(at("ready")), qPrintable(holder.errorString()));

        NoteFiles files;
        NoteError error;
        QVERIFY(!files.write(note, "ours", &error));
        QCOMPARE(error.reason(), Reason::InUse);
        QCOMPARE(error.kept(), NoteError::Kept::OldContent);
        holder.kill();
        QVERIFY(holder.waitForFinished(60000));
        QCOMPARE(bytesOf(note), QByteArray("theirs"));
        expected.sort();
        QCOMPARE(entriesOf(dir->path()), expected);
        QVERIFY2(files.write(note, "ours", &error), qPrintable(error.message()));
        QCOMPARE(bytesOf(note), QByteArray("ours"));
    }

    // In a folder where everyone may create files, a note that belongs to another user (here the Guests
    // group) is refused as planted and keeps its bytes; the player's own note there is saved.
    void aPlantedNoteIsRefused_data()
    {
        QTest::addColumn<bool>("planted");
        QTest::newRow("another's note") << true;
        QTest::newRow("the player's own note") << false;
    }
    void aPlantedNoteIsRefused()
    {
        QFETCH(bool, planted);
        const QString note = at("planted.txt");
        writeBytes(note, "planter's");
        BYTE everyone[SECURITY_MAX_SID_SIZE], guests[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof everyone;
        QVERIFY(::CreateWellKnownSid(WinWorldSid, nullptr, everyone, &size));
        size = sizeof guests;
        QVERIFY(::CreateWellKnownSid(WinBuiltinGuestsSid, nullptr, guests, &size));
        EXPLICIT_ACCESSW open {};
        open.grfAccessPermissions = FILE_ALL_ACCESS;
        open.grfAccessMode = SET_ACCESS;
        open.grfInheritance = NO_INHERITANCE;
        open.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        open.Trustee.ptstrName = reinterpret_cast<LPWSTR>(everyone);
        PACL acl = nullptr;
        QCOMPARE(::SetEntriesInAclW(1, &open, nullptr, &acl), DWORD(ERROR_SUCCESS));
        std::wstring folder = native(dir->path());
        const DWORD opened = ::SetNamedSecurityInfoW(folder.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                                     nullptr, acl, nullptr);
        ::LocalFree(acl);
        QCOMPARE(opened, DWORD(ERROR_SUCCESS));
        if (planted) {
            std::wstring path = native(note);
            PSID owner = nullptr;
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            if (::SetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, guests, nullptr,
                                        nullptr, nullptr) != ERROR_SUCCESS
                || ::GetNamedSecurityInfoW(path.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                                           nullptr, nullptr, &descriptor) != ERROR_SUCCESS
                || !::EqualSid(owner, guests)) {
                ::LocalFree(descriptor);
                QSKIP("the system does not let the test give the note another owner");
            }
            ::LocalFree(descriptor);
        }
        NoteFiles files;
        NoteError error;
        const bool saved = files.write(note, "player's", &error);
        if (!planted) {
            QVERIFY2(saved, qPrintable(error.message()));
            QCOMPARE(bytesOf(note), QByteArray("player's"));
            return;
        }
        QVERIFY(!saved);
        QCOMPARE(error.reason(), Reason::Planted);
        QCOMPARE(bytesOf(note), QByteArray("planter's"));
        QCOMPARE(entriesOf(dir->path()), QStringList{"planted.txt"});
    }

    // Every form of path reaches the system absolute, in the "\\?\" form: "." and ".." resolved (never
    // above a share's root), a drive-relative or rooted path against the current folder's drive.
    void pathsReachTheSystemAbsolute_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected"); // CWD: the current folder; DRIVE: its drive
        QTest::newRow("drive") << "C:/notes/a.txt" << "\\\\?\\C:\\notes\\a.txt";
        QTest::newRow("drive, with . and ..") << "C:/notes/./x/../a.txt" << "\\\\?\\C:\\notes\\a.txt";
        QTest::newRow("UNC") << "//server/share/notes/a.txt" << "\\\\?\\UNC\\server\\share\\notes\\a.txt";
        QTest::newRow("UNC, with ..") << "//server/share/notes/x/../a.txt" << "\\\\?\\UNC\\server\\share\\notes\\a.txt";
        QTest::newRow("UNC, .. above the share") << "//server/share/../a.txt" << "\\\\?\\UNC\\server\\share\\a.txt";
        QTest::newRow("drive-relative") << "DRIVEa.txt" << "\\\\?\\CWD\\a.txt";
        QTest::newRow("rooted") << "/notes/a.txt" << "\\\\?\\DRIVE\\notes\\a.txt";
        QTest::newRow("relative, with ..") << "x/../a.txt" << "\\\\?\\CWD\\a.txt";
        QTest::newRow("already in long form") << "\\\\?\\C:\\x\\..\\a.txt" << "\\\\?\\C:\\x\\..\\a.txt";
    }
    void pathsReachTheSystemAbsolute()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir->path()));
        const QString cwd = QDir::toNativeSeparators(QDir::currentPath());
        const QString drive = cwd.left(2);
        const std::wstring given = nativePath(path.replace(QLatin1String("DRIVE"), drive));
        QDir::setCurrent(previous);
        QCOMPARE(QString::fromStdWString(given),
                 expected.replace(QLatin1String("CWD"), cwd).replace(QLatin1String("DRIVE"), drive));
    }

    // The names the system keeps for devices, with any extension and in any case, are refused before
    // anything is created; names that only look like them are notes.
    void reservedNamesAreRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("reserved");
        QTest::newRow("CON") << "CON" << true;
        QTest::newRow("nul.txt") << "nul.txt" << true;
        QTest::newRow("COM1.txt") << "COM1.txt" << true;
        QTest::newRow("lpt9.a.txt") << "lpt9.a.txt" << true;
        QTest::newRow("AUX with a trailing space") << "AUX .txt" << true;
        QTest::newRow("COM0.txt") << "COM0.txt" << false;
        QTest::newRow("CONSOLE.txt") << "CONSOLE.txt" << false;
        QTest::newRow("a.con.txt") << "a.con.txt" << false;
    }
    void reservedNamesAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, reserved);
        QCOMPARE(isReservedName(name), reserved);
        if (!reserved)
            return;
        NoteFiles files;
        NoteError error;
        QVERIFY(!files.write(at(name), "note", &error));
        QCOMPARE(error.reason(), Reason::ReservedName);
        QCOMPARE(entriesOf(dir->path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestNoteSavesWindows)
#include "tst_note_saves_win.moc"
