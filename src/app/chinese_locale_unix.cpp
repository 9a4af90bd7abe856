// Qt's system locale on Linux: Qt reads it from the environment once, when the application starts.
#include "app/start_up.h"

#include <QByteArray>
#include <QtGlobal>

#include <clocale>

void chooseChineseLocale()
{
    // The C library takes the user's locale now, as Qt would; where zh_CN is not installed, Qt's own
    // setlocale() with the environment below then fails and leaves it so.
    std::setlocale(LC_ALL, "");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    qputenv("LANGUAGE", "zh_CN");
}
