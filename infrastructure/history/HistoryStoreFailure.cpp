/*
 * Builds the what() text once, after m_operation has taken the label, so what() only returns a
 * stored pointer.
 */
#include "infrastructure/history/HistoryStoreFailure.h"

#include <utility>

namespace zav {

HistoryStoreFailure::HistoryStoreFailure(QString operation, int sqliteCode)
    : m_operation(std::move(operation)),
      m_sqliteCode(sqliteCode),
      m_description("history store failure: " + m_operation.toUtf8() + " ("
                    + QByteArray::number(sqliteCode) + ")")
{
}

} // namespace zav
