/*
 * Turns the application state into the read-only texts for the account, its sessions and its
 * blocked users. The functions keep nothing between calls, so the window calls them again at every
 * update.
 */
#include "app/windows/preferences/PreferencesSummaries.h"

#include <QStringList>

namespace zav {

QString accountSummaryText(const ApplicationState& state)
{
    // Signed out, a dash stands in for the number.
    const QString uin = state.activeUIN ? QString::number(*state.activeUIN) : QStringLiteral("—");
    return QStringLiteral("UIN: ") + uin + QStringLiteral("\nDisplay name: ") + state.displayName +
           QStringLiteral("\nHistory: separate local database for this UIN");
}

QString sessionSummaryText(const ApplicationState& state)
{
    if (state.sessions.isEmpty())
        return QStringLiteral("No session list has been loaded.");
    QStringList lines;
    for (const SessionInfo& session : state.sessions)
        lines << (session.current ? session.clientName + QStringLiteral(" — current") : session.clientName);
    return lines.join(QLatin1Char('\n'));
}

QString blockedSummaryText(const ApplicationState& state)
{
    if (state.blockedUINs.empty())
        return QStringLiteral("No blocked users.");
    QStringList entries;
    // The set is ordered, so the numbers come out ascending.
    for (const quint64 uin : state.blockedUINs) {
        const QString number = QString::number(uin);
        // Blocked users need not be contacts; one who is not is listed by number alone.
        const auto contact = std::find_if(state.contacts.cbegin(), state.contacts.cend(),
                                          [uin](const Contact& candidate) { return candidate.uin == uin; });
        if (contact == state.contacts.cend()) {
            entries << number;
            continue;
        }
        // The user's own alias wins over the contact's display name: alias "Sam" for 1001 gives
        // "Sam (1001)", and the number keeps equal names apart.
        const QString label = contact->localAlias.isEmpty() ? contact->displayName : contact->localAlias;
        entries << label + QStringLiteral(" (") + number + QLatin1Char(')');
    }
    return entries.join(QStringLiteral(", "));
}

} // namespace zav
