// Saving a note on Windows through the notepad's file layer against the least a careful Windows save
// does with the same bytes in the same run: write and flush a new file beside the note, then
// ReplaceFileW. The layer adds the claim and lock of the note, its access, owner and attributes on the
// new file, the backup name, the flush of the note after the swap and the backup's removal. Measured in
// pairs, the side that goes first alternating, without any other program holding the files.
// Usage: note_save_win [megabytes] [pairs]
#include "figure.h"
#include "notepad/note_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::wstring native(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool writeFile(const std::wstring &path, const QByteArray &bytes, DWORD disposition)
{
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
            && written == DWORD(bytes.size()) && ::FlushFileBuffers(file);
    ::CloseHandle(file);
    return ok;
}

// The baseline: a new file written and flushed beside the note, which takes its place.
bool plainSave(const QString &note, const QByteArray &bytes)
{
    const std::wstring target = native(note), fresh = native(note + QStringLiteral(".new"));
    return writeFile(fresh, bytes, CREATE_NEW)
            && ::ReplaceFileW(target.c_str(), fresh.c_str(), nullptr, 0, nullptr, nullptr);
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const qsizetype megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    QTemporaryDir dir;
    const QString layerNote = dir.filePath(QStringLiteral("layer.txt"));
    const QString plainNote = dir.filePath(QStringLiteral("plain.txt"));
    const QByteArray bytes = (QByteArray(62, 'x') + "\r\n").repeated((megabytes << 20) / 64);
    if (!writeFile(native(layerNote), "old", CREATE_NEW) || !writeFile(native(plainNote), "old", CREATE_NEW)) {
        std::fprintf(stderr, "cannot write the notes in %s\n", qPrintable(dir.path()));
        return 1;
    }
    std::printf("note: %lld MiB, %d pairs, temporary folder %s\n", static_cast<long long>(megabytes), pairs,
                qPrintable(dir.path()));

    std::vector<double> layer, plain;
    const auto timed = [](const std::function<bool()> &save) {
        QElapsedTimer timer;
        timer.start();
        const bool saved = save();
        return saved ? timer.nsecsElapsed() / 1e6 : -1.0;
    };
    const auto layerSave = [&] {
        notepad::NoteError error;
        const bool saved = notepad::WriteNoteFile(layerNote, bytes, &error);
        if (!saved)
            std::fprintf(stderr, "%s\n", qPrintable(error.message()));
        return saved;
    };
    const auto baseSave = [&] { return plainSave(plainNote, bytes); };
    // The first pair warms the file system and the caches up and is not counted.
    for (int pair = 0; pair <= pairs; ++pair) {
        const bool layerFirst = pair % 2 == 0;
        const std::function<bool()> layerSide = layerSave, baseSide = baseSave;
        const double first = timed(layerFirst ? layerSide : baseSide);
        const double second = timed(layerFirst ? baseSide : layerSide);
        if (first < 0 || second < 0) {
            std::fprintf(stderr, "a save failed in %s\n", qPrintable(dir.path()));
            return 1;
        }
        if (pair == 0)
            continue;
        layer.push_back(layerFirst ? first : second);
        plain.push_back(layerFirst ? second : first);
    }
    std::printf("save  layer %8.1f ms   baseline %8.1f ms   (medians of %d pairs, target <= 1.30x)\n",
                medianOf(layer), medianOf(plain), pairs);
    printFigure("note.save", "ms", layer, plain, 1.30);
    return 0;
}
