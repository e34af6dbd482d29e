#include "app/windows/contactlist/ContactCollation.h"

#include <QLocale>

namespace zav {

const QCollator& labelCollator()
{
    static const QCollator collator = [] {
        // The POSIX locale has no collation of its own (it would order by code unit and
        // ignore the case setting); the root order of the Unicode collation stands in.
        QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        QCollator made(locale);
        made.setCaseSensitivity(Qt::CaseInsensitive);
        made.setNumericMode(false);
        made.setIgnorePunctuation(false);
        return made;
    }();
    return collator;
}

} // namespace zav
