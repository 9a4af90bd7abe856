#pragma once
// What the player sees of a live window's buttons, edit boxes and colour picker: their pixels, cut from a
// grab of the whole window, so that whatever shows through around a control's rounded corners counts.
// The picker's swatch, which shows the picker's colour, is blanked out.
#include "app/live_window.h"
#include "widgets/colour_picker.h"

#include <QImage>
#include <QMap>
#include <QPainter>
#include <QTest>

inline QMap<QString, QImage> controlLooks(LiveWindow *window)
{
    const QImage shot = window->grab().toImage();
    QMap<QString, QImage> looks;
    for (const ControlDef &cd : window->def().controls) {
        if (cd.kind != ControlKind::Button && cd.kind != ControlKind::EditBox && cd.kind != ControlKind::ColourPicker)
            continue;
        auto *control = qobject_cast<QWidget *>(window->control(cd.name));
        QImage image = shot.copy(QRect(control->mapTo(window, QPoint()), control->size()));
        if (auto *picker = qobject_cast<ColourPicker *>(control))
            QPainter(&image).fillRect(picker->swatchRect(), Qt::magenta);
        looks.insert(cd.nameString(), image);
    }
    return looks;
}

// Fails naming the first control whose pixels changed, and how many of them did.
inline void compareLooks(const QMap<QString, QImage> &after, const QMap<QString, QImage> &before)
{
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const QImage &a = after[it.key()];
        const QImage &b = it.value();
        QCOMPARE(a.size(), b.size());
        int changed = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                changed += a.pixel(x, y) != b.pixel(x, y);
        QVERIFY2(changed == 0, qPrintable(QStringLiteral("%1: %2 pixels changed").arg(it.key()).arg(changed)));
    }
}
