#pragma once

#include "domain/ApplicationState.h"

#include <QString>

namespace zav {

// The texts of the account, sessions and blocked-contacts summaries for a state.
QString accountSummaryText(const ApplicationState& state);
QString sessionSummaryText(const ApplicationState& state);
QString blockedSummaryText(const ApplicationState& state);

} // namespace zav
