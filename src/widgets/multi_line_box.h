#pragma once
// The multi-line box: a plain text edit that pastes only text. Qt 6.4's own paste looks at the first
// format the clipboard offers without checking that there is one, so a paste from an empty clipboard
// (Ctrl+V, Shift+Insert, a middle click with no selection, or the context menu's paste once the owner
// has gone) ended the program, and the unsaved note with it. This box asks for the text alone and
// inserts nothing when there is none.
#include <QPlainTextEdit>

class MultiLineBox : public QPlainTextEdit {
public:
    explicit MultiLineBox(QWidget *parent = nullptr);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
};
