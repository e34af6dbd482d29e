#pragma once

#include "domain/ApplicationState.h"
#include "domain/ChatMessage.h"

#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <exception>

namespace zav {

// The texts and measures of the coordinator's own dialogs that depend on their input.

// The abuse report's message choice: "Report this user without a message", then the
// given messages latest first, each "Message at <short time>: <text on one line>" with
// the text cut to 70 characters and "…".
QStringList reportMessageChoices(const QList<ChatMessage>& messages);
QString reportMessageChoice(const ChatMessage& message);

// "Mode: …\nConnection: …\nAutomatic reconnection: enabled\nTLS verification: …"
QString connectionDiagnosticsText(const ApplicationState& state);

// The deletion goes ahead only with a password and the exact word "DELETE".
bool isDeletionConfirmed(const QString& password, const QString& confirmation);

// The size an image attachment is shown at: never enlarged, fitting 520 × 420.
QSize imagePreviewSize(QSize imageSize);

// The name a downloaded attachment is offered under. The name comes from the sender, so
// only its last path component is kept, without control characters and leading dots;
// "attachment" when nothing usable remains.
QString attachmentSaveName(const QString& fileName);

// What the coordinator's error alert says about an error: the account service's own message
// for a refusal by the service, the text for people of the errors that have one, else the
// error's bare description (its case name, never prefixed by its type).
QString errorAlertText(const std::exception_ptr& error);

} // namespace zav
