/*
 * Time conversions and file handling for the voice windows. Paths are only composed here; the
 * folder must have been prepared before a file is created at one of them. Failures that matter are
 * thrown as FileSystemError, while removing a file reports nothing.
 */
#include "app/windows/voice/VoiceFiles.h"

#include "platform/core/FileSystemError.h"
#include "platform/core/PrivateTemporaryFolder.h"
#include "platform/core/Uuid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <cmath>

namespace zav {

QString voiceDurationText(quint32 milliseconds)
{
    // Part seconds are cut off, not rounded: 59999 ms is "0:59".
    return QStringLiteral("%1:%2").arg(milliseconds / 60000).arg(milliseconds / 1000 % 60, 2, 10, QLatin1Char('0'));
}

quint32 voiceMilliseconds(double seconds)
{
    // Infinity also becomes 0 here, not the maximum.
    if (!std::isfinite(seconds))
        return 0;
    const double milliseconds = std::round(seconds * 1000.0);
    // Clamped while still a double, because casting a negative or too large value to quint32 is
    // undefined. 700 seconds gives 600000.
    return static_cast<quint32>(std::clamp(milliseconds, 0.0, static_cast<double>(maximumVoiceMilliseconds)));
}

QString privateTemporaryPath(const QString& prefix, const QString& suffix)
{
    return QDir(PrivateTemporaryFolder::forCurrentUser().path()).filePath(prefix + makeLowercaseUuid() + suffix);
}

void preparePrivateTemporaryFolder()
{
    PrivateTemporaryFolder::forCurrentUser().prepare();
}

void removeLeftoverTemporaryFiles()
{
    const PrivateTemporaryFolder folder = PrivateTemporaryFolder::forCurrentUser();
    // The cutoff below lies a day ahead, so files written just now count as older too.
    folder.prepare();
    // No other instance runs, so nothing in the folder is in use.
    folder.removeFilesModifiedBefore(QDateTime::currentDateTimeUtc().addDays(1));
}

void writeNewPrivateFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Created exclusively and owner-only from its first byte.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw FileSystemError::writeFile(path, file.errorString());
    // The write may only fill QFile's buffer, so a full disk can first show up in the flush.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Read first, since closing and removing can replace the error text.
        const QString reason = file.errorString();
        file.close();
        file.remove();
        throw FileSystemError::writeFile(path, reason);
    }
    file.close();
}

void removeFileQuietly(const QString& path)
{
    if (!path.isEmpty())
        QFile::remove(path);
}

QString cleanedFileName(const QString& name, const QString& fallback)
{
    QString cleaned = name;
    // Both separators count on every system: "a\b/c.m4a" becomes "c.m4a".
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    cleaned = cleaned.section(QLatin1Char('/'), -1);
    cleaned.removeIf([](QChar c) {
        return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format;
    });
    // A leading dot hides the file or, as "..", names the folder above.
    qsizetype start = 0;
    // Dots and spaces are skipped together, so ". .x" becomes "x" and ".." leaves nothing, which
    // gives the fallback.
    while (start < cleaned.size() && (cleaned.at(start) == QLatin1Char('.') || cleaned.at(start).isSpace()))
        ++start;
    cleaned = cleaned.mid(start).trimmed();
    return cleaned.isEmpty() ? fallback : cleaned;
}

} // namespace zav
