// Qt's system locale on Windows: Qt asks the system for the user's formats (dates, digits, names), and
// an environment such as the Linux build's would change no more than the language it reports. A system
// locale of the program's own stands in for the system's from the start; it answers nothing itself, so
// every answer comes from Qt's own data for zh_CN, as on Linux.
#include "app/start_up.h"

#include <QLocale>
#include <QVariant>
#include <QtCore/private/qlocale_p.h>

namespace {

class ChineseSystemLocale : public QSystemLocale {
public:
    QVariant query(QueryType, QVariant) const override { return {}; }
    QLocale fallbackLocale() const override { return QLocale(QLocale::Chinese, QLocale::China); }
};

}

void chooseChineseLocale()
{
    // Qt takes the first system locale made as the system's; it stays until the program ends.
    static const ChineseSystemLocale chinese;
}
