/*
 * Gives profile documents and directory queries equality by value and makes a constructed query's
 * page size fall within its limits. Both comparisons list the members by hand and send texts
 * through text::same, so a member added to either struct is ignored by equality until it is added
 * here.
 */
#include "protocol/codec/ProfileTypes.h"

#include "domain/TextEquality.h"

#include <algorithm>

namespace zav {

namespace {

// Order counts: {"en", "de"} and {"de", "en"} differ.
bool sameTexts(const QList<QString>& a, const QList<QString>& b)
{
    // Both end iterators are given, so lists of different length compare unequal; the form without
    // b.end() would read past a shorter b.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const QString& x, const QString& y) { return text::same(x, y); });
}

} // namespace

// Stops at the first difference, starting with the account number. Privacy, revision and ownership
// count as well, so two documents with identical texts but different revisions are unequal.
bool operator==(const UserProfileDocument& a, const UserProfileDocument& b)
{
    return a.uin == b.uin && text::same(a.publicEmail, b.publicEmail) && text::same(a.nickname, b.nickname) &&
           text::same(a.firstName, b.firstName) && text::same(a.lastName, b.lastName) &&
           text::same(a.gender, b.gender) && sameTexts(a.spokenLanguageIDs, b.spokenLanguageIDs) &&
           text::same(a.birthDate, b.birthDate) && text::same(a.homepage, b.homepage) &&
           text::same(a.homeStreetAddress, b.homeStreetAddress) && text::same(a.homeCity, b.homeCity) &&
           text::same(a.homeState, b.homeState) && text::same(a.homePostalCode, b.homePostalCode) &&
           text::same(a.homeCountry, b.homeCountry) && text::same(a.homePhone, b.homePhone) &&
           text::same(a.homeFax, b.homeFax) && text::same(a.homeCellular, b.homeCellular) &&
           text::same(a.workCompany, b.workCompany) &&
           text::same(a.workDivisionDepartment, b.workDivisionDepartment) &&
           text::same(a.workPosition, b.workPosition) && text::same(a.workOccupation, b.workOccupation) &&
           text::same(a.workCity, b.workCity) && text::same(a.workCountry, b.workCountry) &&
           text::same(a.workHomepage, b.workHomepage) && text::same(a.socialLinkedIn, b.socialLinkedIn) &&
           text::same(a.socialFacebook, b.socialFacebook) && text::same(a.socialXTwitter, b.socialXTwitter) &&
           text::same(a.socialInstagram, b.socialInstagram) && text::same(a.socialTelegram, b.socialTelegram) &&
           text::same(a.socialPlanet, b.socialPlanet) && text::same(a.socialWhatsApp, b.socialWhatsApp) &&
           text::same(a.socialVK, b.socialVK) && text::same(a.about, b.about) &&
           text::same(a.socialTikTok, b.socialTikTok) && text::same(a.socialFido, b.socialFido) &&
           a.privacy == b.privacy && a.revision == b.revision && a.ownProfile == b.ownProfile;
}

// Delegates so that the clamp applies here too. The result has no criteria, no cursor and a page
// size of 1, so callers wanting larger pages must set it.
DirectoryQuery::DirectoryQuery()
    : DirectoryQuery(0, {}, {}, {}, {}, {}, minimumPageSize, false)
{
}

// The page size is corrected without an error: 0 becomes 1, 50 stays and 500 becomes 100. Inside
// the parentheses the names mean the parameters, not the members, and the texts are moved out of
// them, so code added to the body must not read those parameters.
DirectoryQuery::DirectoryQuery(quint64 exactUIN, QString nickname, QString firstName, QString lastName,
                               QString publicEmail, QString cursor, quint32 pageSize, bool onlineOnly)
    : exactUIN(exactUIN)
    , nickname(std::move(nickname))
    , firstName(std::move(firstName))
    , lastName(std::move(lastName))
    , publicEmail(std::move(publicEmail))
    , cursor(std::move(cursor))
    , pageSize(std::clamp(pageSize, minimumPageSize, maximumPageSize))
    , onlineOnly(onlineOnly)
{
}

// The cursor and page size take part, so two pages of the same search are different queries.
bool operator==(const DirectoryQuery& a, const DirectoryQuery& b)
{
    return a.exactUIN == b.exactUIN && text::same(a.nickname, b.nickname) && text::same(a.firstName, b.firstName) &&
           text::same(a.lastName, b.lastName) && text::same(a.publicEmail, b.publicEmail) &&
           text::same(a.cursor, b.cursor) && a.pageSize == b.pageSize && a.onlineOnly == b.onlineOnly;
}

} // namespace zav
