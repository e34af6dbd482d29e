/*
 * Turns messages, application state, image sizes and errors into the words and measures that
 * dialogs show. The functions keep no state between calls. Message times follow the user's locale
 * and time zone, while file names and error descriptions are left to shared helpers.
 */
#include "app/shell/DialogTexts.h"

#include "app/windows/voice/VoiceFiles.h"
#include "app/store/ErrorDescription.h"

#include "platform/core/UnicodeText.h"

#include <QLocale>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace zav {

namespace {

constexpr qsizetype reportPreviewLength = 70;

// The first characters of a text, counted as the user sees them (a flag or an accented
// letter is one character), so no character is cut in half.
QString firstCharacters(const QString& text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    // The finder gives -1 once it has passed the end, so a text with fewer characters than asked
    // for comes back whole.
    for (qsizetype taken = 0; taken < count; ++taken) {
        end = finder.toNextBoundary();
        if (end == -1)
            return text;
    }
    return text.left(end);
}

} // namespace

QString reportMessageChoice(const ChatMessage& message)
{
    QString text = message.text;
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A text of exactly 70 characters stays whole; a longer one keeps 70 and gains the ellipsis on
    // top.
    if (unicode::characterCount(text) > reportPreviewLength)
        text = firstCharacters(text, reportPreviewLength) + QChar(0x2026);
    const QString time = QLocale().toString(message.timestamp.toDateTime().toLocalTime().time(), QLocale::ShortFormat);
    return QStringLiteral("Message at ") + time + QStringLiteral(": ") + text;
}

QStringList reportMessageChoices(const QList<ChatMessage>& messages)
{
    // This entry shifts the others by one: with three messages, choice 1 is the message at index 2
    // and choice 3 the one at index 0.
    QStringList choices{QStringLiteral("Report this user without a message")};
    for (auto message = messages.crbegin(); message != messages.crend(); ++message)
        choices.append(reportMessageChoice(*message));
    return choices;
}

QString connectionDiagnosticsText(const ApplicationState& state)
{
    // Every state but online, one still connecting included, reads as "Not online".
    const bool online = state.connection.kind() == ConnectionState::Case::online;
    return QStringLiteral("Mode: ") + (state.mockMode ? QStringLiteral("Local mock") : QStringLiteral("Secure service")) +
           QStringLiteral("\nConnection: ") + (online ? QStringLiteral("Online") : QStringLiteral("Not online")) +
           QStringLiteral("\nAutomatic reconnection: enabled\nTLS verification: required for non-loopback services");
}

bool isDeletionConfirmed(const QString& password, const QString& confirmation)
{
    // The word is compared as typed: "delete" or "DELETE" with a trailing space does not confirm.
    return !password.isEmpty() && confirmation == QStringLiteral("DELETE");
}

QSize imagePreviewSize(QSize imageSize)
{
    const double width = imageSize.width();
    const double height = imageSize.height();
    // The smallest factor wins, so both limits hold and the proportions stay: 1040 × 420 gives 0.5
    // and becomes 520 × 210. Raising each side to at least 1 avoids dividing by zero for an empty
    // size.
    const double scale = std::min({1.0, 520.0 / std::max(width, 1.0), 420.0 / std::max(height, 1.0)});
    return QSize(static_cast<int>(std::floor(width * scale)), static_cast<int>(std::floor(height * scale)));
}

QString attachmentSaveName(const QString& fileName)
{
    return cleanedFileName(fileName, QStringLiteral("attachment"));
}

QString errorAlertText(const std::exception_ptr& error)
{
    return describeError(error).text;
}

} // namespace zav
