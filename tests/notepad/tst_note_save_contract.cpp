// What a save of a note promises on every platform, each case written once over a small set-up of the
// platform's own (contract_setup.h): refused targets and held notes are told and lose nothing, a note's
// other names stay, a full disk loses nothing, the copies a killed save left are found by the note's
// identity, and the next save removes what a killed save was writing.
#include "contract_setup.h"
#include "failure_table.h"
#include "file_bytes.h"
#include "note_identity.h"
#include "notepad/note_file.h"
#include "notepad/note_save.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace notepad;
using Reason = NoteError::Reason;
using Action = NoteError::Action;
using Kept = NoteError::Kept;


namespace {

// Each situation ends either in success or in one told reason, and never costs the old content.
enum class Situation {
    EmptyPath,
    Missing,
    FolderRemoved,
    Folder,
    NotAPlainFile,
    ReadOnly,
    HeldByThisNotepad,
    OpenInAnotherNotepad,
    LockedByAnotherProgram,
    SpacesAndChinese,
};

}
Q_DECLARE_METATYPE(Situation)

class TestNoteSaveContract : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Copies that cannot be made beside their note go to the state folder: one of the test's own.
        QVERIFY(m_state.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(m_state.path()));
        qputenv("LOCALAPPDATA", QDir::toNativeSeparators(m_state.path()).toLocal8Bit());
        QCOMPARE(stateFolder(), m_state.path() + QStringLiteral("/korvane"));
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void failuresAndKeeping_data();
    void failuresAndKeeping();
    void aHardLinkedNoteKeepsBothNames();
    void aFullDiskLosesNothing_data();
    void aFullDiskLosesNothing();
    void copiesOfAKilledSaveAreFoundByTheNotesIdentity();
    void theNextSaveRemovesWhatAKilledSaveWrote();

private:
    QString at(const QString &name) const { return m_dir->filePath(name); }

    QTemporaryDir m_state;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestNoteSaveContract::failuresAndKeeping_data()
{
    addFailureColumns<Situation>();
    const auto row = [](auto... cells) { failureRow<Situation>(cells...); };
    row("open: empty path", Situation::EmptyPath, Action::Open, Reason::EmptyPath, "没有指定文件名。");
    row("open: missing file", Situation::Missing, Action::Open, Reason::Missing, "文件不存在。");
    row("open: folder removed", Situation::FolderRemoved, Action::Open, Reason::FolderGone,
        "文件所在的文件夹不存在。");
    row("open: a folder", Situation::Folder, Action::Open, Reason::IsFolder, "这是一个文件夹，不是文件。");
    row("open: not a plain file", Situation::NotAPlainFile, Action::Open, Reason::NotAFile, "这不是普通文件。");
    row("open: read-only", Situation::ReadOnly, Action::Open, Reason::ReadOnly, "文件是只读的。");
    row("open: locked by another program", Situation::LockedByAnotherProgram, Action::Open, Reason::InUse,
        "文件正被其他程序使用。");
    row("open: open in another notepad", Situation::OpenInAnotherNotepad, Action::Open, Reason::None);
    row("open: spaces and Chinese", Situation::SpacesAndChinese, Action::Open, Reason::None);

    row("save: empty path", Situation::EmptyPath, Action::Save, Reason::EmptyPath, "没有指定文件名。");
    row("save: folder removed", Situation::FolderRemoved, Action::Save, Reason::FolderGone,
        "文件所在的文件夹不存在。");
    row("save: onto a folder", Situation::Folder, Action::Save, Reason::IsFolder, "这是一个文件夹，不是文件。");
    if (savingNotAPlainFile == Reason::ReservedName)
        row("save: onto a device", Situation::NotAPlainFile, Action::Save, Reason::ReservedName,
            "这个文件名是系统保留的设备名，请换一个文件名。");
    else
        row("save: onto a pipe", Situation::NotAPlainFile, Action::Save, Reason::NotAFile, "这不是普通文件。");
    row("save: read-only", Situation::ReadOnly, Action::Save, Reason::ReadOnly, "文件是只读的。");
    row("save: held by this notepad", Situation::HeldByThisNotepad, Action::Save, Reason::HeldByNotepad,
        "文件已在记事本中打开，请先关闭它。");
    row("save: open in another notepad", Situation::OpenInAnotherNotepad, Action::Save, Reason::InUse,
        "文件正被其他程序使用。");
    row("save: locked by another program", Situation::LockedByAnotherProgram, Action::Save, Reason::InUse,
        "文件正被其他程序使用。");
    row("save: spaces and Chinese", Situation::SpacesAndChinese, Action::Save, Reason::None);
}

void TestNoteSaveContract::failuresAndKeeping()
{
    QFETCH(Situation, situation);
    QFETCH(Action, action);
    QFETCH(Reason, reason);
    QFETCH(QString, told);

    const qsizetype openBefore = noteFiles().openCount();
    const QByteArray oldContent = oldNoteBytes;
    const QByteArray newContent = noteBytesFromText(QStringLiteral("新的\n内容"));
    QString path = at(QStringLiteral("note.txt"));
    std::unique_ptr<Holder> other;
    int heldNumber = 0;
    bool targetExists = false;

    switch (situation) {
    case Situation::EmptyPath:
        path.clear();
        break;
    case Situation::Missing:
        break;
    case Situation::FolderRemoved:
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("gone")));
        path = at(QStringLiteral("gone/note.txt"));
        QVERIFY(QDir(m_dir->path()).rmdir(QStringLiteral("gone")));
        break;
    case Situation::Folder:
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("note.txt")));
        break;
    case Situation::NotAPlainFile:
        path = makeNotAPlainFile(m_dir->path());
        QVERIFY(!path.isEmpty());
        break;
    case Situation::SpacesAndChinese:
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("我的 笔记")));
        path = at(QStringLiteral("我的 笔记/第 一 篇.txt"));
        targetExists = true;
        break;
    case Situation::ReadOnly:
    case Situation::HeldByThisNotepad:
    case Situation::OpenInAnotherNotepad:
    case Situation::LockedByAnotherProgram:
        targetExists = true;
        break;
    }
    if (targetExists)
        writeBytes(path, oldContent);
    if (situation == Situation::ReadOnly)
        QVERIFY(makeReadOnly(path));
    if (situation == Situation::HeldByThisNotepad)
        QVERIFY((heldNumber = OpenNoteFile(path)) != 0);
    if (situation == Situation::OpenInAnotherNotepad)
        other = holdAsAnotherProgram(path, Holder::AnotherNotepad);
    if (situation == Situation::LockedByAnotherProgram)
        other = holdAsAnotherProgram(path, Holder::Locked);
    if (other)
        QVERIFY(other->holding());
    const QStringList filesBefore = entriesOf(m_dir->path());
    const quint32 marks = targetExists ? fileMarks(path) : 0;

    NoteError error;
    if (action == Action::Open) {
        openAndReadOldNote(path, reason == Reason::None, &error);
        if (QTest::currentTestFailed())
            return;
    } else {
        QCOMPARE(WriteNoteFile(path, newContent, &error), reason == Reason::None);
    }
    CloseNoteFile(heldNumber);
    other.reset();

    QCOMPARE(error.reason(), reason);
    if (reason != Reason::None) {
        const bool keptOld = action == Action::Save && targetExists;
        if (keptOld)
            QCOMPARE(error.kept(), Kept::OldContent);
        QCOMPARE(error.message(), failureMessage(action, path, told, keptOld));
    }
    QCOMPARE(noteFiles().openCount(), openBefore);

    // Nothing lost: a failed save leaves the old content, what the player set on the note and no stray
    // file beside it; a save replaces the content only.
    QCOMPARE(entriesOf(m_dir->path()), filesBefore);
    if (targetExists) {
        const bool saved = action == Action::Save && reason == Reason::None;
        QCOMPARE(bytesOf(path), saved ? newContent : oldContent);
        QCOMPARE(fileMarks(path), marks);
    }
}

// A note with two names is rewritten in place, longer and shorter: both names keep leading to one file
// with the new content, and no copy or new file is left, beside the note or in the state folder.
void TestNoteSaveContract::aHardLinkedNoteKeepsBothNames()
{
    const QString note = at("linked.txt");
    const QString other = at("other name.txt");
    writeBytes(note, "old content");
    QVERIFY(makeHardLink(note, other));
    const QString identity = noteIdentity(note);
    QVERIFY(!identity.isEmpty());
    const quint32 marks = fileMarks(note);
    for (const QByteArray &content : {QByteArray("a longer new content"), QByteArray("short")}) {
        NoteError error;
        QVERIFY2(WriteNoteFile(note, content, &error), qPrintable(error.message()));
        QCOMPARE(bytesOf(note), content);
        QCOMPARE(bytesOf(other), content);
        QCOMPARE(noteIdentity(note), identity);
        QCOMPARE(noteIdentity(other), identity);
        QCOMPARE(linkCount(note), 2);
        QCOMPARE(fileMarks(note), marks);
    }
    QCOMPARE(entriesOf(m_dir->path()), (QStringList{"linked.txt", "other name.txt"}));
    QCOMPARE(entriesOf(stateFolder()), QStringList());
    QVERIFY(oldNoteCopies(note).isEmpty());
}

// On a full disk a save fails as the disk is full and loses nothing: an existing note keeps its old
// content (replaced, or rewritten in place behind a copy, which goes again), a new one is not created,
// and nothing is left beside them.
void TestNoteSaveContract::aFullDiskLosesNothing_data()
{
    QTest::addColumn<int>("names"); // 0: a new note
    QTest::newRow("a note replaced") << 1;
    QTest::newRow("a hard-linked note rewritten in place") << 2;
    QTest::newRow("a new note") << 0;
}

void TestNoteSaveContract::aFullDiskLosesNothing()
{
    QFETCH(int, names);
    const SmallFileSystem small;
    if (small.folder().isEmpty())
        QSKIP(qPrintable(small.whyNot()));
    QTemporaryDir folder(small.folder() + QStringLiteral("/full-XXXXXX"));
    QVERIFY(folder.isValid());
    const QString note = folder.filePath("note.txt");
    const QByteArray old(8 * 1024, 'o');
    QStringList expected{"filler"};
    if (names > 0) {
        writeBytes(note, old);
        expected << "note.txt";
    }
    if (names > 1) {
        QVERIFY(makeHardLink(note, folder.filePath("link.txt")));
        expected << "link.txt";
    }
    expected.sort();
    // Room for a copy of the old note, not for the new one.
    const qint64 room = 16 * 1024;
    const qint64 free = small.freeBytes();
    QVERIFY2(free > room, "the small file system is full already");
    QFile filler(folder.filePath("filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    QVERIFY(filler.write(QByteArray(free - room, 'f')) > 0);
    filler.close();

    NoteError error;
    QVERIFY(!WriteNoteFile(note, QByteArray(1024 * 1024, 'n'), &error));
    QCOMPARE(error.reason(), Reason::DiskFull);
    QCOMPARE(error.kept(), names > 0 ? Kept::OldContent : Kept::Nothing);
    QCOMPARE(entriesOf(folder.path()), expected);
    if (names > 0)
        QCOMPARE(bytesOf(note), old);
    QCOMPARE(entriesOf(stateFolder()), QStringList());
    QVERIFY(filler.remove());
}

// A copy that a killed save left is found by the note's identity, by any of its names, and a copy that
// carries another note's identity is not; the next save rewrites the note in place, keeping that identity, and leaves the copy to the
// player.
void TestNoteSaveContract::copiesOfAKilledSaveAreFoundByTheNotesIdentity()
{
    const QString note = at("n.txt");
    writeBytes(note, "half wri");
    QVERIFY(makeHardLink(note, at("second.txt")));
    const QString identity = noteIdentity(note);
    const QString copy = at(QStringLiteral("n.txt.korvane-old-%1-Ab12Cd.txt").arg(identity));
    writeBytes(copy, "whole old note");
    writeBytes(at("another.txt"), "another note");
    writeBytes(at(QStringLiteral("n.txt.korvane-old-%1-Ab12Cd.txt").arg(noteIdentity(at("another.txt")))),
               "another note's");
    QCOMPARE(oldNoteCopies(note), QStringList{copy});
    QCOMPARE(oldNoteCopies(at("second.txt")), QStringList{copy});
    QVERIFY(oldNoteCopiesMessage(note, {copy}).contains(QDir::toNativeSeparators(copy)));

    QVERIFY(QFile::remove(at("second.txt"))); // one name: only the copy forces the way
    NoteError error;
    QVERIFY2(WriteNoteFile(note, "new words", &error), qPrintable(error.message()));
    QCOMPARE(bytesOf(note), QByteArray("new words"));
    QCOMPARE(noteIdentity(note), identity);
    QCOMPARE(bytesOf(copy), QByteArray("whole old note"));
    QCOMPARE(oldNoteCopies(note), QStringList{copy});
}

// What a killed save was writing is removed by the next save of the note; a file that a live save still
// writes and a player's file of a similar name are not.
void TestNoteSaveContract::theNextSaveRemovesWhatAKilledSaveWrote()
{
    const QString note = at("n.txt");
    writeBytes(note, "old");
    QStringList kept{".n.txt.korvane-new-Ab12Cd7", ".n.txt.korvane-new-Live01", "n.txt", "x.n.txt.korvane-new-Ab12Cd"};
    kept.sort();
    for (const QString &name : kept + QStringList{".n.txt.korvane-new-Ab12Cd"})
        writeBytes(at(name), "bytes");
    std::unique_ptr<Holder> live = holdAsAnotherProgram(at(".n.txt.korvane-new-Live01"), Holder::LiveSave);
    QVERIFY(live->holding());
    NoteError error;
    QVERIFY2(WriteNoteFile(note, "new", &error), qPrintable(error.message()));
    live.reset();
    QCOMPARE(entriesOf(m_dir->path()), kept);
    QCOMPARE(bytesOf(note), QByteArray("new"));
    for (const QString &name : kept)
        if (name != "n.txt")
            QCOMPARE(bytesOf(at(name)), QByteArray("bytes"));
}

QTEST_GUILESS_MAIN(TestNoteSaveContract)
#include "tst_note_save_contract.moc"
