#pragma once

// A process's resident memory as Linux reports it in /proc/<pid>/status.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace zav::test {

// Built with the address sanitizer: several times slower, and holding freed memory back for
// a while.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool underAddressSanitizer = true;
#else
inline constexpr bool underAddressSanitizer = false;
#endif
#else
inline constexpr bool underAddressSanitizer = false;
#endif

// Whether a peak says how much a piece of work held.
inline constexpr bool peakMemoryIsMeasurable = !underAddressSanitizer;

struct ResidentMemory {
    qint64 peakKilobytes = 0;     // VmHWM: the most it has held since it started or the last reset
    qint64 residentKilobytes = 0; // VmRSS: what it holds now
};

// Nothing when the status cannot be read.
inline std::optional<ResidentMemory> residentMemory(const QString& pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    ResidentMemory memory;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const qint64 kilobytes = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        if (line.startsWith("VmHWM:"))
            memory.peakKilobytes = kilobytes;
        else if (line.startsWith("VmRSS:"))
            memory.residentKilobytes = kilobytes;
    }
    return memory;
}

// Starts a process's peak over from what it holds now, so that the peak of one piece of
// work can be read after it; false where the system does not allow it.
inline bool resetPeakResidentMemory(const QString& pid = QStringLiteral("self"))
{
    QFile clearRefs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

} // namespace zav::test
