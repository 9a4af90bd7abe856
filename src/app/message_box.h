#pragma once
// Message boxes that the player cannot miss: in front of the window they concern and with the focus,
// also when that window stays above other programs.
#include <QMessageBox>

class QWidget;

// Shows a box with one OK button over `concerned` (any widget of the window it is about, or null when
// there is none) and waits until the player closes it.
void showMessageInFront(QMessageBox::Icon icon, QWidget *concerned, const QString &title, const QString &text);
