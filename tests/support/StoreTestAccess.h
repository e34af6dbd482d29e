/*
 * Writes straight into the store's private members, so a test can start from a given state without
 * sending the actions or server events that lead to it; the setters run none of the store's own
 * logic. No data is kept here: each method works on the store passed in, which must name this
 * struct a friend.
 */
#pragma once

#include "app/store/ApplicationStore.h"

namespace zav {

// The private steps of the store that its tests and benchmarks set up or measure directly.
struct StoreTestAccess {
    static void apply(ApplicationStore& store, const ApplicationAction& action) { store.apply(action); }
    // For benchmarks that put a changed message back, untimed, between two runs of an action.
    static ApplicationState& mutableState(ApplicationStore& store) { return store.m_state; }
    static void addPendingUpload(ApplicationStore& store, PendingAttachmentUpload upload)
    {
        // The key is copied out before the move, since the upload that holds it is given away in
        // the same call. A second upload with the same id replaces the first.
        const QString id = upload.clientMessageID;
        store.m_pendingAttachmentUploads.insert_or_assign(id, std::move(upload));
    }
    static void addPendingDownload(ApplicationStore& store, const QString& attachmentID,
                                   PendingAttachmentDownload download)
    {
        store.m_pendingAttachmentDownloads.insert_or_assign(attachmentID, std::move(download));
    }
    static void addPendingAppearanceUpdate(ApplicationStore& store, const QString& mutationID,
                                           PendingAppearanceUpdate update)
    {
        store.m_pendingAppearanceUpdates.insert_or_assign(mutationID, std::move(update));
    }
    static void setPrivacyRequest(ApplicationStore& store, PrivacyRequest request)
    {
        store.m_privacyRequest = std::move(request);
    }
    // Empties the three maps that pendingTransferCount() sums, so the count is 0 afterwards; a
    // privacy request stays.
    static void clearPendingTransfers(ApplicationStore& store)
    {
        store.m_pendingAttachmentUploads.clear();
        store.m_pendingAttachmentDownloads.clear();
        store.m_pendingAppearanceUpdates.clear();
    }
    static bool hasPrivacyRequest(const ApplicationStore& store) { return store.m_privacyRequest.has_value(); }
    static std::size_t pendingTransferCount(const ApplicationStore& store)
    {
        return store.m_pendingAttachmentUploads.size() + store.m_pendingAttachmentDownloads.size() +
               store.m_pendingAppearanceUpdates.size();
    }

    static void forgetOwnProfile(ApplicationStore& store) { store.m_ownProfileDocument.reset(); }
    // As the server's appearance events leave it.
    static void setConversationAppearance(ApplicationStore& store, ConversationAppearanceState state)
    {
        const quint64 peer = state.peerUIN;
        store.m_conversationAppearances.insert_or_assign(peer, std::move(state));
    }
    // Replaces m_state alone: pending transfers, the privacy request, the own profile and
    // conversation appearances are separate members and keep their values.
    static void setState(ApplicationStore& store, ApplicationState state) { store.m_state = std::move(state); }
    // The task is handed back unawaited, so the caller has to await it before checking the
    // outcome.
    static QCoro::Task<void> openConversation(ApplicationStore& store, std::shared_ptr<HistoryStoreActor> history,
                                              quint64 peerUIN)
    {
        return ApplicationStore::openConversationTask(ApplicationStore::StorePointer(&store), std::move(history),
                                                      peerUIN);
    }
};

} // namespace zav
