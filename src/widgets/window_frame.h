#pragma once
// The fixed frame of a window that the window manager shows without decorations: a dark outer line and a
// raised edge inside it, drawn along every side of the widget, which covers the whole window behind its
// client area. The face colour fills the rest of its width.
#include <QWidget>

class WindowFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int thickness = 3;

    explicit WindowFrame(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
};
