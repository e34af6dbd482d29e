#pragma once

#include <QString>

#include <exception>

namespace zav {

// The store's own error sets. Each is compared by its case alone. caseName() is the bare
// case name that the coordinator's failure alert shows; what() is the user-facing text where
// the set has one, else the case name.

// The store's own refusals and failures of work bound to the signed-in account's mode,
// history, registry or session. No user-facing text: windows show the case name.
class ClientModeError : public std::exception {
public:
    enum class Case {
        realServiceDisabled,
        historyUnavailable,
        accountRegistryUnavailable,
        invalidContactEdit,
        authenticatedSessionUnavailable,
        serverConfirmedLocalCleanupFailed,
    };

    explicit ClientModeError(Case errorCase) noexcept : m_case(errorCase) {}

    static ClientModeError realServiceDisabled() noexcept { return ClientModeError(Case::realServiceDisabled); }
    static ClientModeError historyUnavailable() noexcept { return ClientModeError(Case::historyUnavailable); }
    static ClientModeError accountRegistryUnavailable() noexcept
    {
        return ClientModeError(Case::accountRegistryUnavailable);
    }
    static ClientModeError invalidContactEdit() noexcept { return ClientModeError(Case::invalidContactEdit); }
    static ClientModeError authenticatedSessionUnavailable() noexcept
    {
        return ClientModeError(Case::authenticatedSessionUnavailable);
    }
    static ClientModeError serverConfirmedLocalCleanupFailed() noexcept
    {
        return ClientModeError(Case::serverConfirmedLocalCleanupFailed);
    }

    Case errorCase() const noexcept { return m_case; }
    const char* caseName() const noexcept;
    const char* what() const noexcept override;

    friend bool operator==(const ClientModeError& a, const ClientModeError& b) noexcept { return a.m_case == b.m_case; }

private:
    Case m_case;
};

// Why a change of the server-side privacy settings did not go through. No
// user-facing text: windows show the case name.
class PrivacyUpdateError : public std::exception {
public:
    enum class Case {
        unavailable,
        conflict,
        notConfirmed,
        connectionChanged,
    };

    explicit PrivacyUpdateError(Case errorCase) noexcept : m_case(errorCase) {}

    static PrivacyUpdateError unavailable() noexcept { return PrivacyUpdateError(Case::unavailable); }
    static PrivacyUpdateError conflict() noexcept { return PrivacyUpdateError(Case::conflict); }
    static PrivacyUpdateError notConfirmed() noexcept { return PrivacyUpdateError(Case::notConfirmed); }
    static PrivacyUpdateError connectionChanged() noexcept { return PrivacyUpdateError(Case::connectionChanged); }

    Case errorCase() const noexcept { return m_case; }
    const char* caseName() const noexcept;
    const char* what() const noexcept override;

    friend bool operator==(const PrivacyUpdateError& a, const PrivacyUpdateError& b) noexcept
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

// Refusals of the directory and of other operations that need the connection online.
class DirectoryOperationError : public std::exception {
public:
    enum class Case {
        missingCriteria,
        offline,
        invalidAuthorizationMessage,
    };

    explicit DirectoryOperationError(Case errorCase) noexcept : m_case(errorCase) {}

    static DirectoryOperationError missingCriteria() noexcept { return DirectoryOperationError(Case::missingCriteria); }
    static DirectoryOperationError offline() noexcept { return DirectoryOperationError(Case::offline); }
    static DirectoryOperationError invalidAuthorizationMessage() noexcept
    {
        return DirectoryOperationError(Case::invalidAuthorizationMessage);
    }

    Case errorCase() const noexcept { return m_case; }
    const char* caseName() const noexcept;
    // The user-facing description, exactly as the windows show it.
    QString description() const;
    const char* what() const noexcept override;

    friend bool operator==(const DirectoryOperationError& a, const DirectoryOperationError& b) noexcept
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

// Refusals of saving the account's own profile.
class ProfileOperationError : public std::exception {
public:
    enum class Case {
        invalidDocument,
        fieldTooLong,
        invalidPublicEmail,
        profileNotLoaded,
    };

    explicit ProfileOperationError(Case errorCase) noexcept : m_case(errorCase) {}

    static ProfileOperationError invalidDocument() noexcept { return ProfileOperationError(Case::invalidDocument); }
    static ProfileOperationError fieldTooLong() noexcept { return ProfileOperationError(Case::fieldTooLong); }
    static ProfileOperationError invalidPublicEmail() noexcept
    {
        return ProfileOperationError(Case::invalidPublicEmail);
    }
    static ProfileOperationError profileNotLoaded() noexcept { return ProfileOperationError(Case::profileNotLoaded); }

    Case errorCase() const noexcept { return m_case; }
    const char* caseName() const noexcept;
    // The user-facing description, exactly as the windows show it.
    QString description() const;
    const char* what() const noexcept override;

    friend bool operator==(const ProfileOperationError& a, const ProfileOperationError& b) noexcept
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

// Refusal of revoking a signed-in session.
class SessionOperationError : public std::exception {
public:
    enum class Case {
        unknownSession,
    };

    explicit SessionOperationError(Case errorCase) noexcept : m_case(errorCase) {}

    static SessionOperationError unknownSession() noexcept { return SessionOperationError(Case::unknownSession); }

    Case errorCase() const noexcept { return m_case; }
    const char* caseName() const noexcept;
    // The user-facing description, exactly as the windows show it.
    QString description() const;
    const char* what() const noexcept override;

    friend bool operator==(const SessionOperationError& a, const SessionOperationError& b) noexcept
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

// Refusal of deciding an authorization request.
class AuthorizationOperationError : public std::exception {
public:
    enum class Case {
        unknownRequest,
    };

    explicit AuthorizationOperationError(Case errorCase) noexcept : m_case(errorCase) {}

    static AuthorizationOperationError unknownRequest() noexcept
    {
        return AuthorizationOperationError(Case::unknownRequest);
    }

    Case errorCase() const noexcept { return m_case; }
    const char* caseName() const noexcept;
    // The user-facing description, exactly as the windows show it.
    QString description() const;
    const char* what() const noexcept override;

    friend bool operator==(const AuthorizationOperationError& a, const AuthorizationOperationError& b) noexcept
    {
        return a.m_case == b.m_case;
    }

private:
    Case m_case;
};

} // namespace zav
