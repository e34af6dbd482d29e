/*
 * Produces random identifiers with Qt's generator, unbraced and in lower case.
 */
#include "platform/core/Uuid.h"

#include <QUuid>

namespace zav {

QString makeLowercaseUuid()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
}

} // namespace zav
