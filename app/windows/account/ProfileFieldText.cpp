/*
 * Gives callers one text view of a profile document, whatever type a field has inside it. A switch
 * maps a text field to a pointer to the matching document member, and the getter and the setter
 * both go through that pointer. The spoken languages are a list, so both functions handle them
 * before the lookup and convert with the join and split functions below.
 */
#include "app/windows/account/ProfileFieldText.h"

namespace zav {
namespace {

// The document's text member for every field but the language list.
QString UserProfileDocument::*textMember(ProfileField field)
{
    // Without a default label, compilers that check switches over enums can warn when a new
    // enumerator has no case here.
    switch (field) {
    case ProfileField::publicEmail: return &UserProfileDocument::publicEmail;
    case ProfileField::nickname: return &UserProfileDocument::nickname;
    case ProfileField::firstName: return &UserProfileDocument::firstName;
    case ProfileField::lastName: return &UserProfileDocument::lastName;
    case ProfileField::gender: return &UserProfileDocument::gender;
    case ProfileField::birthDate: return &UserProfileDocument::birthDate;
    // The languages are a list, which a pointer to a QString member cannot name, so callers must
    // branch on this field first.
    case ProfileField::spokenLanguage: return nullptr;
    case ProfileField::homepage: return &UserProfileDocument::homepage;
    case ProfileField::homeStreetAddress: return &UserProfileDocument::homeStreetAddress;
    case ProfileField::homeCity: return &UserProfileDocument::homeCity;
    case ProfileField::homeState: return &UserProfileDocument::homeState;
    case ProfileField::homePostalCode: return &UserProfileDocument::homePostalCode;
    case ProfileField::homeCountry: return &UserProfileDocument::homeCountry;
    case ProfileField::homePhone: return &UserProfileDocument::homePhone;
    case ProfileField::homeFax: return &UserProfileDocument::homeFax;
    case ProfileField::homeCellular: return &UserProfileDocument::homeCellular;
    case ProfileField::workCompany: return &UserProfileDocument::workCompany;
    case ProfileField::workDivisionDepartment: return &UserProfileDocument::workDivisionDepartment;
    case ProfileField::workPosition: return &UserProfileDocument::workPosition;
    case ProfileField::workOccupation: return &UserProfileDocument::workOccupation;
    case ProfileField::workCity: return &UserProfileDocument::workCity;
    case ProfileField::workCountry: return &UserProfileDocument::workCountry;
    case ProfileField::workHomepage: return &UserProfileDocument::workHomepage;
    case ProfileField::socialLinkedIn: return &UserProfileDocument::socialLinkedIn;
    case ProfileField::socialFacebook: return &UserProfileDocument::socialFacebook;
    case ProfileField::socialXTwitter: return &UserProfileDocument::socialXTwitter;
    case ProfileField::socialInstagram: return &UserProfileDocument::socialInstagram;
    case ProfileField::socialTelegram: return &UserProfileDocument::socialTelegram;
    case ProfileField::socialPlanet: return &UserProfileDocument::socialPlanet;
    case ProfileField::socialWhatsApp: return &UserProfileDocument::socialWhatsApp;
    case ProfileField::socialVK: return &UserProfileDocument::socialVK;
    case ProfileField::about: return &UserProfileDocument::about;
    case ProfileField::socialTikTok: return &UserProfileDocument::socialTikTok;
    case ProfileField::socialFido: return &UserProfileDocument::socialFido;
    }
    // Reached for a value that matches no enumerator above; callers have to test for null before
    // they apply the pointer.
    return nullptr;
}

} // namespace

QString profileFieldText(const UserProfileDocument& document, ProfileField field)
{
    if (field == ProfileField::spokenLanguage)
        return joinedLanguages(document.spokenLanguageIDs);
    QString UserProfileDocument::*member = textMember(field);
    // A null member pointer cannot be applied to a document, so a field without text reads as an
    // empty string.
    return member ? document.*member : QString();
}

void setProfileFieldText(UserProfileDocument& document, ProfileField field, const QString& text)
{
    if (field == ProfileField::spokenLanguage) {
        // The whole list is replaced, so an empty text leaves no languages.
        document.spokenLanguageIDs = splitLanguages(text);
        return;
    }
    // With a null member the document stays as it was.
    if (QString UserProfileDocument::*member = textMember(field))
        document.*member = text;
}

QString joinedLanguages(const QList<QString>& identifiers)
{
    return identifiers.join(QStringLiteral(", "));
}

QList<QString> splitLanguages(const QString& text)
{
    QList<QString> identifiers;
    // The split keeps empty parts, so "en, ,de," comes apart as "en", " ", "de" and "", of which
    // "en" and "de" remain. Order and duplicates are kept.
    for (const QString& part : text.split(QLatin1Char(','))) {
        const QString identifier = part.trimmed();
        if (!identifier.isEmpty())
            identifiers.append(identifier);
    }
    return identifiers;
}

} // namespace zav
