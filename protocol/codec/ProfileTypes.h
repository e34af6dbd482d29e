#pragma once

#include <QList>
#include <QString>

#include <array>
#include <map>
#include <optional>

namespace zav {

// The profile values that carry their own visibility and that a directory search can
// match. The raw values are the wire numbers; note that birthDate (6) comes before
// spokenLanguage (7) here, while the document holds the languages first.
enum class ProfileField : qint32 {
    publicEmail = 1,
    nickname = 2,
    firstName = 3,
    lastName = 4,
    gender = 5,
    birthDate = 6,
    spokenLanguage = 7,
    homepage = 8,
    homeStreetAddress = 9,
    homeCity = 10,
    homeState = 11,
    homePostalCode = 12,
    homeCountry = 13,
    homePhone = 14,
    homeFax = 15,
    homeCellular = 16,
    workCompany = 17,
    workDivisionDepartment = 18,
    workPosition = 19,
    workOccupation = 20,
    workCity = 21,
    workCountry = 22,
    workHomepage = 23,
    socialLinkedIn = 24,
    socialFacebook = 25,
    socialXTwitter = 26,
    socialInstagram = 27,
    socialTelegram = 28,
    socialPlanet = 29,
    socialWhatsApp = 30,
    socialVK = 31,
    about = 32,
    socialTikTok = 33,
    socialFido = 34,
};

constexpr qint32 rawValue(ProfileField field)
{
    return static_cast<qint32>(field);
}

// 1 to 34; nothing for 0, negative numbers and 35 and above.
constexpr std::optional<ProfileField> profileFieldFromRawValue(qint64 raw)
{
    if (raw < rawValue(ProfileField::publicEmail) || raw > rawValue(ProfileField::socialFido))
        return std::nullopt;
    return static_cast<ProfileField>(raw);
}

// The 34 fields in declaration order (raw 1 to 34).
constexpr std::array<ProfileField, 34> allProfileFields()
{
    std::array<ProfileField, 34> fields{};
    for (qint32 raw = 1; raw <= 34; ++raw)
        fields[static_cast<std::size_t>(raw - 1)] = static_cast<ProfileField>(raw);
    return fields;
}

// Who may see one profile value. The raw values are the wire numbers.
enum class ProfileVisibility : qint32 {
    private_ = 0,
    contacts = 1,
    public_ = 2,
};

constexpr qint32 rawValue(ProfileVisibility visibility)
{
    return static_cast<qint32>(visibility);
}

// 0, 1, 2; nothing for any other number.
constexpr std::optional<ProfileVisibility> profileVisibilityFromRawValue(qint64 raw)
{
    if (raw < rawValue(ProfileVisibility::private_) || raw > rawValue(ProfileVisibility::public_))
        return std::nullopt;
    return static_cast<ProfileVisibility>(raw);
}

constexpr std::array<ProfileVisibility, 3> allProfileVisibilities()
{
    return {ProfileVisibility::private_, ProfileVisibility::contacts, ProfileVisibility::public_};
}

// One account's profile with the visibility of its values. Fields uin to socialFido
// correspond one to one, in order, to the wire profile message.
struct UserProfileDocument {
    quint64 uin = 0;
    QString publicEmail{};
    QString nickname{};
    QString firstName{};
    QString lastName{};
    QString gender{};
    QList<QString> spokenLanguageIDs{};
    QString birthDate{};
    QString homepage{};
    QString homeStreetAddress{};
    QString homeCity{};
    QString homeState{};
    QString homePostalCode{};
    QString homeCountry{};
    QString homePhone{};
    QString homeFax{};
    QString homeCellular{};
    QString workCompany{};
    QString workDivisionDepartment{};
    QString workPosition{};
    QString workOccupation{};
    QString workCity{};
    QString workCountry{};
    QString workHomepage{};
    QString socialLinkedIn{};
    QString socialFacebook{};
    QString socialXTwitter{};
    QString socialInstagram{};
    QString socialTelegram{};
    QString socialPlanet{};
    QString socialWhatsApp{};
    QString socialVK{};
    QString about{};
    QString socialTikTok{};
    QString socialFido{};
    // At most one entry per field; a field without one has no stated visibility.
    std::map<ProfileField, ProfileVisibility> privacy{};
    quint64 revision = 0; // an update names the revision it replaces
    bool ownProfile = false;

    friend bool operator==(const UserProfileDocument& a, const UserProfileDocument& b);
};

// One directory search. The constructor clamps pageSize into 1...100; assigning pageSize
// afterwards stores the value as given.
struct DirectoryQuery {
    static constexpr quint32 minimumPageSize = 1;
    static constexpr quint32 maximumPageSize = 100;

    DirectoryQuery();
    DirectoryQuery(quint64 exactUIN, QString nickname, QString firstName, QString lastName,
                   QString publicEmail, QString cursor, quint32 pageSize, bool onlineOnly);

    quint64 exactUIN = 0; // 0 when searching by the text criteria
    QString nickname{};     // each text criterion is empty when not used
    QString firstName{};
    QString lastName{};
    QString publicEmail{};
    QString cursor{}; // the previous page's next cursor; empty for the first page
    quint32 pageSize = minimumPageSize;
    bool onlineOnly = false;

    friend bool operator==(const DirectoryQuery& a, const DirectoryQuery& b);
};

} // namespace zav
