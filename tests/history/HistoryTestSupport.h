#pragma once

#include "domain/ChatMessage.h"
#include "domain/DomainError.h"
#include "infrastructure/history/HistoryStoreFailure.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <variant>

struct sqlite3;

namespace zav::test {

inline constexpr quint64 ownerUIN = 100001;
inline constexpr quint64 alice = 200001;
inline constexpr quint64 bob = 200002;
inline constexpr quint64 carol = 200003;

// A time given in whole Unix milliseconds, the precision the history keeps.
Date atMilliseconds(qint64 milliseconds);

ChatMessage outgoing(const QString& id, quint64 peer, const QString& text, qint64 milliseconds,
                     DeliveryState delivery = DeliveryState::queued);
ChatMessage incoming(const QString& serverID, quint64 peer, const QString& text, qint64 milliseconds);
AttachmentDescriptor attachment(const QString& id);

// A second, plain SQLite connection to a history file: for building old files, planting
// rows the store would never write, and looking at what it did write.
class RawDatabase {
public:
    explicit RawDatabase(const QString& path);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Runs statements; a failure fails the current test.
    void exec(const QString& sql);
    // Every row of the result, columns joined by "|", NULL written as "<null>".
    QStringList rows(const QString& sql);
    QString value(const QString& sql);

    // The whole content of both data tables, for "nothing changed" checks.
    QStringList snapshot();

private:
    sqlite3* m_database = nullptr;
};

// Expects fn to throw exactly this HistoryStoreFailure.
void expectFailure(const std::function<void()>& fn, const HistoryStoreFailure& expected);
// Expects fn to throw a DomainError of this case.
void expectDomainError(const std::function<void()>& fn, DomainError::Case errorCase);

// A fresh folder for one test's database file.
class HistoryFolder {
public:
    QString databasePath() const { return m_directory.filePath(QStringLiteral("history.sqlite3")); }
    QString path() const { return m_directory.path(); }

private:
    QTemporaryDir m_directory;
};

} // namespace zav::test
