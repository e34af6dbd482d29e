#include "infrastructure/accounts/AccountRegistryFile.h"

#include "domain/Limits.h"
#include "infrastructure/accounts/AccountRegistryJson.h"
#include "platform/core/FileSystemError.h"
#include "platform/core/OwnerOnlyPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace zav {

namespace {

const QString productFolderName = QStringLiteral("ZAV2");
const QString fileName = QStringLiteral("accounts.json");

// Marking a folder as excluded from backups has no counterpart on Linux desktops.
void excludeFromBackups(const QString&) {}

} // namespace

AccountRegistryFile::AccountRegistryFile(QString filePath, Clock clock)
    : m_filePath(std::move(filePath))
    , m_clock(std::move(clock))
{
}

QString AccountRegistryFile::defaultFilePath()
{
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty())
        throw FileSystemError::locateFolder(QStringLiteral("GenericDataLocation"), {});
    owner_only::createFolders(dataFolder);
    return QDir(dataFolder).filePath(productFolderName + u'/' + fileName);
}

AccountRegistryState AccountRegistryFile::load() const
{
    if (!QFileInfo::exists(m_filePath))
        return {};
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError::readFile(m_filePath, file.errorString());
    const QByteArray contents = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileSystemError::readFile(m_filePath, file.errorString());

    AccountRegistryState state = account_registry_json::decode(contents);
    for (const LocalAccount& account : std::as_const(state.accounts)) {
        if (!ZAV2Limits::isValidUIN(account.uin))
            throw AccountRegistryError::malformedState();
    }
    if (state.activeUIN) {
        const bool saved = std::any_of(state.accounts.cbegin(), state.accounts.cend(),
                                       [&](const LocalAccount& account) { return account.uin == *state.activeUIN; });
        if (!saved)
            throw AccountRegistryError::malformedState();
    }
    return state;
}

AccountRegistryState AccountRegistryFile::remember(quint64 uin, const QString& displayName, bool makeActive)
{
    if (!ZAV2Limits::isValidUIN(uin))
        throw AccountRegistryError::invalidUIN();
    AccountRegistryState state = load();

    const Date now = m_clock();
    const auto existing = std::find_if(state.accounts.begin(), state.accounts.end(),
                                       [uin](const LocalAccount& account) { return account.uin == uin; });
    if (existing != state.accounts.end()) {
        existing->displayName = displayName;
        existing->lastUsedAt = now;
    } else {
        state.accounts.append(LocalAccount{uin, displayName, now});
    }
    std::stable_sort(state.accounts.begin(), state.accounts.end(),
                     [](const LocalAccount& a, const LocalAccount& b) { return a.lastUsedAt > b.lastUsedAt; });
    // Sorted on the full time, so an account used later within the same second still goes
    // first; then whole seconds, as the file keeps them, so the state returned is the one
    // read back.
    for (LocalAccount& account : state.accounts)
        account.lastUsedAt = Date::fromSecondsSince1970(std::floor(account.lastUsedAt.secondsSince1970()));
    if (makeActive)
        state.activeUIN = uin;

    save(state);
    return state;
}

AccountRegistryState AccountRegistryFile::setActive(std::optional<quint64> uin)
{
    AccountRegistryState state = load();
    if (uin) {
        const bool saved = std::any_of(state.accounts.cbegin(), state.accounts.cend(),
                                       [&](const LocalAccount& account) { return account.uin == *uin; });
        if (!saved)
            throw AccountRegistryError::invalidUIN();
    }
    state.activeUIN = uin;
    save(state);
    return state;
}

AccountRegistryState AccountRegistryFile::remove(quint64 uin)
{
    AccountRegistryState state = load();
    state.accounts.removeIf([uin](const LocalAccount& account) { return account.uin == uin; });
    if (state.activeUIN == uin) {
        if (state.accounts.isEmpty())
            state.activeUIN.reset();
        else
            state.activeUIN = state.accounts.first().uin;
    }
    save(state);
    return state;
}

void AccountRegistryFile::save(const AccountRegistryState& state)
{
    const QString folder = QFileInfo(m_filePath).absolutePath();
    // Owner-only, like every folder of the data tree (also one an earlier version made with
    // the umask's permissions): others may neither list nor replace what is in it.
    owner_only::createFolders(folder);
    owner_only::tightenFolder(folder);
    excludeFromBackups(folder);

    const QByteArray contents = account_registry_json::encode(state);

    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError::writeFile(m_filePath, file.errorString());
    // Owner-only before the first byte: the new file is still unnamed (or an empty
    // temporary) here, and it replaces the old one with these permissions. A failure
    // here is ignored.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(contents) != contents.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileSystemError::writeFile(m_filePath, reason);
    }
    if (!file.commit())
        throw FileSystemError::writeFile(m_filePath, file.errorString());
}

} // namespace zav
