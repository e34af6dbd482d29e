#pragma once

#include "protocol/codec/ProfileTypes.h"
#include "tests/protocol/WireBytes.h"

#include <QByteArray>

#include <string>
#include <string_view>

namespace zav::test {

inline QByteArray toQByteArray(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string toStdString(const QByteArray& bytes)
{
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// A version-1 envelope holding one payload record and nothing else.
inline std::string frameWithPayload(int payloadField, std::string_view payload)
{
    return varintRecord(1, 1) + lengthDelimited(payloadField, payload);
}

// The two's-complement varint record of a signed 64-bit value.
inline std::string signedRecord(int fieldNumber, qint64 value)
{
    return varintRecord(fieldNumber, static_cast<std::uint64_t>(value));
}

// A profile whose every text names the wire field it belongs in ("f2" to "f35", the two
// languages "f7a" and "f7b"), so a value written to or read from the wrong field shows.
inline UserProfileDocument numberedProfile(quint64 uin)
{
    return UserProfileDocument{.uin = uin,
                               .publicEmail = "f2",
                               .nickname = "f3",
                               .firstName = "f4",
                               .lastName = "f5",
                               .gender = "f6",
                               .spokenLanguageIDs = {"f7a", "f7b"},
                               .birthDate = "f8",
                               .homepage = "f9",
                               .homeStreetAddress = "f10",
                               .homeCity = "f11",
                               .homeState = "f12",
                               .homePostalCode = "f13",
                               .homeCountry = "f14",
                               .homePhone = "f15",
                               .homeFax = "f16",
                               .homeCellular = "f17",
                               .workCompany = "f18",
                               .workDivisionDepartment = "f19",
                               .workPosition = "f20",
                               .workOccupation = "f21",
                               .workCity = "f22",
                               .workCountry = "f23",
                               .workHomepage = "f24",
                               .socialLinkedIn = "f25",
                               .socialFacebook = "f26",
                               .socialXTwitter = "f27",
                               .socialInstagram = "f28",
                               .socialTelegram = "f29",
                               .socialPlanet = "f30",
                               .socialWhatsApp = "f31",
                               .socialVK = "f32",
                               .about = "f33",
                               .socialTikTok = "f34",
                               .socialFido = "f35"};
}

// The wire profile message of numberedProfile(uin), written record by record.
inline std::string numberedProfileRecords(quint64 uin)
{
    std::string records = varintRecord(1, uin);
    for (int field = 2; field <= 35; ++field) {
        if (field == 7)
            records += lengthDelimited(7, "f7a") + lengthDelimited(7, "f7b");
        else
            // append, not literal + string: GCC 12 at -O3 warns falsely (-Wrestrict) on the latter
            records += lengthDelimited(field, std::string("f").append(std::to_string(field)));
    }
    return records;
}

} // namespace zav::test
