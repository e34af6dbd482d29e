#pragma once

#include "domain/Contact.h"
#include "domain/ContactGroup.h"

#include <optional>
#include <variant>

namespace zav {

// What the contact menu was opened on.
struct ContactMenuContext {
    struct OnContact {
        Contact contact;
    };
    // A header row; no group for the built-in "General" header or a name no group has.
    struct OnGroup {
        std::optional<ContactGroup> group;
    };
    struct OnEmptySpace {};

    std::variant<OnContact, OnGroup, OnEmptySpace> value = OnEmptySpace{};

    const Contact* contact() const
    {
        const auto* on = std::get_if<OnContact>(&value);
        return on ? &on->contact : nullptr;
    }
    const OnGroup* group() const { return std::get_if<OnGroup>(&value); }
    bool isEmptySpace() const { return std::holds_alternative<OnEmptySpace>(value); }
};

} // namespace zav
