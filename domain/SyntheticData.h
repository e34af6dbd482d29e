#pragma once

#include "domain/AuthorizationRequest.h"
#include "domain/Contact.h"
#include "domain/ContactGroup.h"
#include "domain/Conversations.h"
#include "domain/DirectoryResult.h"
#include "domain/SessionInfo.h"
#include "platform/core/Date.h"

#include <QList>

// Fixed preview fixtures that fill a signed-in state without any service. Each is built
// once at its first use (safe when several threads ask at once) and never changes.
namespace zav::SyntheticData {

// One group, already in the reducer's group order.
const QList<ContactGroup>& groups();
// Four contacts of that group.
const QList<Contact>& contacts();
// One short conversation with 100009.
const Conversations& conversations();
const QList<AuthorizationRequest>& authorizationRequests();
// The current (mock) session first, then a synthetic one.
const QList<SessionInfo>& sessions();
const QList<DirectoryResult>& directoryResults();

// 2026-01-01 12:00:00 in the time zone current at first use; fixed from then on. The
// Unix epoch when that date cannot be formed.
Date referenceDate();

} // namespace zav::SyntheticData
