#pragma once

#include <QDateTime>
#include <QString>

namespace zav {

// A temporary folder only this user can enter (0700), holding files only this user can
// read (0600 from their first byte): voice recordings, pasted screenshots, playback copies.
// Failures throw FileSystemError.
class PrivateTemporaryFolder {
public:
    // Files older than this are left over from an earlier run.
    static constexpr qint64 staleAfterSeconds = 24 * 60 * 60;

    // The folder "murvale-<uid>" inside `parentPath`.
    explicit PrivateTemporaryFolder(const QString& parentPath);
    // Inside the user's runtime folder when there is one, else the system temporary folder.
    static PrivateTemporaryFolder forCurrentUser();

    const QString& path() const { return m_path; }

    // Creates the folder, or checks that the one there is a real folder owned by this user
    // and makes it private again; then removes the files that have gone stale by `now`.
    void prepare(const QDateTime& now = QDateTime::currentDateTimeUtc()) const;

    // Creates a new, empty, owner-only file named "<stem>-<random>.<suffix>" and returns its path.
    QString createFile(const QString& stem, const QString& suffix) const;

    // Removes the files last modified before `cutoff`; returns how many were removed.
    int removeFilesModifiedBefore(const QDateTime& cutoff) const;

private:
    QString m_path;
};

} // namespace zav
