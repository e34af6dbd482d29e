/*
 * Supplies preview data from function-local statics: the first call of an accessor builds its
 * value, and later calls return the same one. The fixtures are tied together by repeated values,
 * which must be changed together. The number 100009 joins the first contact to the only
 * conversation, the shared group id joins the contacts to their group, and 100004 is both the
 * sender of the authorization request and the first directory result, under one first name.
 */
#include "domain/SyntheticData.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace zav::SyntheticData {

namespace {

// Functions rather than namespace constants, so that fixtures built during another
// file's static initialisation never see them unconstructed.
QString friendsGroupID()
{
    return QStringLiteral("preview-friends");
}

QString requesterFirstName()
{
    return QStringLiteral("Ottilie");
}

Contact previewContact(quint64 uin, const QString& name, PresenceStatus presence, bool birthdayToday,
                       bool mobileOnline)
{
    // The fields that no fixture varies are fixed here: an empty local alias, the one preview
    // group and no unread messages.
    return Contact{uin, name, QString(), friendsGroupID(), presence, birthdayToday, mobileOnline, 0};
}

Date fromUnixSeconds(double seconds)
{
    return Date::fromSecondsSince1970(seconds);
}

} // namespace

Date referenceDate()
{
    static const Date date = [] {
        // Noon on the local clock, so the moment itself depends on the zone: 1767268800 Unix
        // seconds in UTC, but 1767261600 where the clock is two hours ahead.
        const QDateTime local(QDate(2026, 1, 1), QTime(12, 0), Qt::LocalTime);
        return local.isValid() ? Date::fromDateTime(local) : Date::fromSecondsSince1970(0);
    }();
    return date;
}

const QList<ContactGroup>& groups()
{
    static const QList<ContactGroup> fixture{
        ContactGroup{friendsGroupID(), QStringLiteral("Friends"), 10},
    };
    return fixture;
}

const QList<Contact>& contacts()
{
    // Each contact has a different presence, and only the first has the birthday and mobile flags
    // set, so both values of each flag occur.
    static const QList<Contact> fixture{
        previewContact(100009, QStringLiteral("Mirela"), PresenceStatus::online, true, true),
        previewContact(100010, QStringLiteral("Anselm"), PresenceStatus::away, false, false),
        previewContact(100011, QStringLiteral("Teodora"), PresenceStatus::doNotDisturb, false, false),
        previewContact(100012, QStringLiteral("Kasimir"), PresenceStatus::offline, false, false),
    };
    return fixture;
}

const Conversations& conversations()
{
    // The map key and the number inside both messages must agree. The second message is 60 seconds
    // after the first, so the list order is also the time order.
    static const Conversations fixture{
        {100009,
         {
             ChatMessage{QStringLiteral("visual-incoming"), QStringLiteral("visual-server-incoming"), 100009, false,
                         QStringLiteral("Hello from the local UI preview."), referenceDate(),
                         DeliveryState::recipientDelivered, {}, std::nullopt},
             ChatMessage{QStringLiteral("visual-outgoing"), QStringLiteral("visual-server-outgoing"), 100009, true,
                         QStringLiteral("This text is not sent or stored."), referenceDate().addingSeconds(60),
                         DeliveryState::recipientDelivered, {}, std::nullopt},
         }},
    };
    return fixture;
}

const QList<AuthorizationRequest>& authorizationRequests()
{
    static const QList<AuthorizationRequest> fixture{
        AuthorizationRequest{QStringLiteral("fixture-authorization-1"), 100004, requesterFirstName(),
                             QStringLiteral("Synthetic authorization request")},
    };
    return fixture;
}

// Both sessions expire 31536000 seconds (365 days) after their creation and were last seen 691200
// seconds (8 days) after it; the second lies exactly one day before the first throughout.
const QList<SessionInfo>& sessions()
{
    // A session is listed under the name its client introduced itself by; this client keeps
    // the protocol identity servers know it by, so the mock lists it the way a server would.
    static const QList<SessionInfo> fixture{
        SessionInfo{QStringLiteral("fixture-current"), QStringLiteral("Murvale Linux (local mock)"),
                    fromUnixSeconds(1785542400), fromUnixSeconds(1817078400), fromUnixSeconds(1786233600), true},
        SessionInfo{QStringLiteral("fixture-windows"), QStringLiteral("Murvale Windows (synthetic)"),
                    fromUnixSeconds(1785456000), fromUnixSeconds(1816992000), fromUnixSeconds(1786147200), false},
    };
    return fixture;
}

const QList<DirectoryResult>& directoryResults()
{
    // The second entry covers the sparse case: it has no presence at all, which is different from
    // being offline, and its names are not in Latin script.
    static const QList<DirectoryResult> fixture{
        DirectoryResult{100004, requesterFirstName(), requesterFirstName(), QStringLiteral("Brandvik"), QString(),
                        PresenceStatus::online, true},
        DirectoryResult{100005, QStringLiteral("Privacy Fixture"), QStringLiteral("Злата"),
                        QStringLiteral("Вересаева"), QString(), std::nullopt, false},
    };
    return fixture;
}

} // namespace zav::SyntheticData
